// --help and the manual page against the command line's own option table:
// every option is listed in both (with its value's placeholder and its
// one-letter form), neither lists an option the program does not take, and
// every line of the help fits an 80-column terminal.
#include <gtest/gtest.h>

#include "host/options.h"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text of the file at `path`, "" when it cannot be read.
std::string read_text(const char* path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A roff source line as a reader sees it: a macro's arguments (quoted
// ones whole) joined as roff joins them (.B and .I with spaces, the
// alternating .BR, .BI and the like without), font escapes dropped and \-
// made a dash.
std::string plain(const std::string& line) {
    std::string text = line;
    if (!line.empty() && line[0] == '.') {
        const std::string::size_type space = line.find(' ');
        const std::string macro = line.substr(0, space);
        const bool alternating = macro.size() == 3;
        std::vector<std::string> args;
        std::string::size_type at = space == std::string::npos ? line.size() : space;
        while (at < line.size()) {
            while (at < line.size() && line[at] == ' ') ++at;
            if (at >= line.size()) break;
            std::string::size_type end;
            if (line[at] == '"') {
                end = line.find('"', at + 1);
                if (end == std::string::npos) end = line.size();
                args.push_back(line.substr(at + 1, end - at - 1));
                ++end;
            } else {
                end = std::min(line.find(' ', at), line.size());
                args.push_back(line.substr(at, end - at));
            }
            at = end;
        }
        text.clear();
        for (const std::string& a : args) text += (text.empty() || alternating ? "" : " ") + a;
    }
    std::string out;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\f") == 0 && i + 2 < text.size()) {
            i += 2;
        } else if (text.compare(i, 2, "\\-") == 0) {
            out += '-';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The lines of the manual's section `name` (after ".SH name", up to the
// next .SH), each made plain.
std::vector<std::string> section(const std::string& manual, const std::string& name) {
    std::istringstream in(manual);
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH ", 0) == 0) {
            inside = line == ".SH " + name;
            continue;
        }
        if (inside) lines.push_back(plain(line));
    }
    return lines;
}

// The lines that follow a .TP in the raw section: the options' headings.
std::vector<std::string> headings(const std::string& manual, const std::string& name) {
    std::istringstream in(manual);
    std::vector<std::string> out;
    std::string line;
    bool inside = false, next = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + name;
        if (!inside) continue;
        if (next) out.push_back(plain(line));
        next = line == ".TP";
    }
    return out;
}

// Every word of `text` that starts with a dash and a letter ("--rots",
// "-h"), without trailing punctuation.
std::set<std::string> option_words(const std::string& text) {
    std::set<std::string> out;
    std::string::size_type at = 0;
    while ((at = text.find('-', at)) != std::string::npos) {
        const bool starts_word = at == 0 || text[at - 1] == ' ' || text[at - 1] == '[' || text[at - 1] == '|' ||
                                 text[at - 1] == '(';
        std::string::size_type end = at;
        while (end < text.size() && (text[end] == '-' || std::isalnum((unsigned char)text[end]))) ++end;
        const std::string word = text.substr(at, end - at);
        const std::string::size_type letter = word.find_first_not_of('-');
        if (starts_word && letter != std::string::npos && letter <= 2 && std::isalpha((unsigned char)word[letter]))
            out.insert(word);
        at = end + (end == at);
    }
    return out;
}

// The options' words as written with their dashes: "--rots", and "-h".
std::set<std::string> table_words() {
    std::set<std::string> out;
    for (const OptionName& o : option_names()) {
        out.insert("--" + o.name);
        if (!o.short_name.empty()) out.insert("-" + o.short_name);
    }
    return out;
}

// Whether `text` has `name` followed by `value` (as "--rots N") and, for a
// switch, `name` not followed by more of a name.
bool lists(const std::string& text, const std::string& name, const std::string& value) {
    const std::string wanted = value.empty() ? name : name + " " + value;
    for (std::string::size_type at = text.find(wanted); at != std::string::npos;
         at = text.find(wanted, at + 1)) {
        const std::string::size_type end = at + wanted.size();
        const bool whole = end == text.size() || !(std::isalnum((unsigned char)text[end]) || text[end] == '-');
        const bool starts = at == 0 || !(std::isalnum((unsigned char)text[at - 1]) || text[at - 1] == '-');
        if (whole && starts) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(HelpAndManual, TheTableIsWhole) {
    const std::vector<OptionName> names = option_names();
    ASSERT_GE(names.size(), 20u);
    EXPECT_FALSE(names.front().with_previous);
    std::set<std::string> seen;
    for (const OptionName& o : names) EXPECT_TRUE(seen.insert(o.name).second) << o.name << " twice";
    EXPECT_TRUE(seen.count("help") && seen.count("antialias") && seen.count("no-antialias"));
}

TEST(HelpAndManual, HelpFitsEightyColumnsAndListsEveryOption) {
    const std::string help = usage_text();
    std::istringstream in(help);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        EXPECT_LE(line.size(), 80u) << "line " << number << ": " << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << "line " << number;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing space on line " << number << ": " << line;
    }
    // The option list is the part up to the first paragraph after it.
    const std::string list = help.substr(0, help.find("\n\nEvery option"));
    for (const OptionName& o : option_names()) {
        EXPECT_TRUE(lists(list, "--" + o.name, o.value)) << "--help lacks --" << o.name << " " << o.value;
        if (!o.short_name.empty()) {
            EXPECT_TRUE(lists(list, "-" + o.short_name, "")) << "-" << o.short_name;
        }
    }
    const std::set<std::string> table = table_words();
    for (const std::string& word : option_words(list))
        EXPECT_TRUE(table.count(word)) << "--help lists " << word << ", which the program does not take";
    // Each option's line starts with its name, two spaces in.
    for (const OptionName& o : option_names())
        if (!o.with_previous) {
            EXPECT_TRUE(list.find("\n  --" + o.name) != std::string::npos ||
                        list.find("\n  -" + o.short_name + ", --" + o.name) != std::string::npos)
                << o.name;
        }
}

TEST(HelpAndManual, ManualSynopsisAndOptionsMatchTheTable) {
    const std::string manual = read_text(QUINDLE_MANUAL_SOURCE);
    ASSERT_FALSE(manual.empty()) << "cannot read " << QUINDLE_MANUAL_SOURCE;
    const std::string synopsis = joined(section(manual, "SYNOPSIS"));
    const std::string options = joined(headings(manual, "OPTIONS"));
    ASSERT_FALSE(synopsis.empty());
    ASSERT_FALSE(options.empty());
    const std::set<std::string> table = table_words();
    for (const OptionName& o : option_names()) {
        EXPECT_TRUE(lists(synopsis, "--" + o.name, o.value)) << "the synopsis lacks --" << o.name << " " << o.value;
        EXPECT_TRUE(lists(options, "--" + o.name, o.value)) << "OPTIONS lacks --" << o.name << " " << o.value;
        if (!o.short_name.empty()) {
            EXPECT_TRUE(lists(synopsis, "-" + o.short_name, "")) << "-" << o.short_name;
            EXPECT_TRUE(lists(options, "-" + o.short_name, "")) << "-" << o.short_name;
        }
    }
    for (const std::string& word : option_words(synopsis))
        EXPECT_TRUE(table.count(word)) << "the synopsis lists " << word << ", which the program does not take";
    for (const std::string& word : option_words(options))
        EXPECT_TRUE(table.count(word)) << "OPTIONS lists " << word << ", which the program does not take";
}

// The checks above find what they look for, and miss what is not there.
TEST(HelpAndManual, TheReadersSeeWhatIsWritten) {
    EXPECT_EQ(plain(".BI \\-\\-rots \" N\""), "--rots N");
    EXPECT_EQ(plain(".BR \\-\\-fps \", \" \\-\\-no\\-fps"), "--fps, --no-fps");
    EXPECT_EQ(plain(".B quindle \\-\\-config"), "quindle --config");
    EXPECT_EQ(plain("[\\fB\\-\\-geometry\\fR \\fIWxH\\fR[\\fI+X+Y\\fR]]"), "[--geometry WxH[+X+Y]]");
    EXPECT_TRUE(lists("[--rots N] [--fps]", "--rots", "N"));
    EXPECT_FALSE(lists("[--rots M]", "--rots", "N"));
    EXPECT_FALSE(lists("--no-fps", "--fps", "")) << "--fps is not inside --no-fps";
    EXPECT_FALSE(lists("--fps-rate", "--fps", ""));
    EXPECT_EQ(option_words("[--a | -b] (-c) x-y 3-4 -- --9"), (std::set<std::string>{"--a", "-b", "-c"}));
}

}  // namespace
