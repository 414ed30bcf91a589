// The translations: filling a translated pattern's values, where the
// catalogue is read from, and the German and French catalogues covering
// every text of the template made from the sources, with nothing fuzzy or
// left out and every value of a text kept in its translation.
#include <gtest/gtest.h>

#include "host/translations.h"
#include "platform/kits/translation.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(Translations, ValuesGoWhereThePatternPutsThem) {
    struct Case {
        const char* pattern;
        std::initializer_list<std::string> values;
        const char* out;
    };
    const Case cases[] = {
        {"bad value {1} for {2}: expected {3}", {"\"x\"", "--rots", "a number"},
         "bad value \"x\" for --rots: expected a number"},
        {"{2} vor {1}", {"a", "b"}, "b vor a"},
        {"{1}{1}", {"ab"}, "abab"},
        {"no values", {}, "no values"},
        {"{3} is not given", {"a"}, "{3} is not given"},
        {"{x} and {} stay, {1} goes", {"v"}, "{x} and {} stay, v goes"},
        {"an open { at the end", {"v"}, "an open { at the end"},
        {"a value holding {2}: {1}", {"{2}", "b"}, "a value holding b: {2}"},
    };
    for (const Case& c : cases) EXPECT_EQ(with_values(c.pattern, c.values), c.out) << c.pattern;
}

TEST(Translations, CatalogueBesideTheProgramElseBesideItsBinElseConfigured) {
    const fs::path dir = fs::temp_directory_path() / ("quindle-translations-" + std::to_string(getpid()));
    fs::create_directories(dir / "locale");
    EXPECT_EQ(translations_folder((dir / "quindle").string()), (dir / "locale").string());
    fs::remove_all(dir / "locale");
    std::ofstream(dir / "locale") << "a file, not a folder";
    EXPECT_EQ(translations_folder((dir / "quindle").string()), QUINDLE_LOCALE_DIR);
    EXPECT_EQ(translations_folder("quindle"), QUINDLE_LOCALE_DIR);
    fs::remove_all(dir);

    // An installed tree: <prefix>/share/locale beside <prefix>/bin, once
    // it holds a catalogue of ours.
    const fs::path program = dir / "bin/quindle";
    const fs::path locale = dir / "share/locale";
    fs::create_directories(program.parent_path());
    fs::create_directories(locale / "de/LC_MESSAGES");
    std::ofstream(locale / "de/LC_MESSAGES/other.mo") << "another program's";
    EXPECT_EQ(translations_folder(program.string()), QUINDLE_LOCALE_DIR) << "no catalogue of ours there";
    std::ofstream(locale / "de/LC_MESSAGES/quindle.mo") << "ours";
    EXPECT_EQ(fs::path(translations_folder(program.string())).lexically_normal(), locale);
    fs::remove_all(dir);
}

// The output of a shell command and its status.  The gettext tools run
// without what a sanitizer build preloads into the tests (its leak check
// would fail them).
std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(("env -u LD_PRELOAD " + command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = pclose(p);
    return out;
}

// Each msgid and msgstr of a catalogue, from the form msgcat --no-wrap
// writes (one line each); a text with plural forms gives each of its forms
// with the msgid (the singular) or, from the second on, the msgid_plural.
std::vector<std::pair<std::string, std::string>> entries(const std::string& po) {
    int status = 0;
    std::istringstream in(run("msgcat --no-wrap --no-location '" + po + "'", &status));
    std::vector<std::pair<std::string, std::string>> out;
    std::string line, id, plural;
    const std::regex form("msgstr\\[([0-9]+)\\] (.*)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) id = line.substr(6), plural.clear();
        if (line.rfind("msgid_plural ", 0) == 0) plural = line.substr(13);
        if (line.rfind("msgstr ", 0) == 0 && id != "\"\"") out.push_back({id, line.substr(7)});
        if (std::regex_match(line, m, form)) out.push_back({m[1] == "0" ? id : plural, m[2]});
    }
    return out;
}

TEST(Translations, GermanAndFrenchCoverEveryTextWithItsValues) {
    for (const char* language : {"de", "fr"}) {
        SCOPED_TRACE(language);
        const std::string po = std::string(QUINDLE_SOURCE_DIR) + "/po/" + language + ".po";
        int status = -1;
        // Every text of the template has an entry, none is fuzzy or empty.
        const std::string cmp = run("msgcmp --use-untranslated '" + po + "' '" QUINDLE_POT "'", &status);
        EXPECT_EQ(status, 0) << cmp;
        const std::string stats = run("msgfmt --statistics -o /dev/null '" + po + "'", &status);
        EXPECT_EQ(status, 0) << stats;
        EXPECT_EQ(stats.find("fuzzy"), std::string::npos) << stats;
        EXPECT_EQ(stats.find("untranslated"), std::string::npos) << stats;
        const auto all = entries(po);
        EXPECT_GE(all.size(), 60u);
        const std::regex value("\\{[1-9]\\}");
        for (const auto& [id, str] : all) {
            EXPECT_NE(str, "\"\"") << id;
            // The same values, and a mnemonic where the text has one.
            std::multiset<std::string> in_id, in_str;
            for (std::sregex_iterator it(id.begin(), id.end(), value), end; it != end; ++it) in_id.insert(it->str());
            for (std::sregex_iterator it(str.begin(), str.end(), value), end; it != end; ++it) in_str.insert(it->str());
            EXPECT_EQ(std::set<std::string>(in_id.begin(), in_id.end()),
                      std::set<std::string>(in_str.begin(), in_str.end()))
                << id << " -> " << str;
            if (id.size() > 2 && id[1] == '_') {
                EXPECT_TRUE(std::regex_search(str, std::regex("_[[:alpha:]]"))) << id << " -> " << str;
            }
            // Leading and trailing spaces and newlines kept: the texts are
            // pieced together.
            EXPECT_EQ(id[1] == ' ', str[1] == ' ') << id << " -> " << str;
            EXPECT_EQ(id.size() > 3 && id[id.size() - 2] == ' ', str.size() > 3 && str[str.size() - 2] == ' ')
                << id << " -> " << str;
            auto ends_with_newline = [](const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 3, 2, "\\n") == 0; };
            EXPECT_EQ(ends_with_newline(id), ends_with_newline(str)) << id << " -> " << str;
        }
    }
}

// The program's lines on a malformed settings file and a Wayland socket
// name that is a regular file, in German, French and (LANGUAGE empty)
// English: the settings store and the Wayland back end read the catalogue
// the program binds.
TEST(Translations, SettingsAndWaylandLinesInTheUsersLanguage) {
    const fs::path dir = fs::temp_directory_path() / ("quindle-translated-lines-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "config" / "quindle");
    fs::create_directories(dir / "run");
    std::ofstream(dir / "config" / "quindle" / "settings") << "bogus line\n";
    std::ofstream(dir / "run" / "wl-test") << "a regular file, not a socket";
    const std::string settings = (dir / "config" / "quindle" / "settings").string();
    const std::string socket = (dir / "run" / "wl-test").string();

    struct Case {
        const char* language;
        std::string settings_line;
        std::string wayland_line;
    };
    const Case cases[] = {
        {"de",
         settings + ":1: unbekannter Typ \"bogus\" in \"bogus line\"; es gelten die Voreinstellungen (die Datei "
                    "bleibt, wie sie ist)",
         "keine Verbindung zum Wayland-Compositor \"wl-test\": \"" + socket +
             "\" ist eine gewöhnliche Datei, kein Socket"},
        {"fr",
         settings + ":1 : type inconnu \"bogus\" dans \"bogus line\" ; les valeurs par défaut sont utilisées (le "
                    "fichier reste tel quel)",
         "impossible de se connecter au compositeur Wayland \"wl-test\" : \"" + socket +
             "\" est un fichier ordinaire, pas un socket"},
        {"",
         settings + ":1: unknown type \"bogus\" in \"bogus line\"; using the defaults (the file is left as it is)",
         "cannot connect to the Wayland compositor \"wl-test\": \"" + socket + "\" is a regular file, not a socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        int status = -1;
        // The program ends by itself once the connection fails; the
        // timeout only bounds a program that would hang.
        const std::string out =
            run("env -u LC_ALL -u LC_MESSAGES -u DISPLAY -u WAYLAND_SOCKET LANG=C.UTF-8 LANGUAGE='" +
                    std::string(c.language) + "' HOME='" + dir.string() + "' XDG_CONFIG_HOME='" +
                    (dir / "config").string() + "' XDG_RUNTIME_DIR='" + (dir / "run").string() +
                    "' WAYLAND_DISPLAY=wl-test timeout -k 5 120 '" QUINDLE_PROGRAM "' </dev/null",
                &status);
        ASSERT_TRUE(WIFEXITED(status)) << out;
        EXPECT_EQ(WEXITSTATUS(status), 1) << out;
        EXPECT_EQ(out, "quindle: " + c.settings_line + "\nquindle: " + c.wayland_line + "\n");
    }
    fs::remove_all(dir);
}

#ifdef QUINDLE_IDLE_PROGRAM
// The idle watcher, a program of its own, reads the catalogue of the
// quindle program that starts it: its line on a session with no desktop
// comes out in German.
TEST(Translations, IdleWatcherSpeaksTheUsersLanguage) {
    int status = -1;
    const std::string out = run("env -u LC_ALL -u LC_MESSAGES -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "
                                "LANG=C.UTF-8 LANGUAGE=de XDG_RUNTIME_DIR=/nonexistent timeout -k 5 120 '"
                                QUINDLE_IDLE_PROGRAM "' '" QUINDLE_PROGRAM "' 1000 </dev/null",
                                &status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_EQ(out, "quindle: weder $WAYLAND_DISPLAY noch $DISPLAY ist gesetzt: es gibt keinen Desktop, dessen "
                   "Untätigkeit sich beobachten ließe\n");
}
#endif

}  // namespace
