// quindle's command line: help and version, bad options and window ids
// (exit 2), XScreenSaver's standard hack options in all their forms, the
// speed rule, no display (exit 1), and where the module is looked for.
#include <gtest/gtest.h>

#include "session.h"
#include "terminal_text.h"

#include <X11/Xlib.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs quindle to its end and checks status and the one line on stderr.
struct Outcome {
    int status;
    std::string err, out;
};
Outcome run_to_end(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   const std::string& program = quindle_program()) {
    Child q(program, args, env);
    if (!q.wait(10s)) return {-100, "did not end", ""};
    return {q.exited() ? q.status() : -1, q.err(), q.out()};
}

// One line: text with a single newline, at its end.
bool one_line(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

struct BadCase {
    std::vector<std::string> args;
    const char* xscreensaver_window;  // null: unset
    const char* named;                // what the message must quote
};
const BadCase kBadCases[] = {
    {{"--bogus"},                    nullptr,     "--bogus"},
    {{"-bogus", "--root"},           nullptr,     "-bogus"},
    {{"extra"},                      nullptr,     "extra"},
    {{"--root", "extra"},            nullptr,     "extra"},
    {{"--fps", "--", "extra"},       nullptr,     "extra"},
    {{"-"},                          nullptr,     "\"-\""},
    {{"-+"},                         nullptr,     "-+"},
    {{"-:x"},                        nullptr,     "-:x"},
    {{"-w"},                         nullptr,     "--window-id"},  // ambiguous: both are named
    {{"-r", "3"},                    nullptr,     "--rots"},
    {{"--window=yes"},               nullptr,     "yes"},
    {{"-fps=1"},                     nullptr,     "\"1\""},
    {{"--no-fps=0"},                 nullptr,     "\"0\""},
    {{"--rots", "0"},                nullptr,     "\"0\""},
    {{"--rots", "11"},               nullptr,     "\"11\""},
    {{"--rots", "-3"},               nullptr,     "\"-3\""},
    {{"--rots", "+3"},               nullptr,     "\"+3\""},
    {{"--rots", " 3"},               nullptr,     "\" 3\""},
    {{"--rots", "3 "},               nullptr,     "\"3 \""},
    {{"--rots", "5.5"},              nullptr,     "\"5.5\""},
    {{"--rots", "fast"},             nullptr,     "\"fast\""},
    {{"--rots=99"},                  nullptr,     "\"99\""},
    {{"-rots", "99999999999999999999"}, nullptr,  "\"99999999999999999999\""},
    {{"--rots"},                     nullptr,     "--rots"},
    {{"-delay", "-1"},               nullptr,     "\"-1\""},
    {{"-delay", "10000001"},         nullptr,     "\"10000001\""},
    {{"--delay=1e3"},                nullptr,     "\"1e3\""},
    {{"--delay", "0x10"},            nullptr,     "\"0x10\""},
    {{"--delay", ""},                nullptr,     "\"\""},
    {{"-delay"},                     nullptr,     "--delay"},
    {{"-display"},                   nullptr,     "--display"},
    {{"--display="},                 nullptr,     "--display"},
    {{"-geometry", "640"},           nullptr,     "\"640\""},
    {{"-geometry", "0x480"},         nullptr,     "\"0x480\""},
    {{"-geometry", "640x480+10"},    nullptr,     "\"640x480+10\""},
    {{"-geometry", "640x480+10+"},   nullptr,     "\"640x480+10+\""},
    {{"--geometry=640x480+1+2junk"}, nullptr,     "\"640x480+1+2junk\""},
    {{"-geometry", " 640x480"},      nullptr,     "\" 640x480\""},
    {{"-geometry"},                  nullptr,     "--geometry"},
    {{"-visual"},                    nullptr,     "--visual"},
    {{"-install=yes"},               nullptr,     "\"yes\""},
    {{"--bogus\x1b[2J"},             nullptr,     "--bogus\\x1b[2J"},  // shown escaped
    {{"--window-id", "0xZZ"},        nullptr,     "\"0xZZ\""},
    {{"--window-id", "abc"},         nullptr,     "\"abc\""},
    {{"--window-id", "0"},           nullptr,     "\"0\""},
    {{"--window-id", "-5"},          nullptr,     "\"-5\""},
    {{"--window-id", "0x-5"},        nullptr,     "\"0x-5\""},
    {{"--window-id", "0x+5"},        nullptr,     "\"0x+5\""},
    {{"--window-id", "0x 5"},        nullptr,     "\"0x 5\""},
    {{"--window-id", " 0x12"},       nullptr,     "\" 0x12\""},
    {{"-window-id", "12x"},          nullptr,     "\"12x\""},
    {{"-window-id", "0x"},           nullptr,     "\"0x\""},
    {{"--window-id", "0x1ffffffff"}, nullptr,     "\"0x1ffffffff\""},
    {{"--window-id=4294967296"},     nullptr,     "\"4294967296\""},
    {{"--window-id"},                nullptr,     "--window-id"},
    {{"--root"},                     "junk",      "\"junk\""},
    {{"-root"},                      "0x12g",     "\"0x12g\""},
    {{"-root"},                      "0x-12",     "\"0x-12\""},
    {{"--module", "/nonexistent/quindle.so"}, nullptr, "/nonexistent/quindle.so"},
};

TEST(CliTest, BadInputNamesTheValueAndExitsTwo) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::map<std::string, std::string> env{{"DISPLAY", ""}, {"XSCREENSAVER_WINDOW", ""}};
        if (c.xscreensaver_window) env["XSCREENSAVER_WINDOW"] = c.xscreensaver_window;
        Outcome o = run_to_end(c.args, env);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("expected"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(CliTest, WindowIdThatNamesNoWindowExitsTwo) {
    Session s(320, 240);
    ASSERT_TRUE(s.ok());
    // Far beyond any id this fresh server has handed out.
    const std::map<std::string, std::string> env{{"DISPLAY", s.display_name()}, {"XSCREENSAVER_WINDOW", ""}};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--window-id", "0x1fff0001"}, {"-window-id", "536805377"}}) {
        Outcome o = run_to_end(args, env);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find("0x1fff0001"), std::string::npos) << o.err;
    }
    std::map<std::string, std::string> root_env = env;
    root_env["XSCREENSAVER_WINDOW"] = "0x1fff0001";
    Outcome o = run_to_end({"--root"}, root_env);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("XSCREENSAVER_WINDOW"), std::string::npos) << o.err;
}

// A window that cannot be drawn in is a bad window id too.
TEST(CliTest, InputOnlyWindowIsRefusedWithExitTwo) {
    Session s(320, 240);
    ASSERT_TRUE(s.ok());
    XSetWindowAttributes attr{};
    const Window w = XCreateWindow(s.display(), DefaultRootWindow(s.display()), 0, 0, 100, 100, 0, 0, InputOnly,
                                   CopyFromParent, 0, &attr);
    XMapWindow(s.display(), w);
    XSync(s.display(), False);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", (unsigned long)w);
    struct Via {
        std::vector<std::string> args;
        const char* xscreensaver_window;
    };
    for (const Via& v : {Via{{"--window-id", id}, ""}, Via{{"--root"}, id}}) {
        SCOPED_TRACE(v.args[0]);
        Outcome o = run_to_end(v.args, {{"DISPLAY", s.display_name()}, {"XSCREENSAVER_WINDOW", v.xscreensaver_window}});
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find(id), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("input-only"), std::string::npos) << o.err;
    }
}

// Text from outside that a terminal would act on.
const std::string kHostile[] = {
    "\x1b]0;PWNED\x07",            // sets the terminal's title
    "\x1b[2J\x1b[H",               // clears the screen
    "\x9b" "6n",                    // raw C1 CSI: asks the terminal to answer
    "a\xc2\x9b" "31mb",            // the same CSI in UTF-8
    "\xff\xfe\xc0\xaf\xed\xa0\x80", // invalid UTF-8, overlong '/', a surrogate
    "line\rover\nnext\tx\x7f",   // CR, LF, TAB, DEL
    [] {                           // 10 kB of escapes
        std::string s;
        while (s.size() < 10 * 1024) s += "\x1b[31m\x9b";
        return s;
    }(),
};

// Where a hostile text reaches a message.
enum class Into { RotsValue, ScreensaverWindow, Display, ModulePath, SettingsFolder, SettingsLine };
struct IntoCase {
    Into into;
    const char* name;
};
constexpr IntoCase kInto[] = {
    {Into::RotsValue,         "--rots value"},
    {Into::ScreensaverWindow, "$XSCREENSAVER_WINDOW"},
    {Into::Display,           "$DISPLAY"},
    {Into::ModulePath,        "--module path"},
    {Into::SettingsFolder,    "settings path from $XDG_CONFIG_HOME"},
    {Into::SettingsLine,      "a line of the settings file"},
};

// Bytes as hex, for a failure message that must not print them raw.
std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) std::snprintf(buf, sizeof buf, "%02x ", b), out += buf;
    return out;
}

// The text as one path component: no slash, no NUL, at most NAME_MAX.
std::string as_file_name(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '/' && c != '\0') out += c;
    return out.substr(0, 200);
}

// Every message that quotes outside text quotes it escaped: standard error
// holds one line per message, with no control byte but its newlines, no C1
// control and only valid UTF-8.
TEST(CliTest, UntrustedTextReachesStandardErrorEscaped) {
    const fs::path root = fs::temp_directory_path() / ("quindle-hostile-" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const IntoCase& into : kInto) {
        for (size_t k = 0; k < std::size(kHostile); ++k) {
            const std::string& text = kHostile[k];
            SCOPED_TRACE(std::string(into.name) + ", text " + std::to_string(k));
            std::vector<std::string> args;
            std::map<std::string, std::string> env{{"DISPLAY", ""}, {"XSCREENSAVER_WINDOW", ""}};
            const fs::path folder = root / std::to_string(k);
            switch (into.into) {
                case Into::RotsValue: args = {"--rots", text}; break;
                case Into::ScreensaverWindow: args = {"--root"}, env["XSCREENSAVER_WINDOW"] = text; break;
                case Into::Display: args = {"--window"}, env["DISPLAY"] = text; break;
                case Into::ModulePath: args = {"--module", "/nonexistent/" + text}; break;
                case Into::SettingsFolder:
                case Into::SettingsLine: {
                    // The panel reads the settings before it needs a display.
                    args = {"--config"};
                    const fs::path config = into.into == Into::SettingsFolder ? folder / as_file_name(text) : folder;
                    fs::create_directories(config / "quindle");
                    std::ofstream(config / "quindle" / "settings")
                        << (into.into == Into::SettingsLine ? text : "not a settings line") << "\n";
                    env["XDG_CONFIG_HOME"] = config.string();
                    break;
                }
            }
            Outcome o = run_to_end(args, env);
            ASSERT_NE(o.status, -100) << "did not end";
            EXPECT_NE(o.status, 0);
            ASSERT_EQ(o.err.rfind("quindle: ", 0), 0u) << "no message: " << o.err;
            size_t where = 0;
            EXPECT_TRUE(terminal_safe(o.err, true, &where))
                << "raw byte at " << where << " of " << o.err.size() << ": " << hex(o.err.substr(where, 16));
            if (into.into != Into::SettingsFolder && into.into != Into::SettingsLine) {
                EXPECT_TRUE(one_line(o.err)) << hex(o.err.substr(0, 200));
            }
            EXPECT_LT(o.err.size(), 2000u) << "a long value is cut";
        }
    }
    fs::remove_all(root);
}

TEST(CliTest, NoDisplayExitsOneNamingDisplay) {
    struct Case {
        std::vector<std::string> args;
        const char* display;  // $DISPLAY
        const char* named;    // the display the message names, or null
        const char* source;   // where the message says the name came from
    };
    const Case cases[] = {
        {{"--window"}, "", nullptr, "$DISPLAY"},
        {{"--window"}, ":1234", ":1234", "$DISPLAY"},
        {{"--root", "-display", ":1235"}, "", ":1235", "--display"},
        {{"--display=:1236"}, ":1234", ":1236", "--display"},  // the option beats $DISPLAY
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + " with DISPLAY=" + c.display);
        Outcome o = run_to_end(c.args, {{"DISPLAY", c.display}, {"XSCREENSAVER_WINDOW", ""}});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find(c.source), std::string::npos) << o.err;
        if (c.named) {
            EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        }
    }
}

TEST(CliTest, HelpAndVersionInEveryForm) {
    std::string first_help;
    for (const char* form : {"--help", "-help", "-h", "--he"}) {
        SCOPED_TRACE(form);
        Outcome help = run_to_end({"--root", form}, {{"DISPLAY", ""}});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        if (first_help.empty()) first_help = help.out;
        EXPECT_EQ(help.out, first_help);
    }
    for (const char* option : {"--window", "--fullscreen", "--root", "-root", "--window-id", "--rots", "--fps",
                               "--no-fps", "--delay", "--display", "--geometry", "--visual", "--install",
                               "--noinstall", "--mono", "--pair", "--module", "--config", "--help", "--version",
                               "XSCREENSAVER_WINDOW", "quindle/settings", "--rots N, else 6"})
        EXPECT_NE(first_help.find(option), std::string::npos) << option;
    for (const char* form : {"--version", "-version", "--version=", "-vers"}) {
        SCOPED_TRACE(form);
        Outcome version = run_to_end({form}, {{"DISPLAY", ""}});
        if (std::string(form) == "--version=") {
            EXPECT_EQ(version.status, 2) << "a switch takes no value";
            continue;
        }
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "quindle 2.0\n");
    }
}

// Every form of XScreenSaver's standard hack options, each with --root and
// with --window: the show starts and shows the cube, and SIGTERM ends it
// with status 0 and nothing on standard error.  "@" stands for the test's
// display (and $DISPLAY is then unset, so only the option can name it).
TEST(CliTest, StandardHackOptionsStartTheShow) {
    const std::vector<std::vector<std::string>> forms = {
        {"-fps"}, {"--fps"}, {"-no-fps"}, {"--no-fps"},
        {"-delay", "20000"}, {"--delay", "0"}, {"--delay=20000"},
        {"-display", "@"}, {"--display", "@"}, {"--display=@"},
        {"-geometry", "640x480+10+20"}, {"--geometry", "800x600"}, {"--geometry=320x240-0-0"},
        {"-visual", "default"}, {"--visual", "best"}, {"--visual=TrueColor"},
        {"-install"}, {"--install"}, {"-noinstall"}, {"--noinstall"},
        {"-mono"}, {"--mono"}, {"-pair"}, {"--pair"},
        {"-rots", "3"}, {"--rots", "10"}, {"--rots=1"},
    };
    Session s(1024, 768);
    ASSERT_TRUE(s.ok());
    const std::string config = (fs::temp_directory_path() / "quindle-cli-no-config").string();
    for (const char* mode : {"--root", "--window"}) {
        for (std::vector<std::string> args : forms) {
            std::map<std::string, std::string> env{
                {"DISPLAY", s.display_name()}, {"XSCREENSAVER_WINDOW", ""}, {"XDG_CONFIG_HOME", config}};
            std::string trace = mode;
            for (std::string& a : args) {
                trace += " " + a;
                for (std::string::size_type at; (at = a.find('@')) != std::string::npos;) {
                    a.replace(at, 1, s.display_name());
                    env["DISPLAY"] = "";
                }
            }
            SCOPED_TRACE(trace);
            args.insert(args.begin(), mode);
            Child q(quindle_program(), args, env);
            Window w = 0;
            if (std::string(mode) == "--window") {
                ASSERT_TRUE(wait_until([&] { return (w = s.find_named("Quindle 2.0")) != 0; }, 20s)) << q.err();
            }
            EXPECT_TRUE(wait_for_cube(s, w, "hack_option")) << q.err();
            EXPECT_LE(q.signal_and_wait(SIGTERM, 10s), 10s);
            EXPECT_TRUE(q.exited());
            EXPECT_EQ(q.status(), 0);
            EXPECT_EQ(q.err(), "");
            // The next run starts on a screen without this one's cube.
            ASSERT_TRUE(wait_until([&] { return !shows_cube(census(s.shot())); }, 10s));
        }
    }
}

// -geometry sizes and places the --window window, from the top-left or,
// with -X-Y, the bottom-right corner of the screen.
TEST(CliTest, GeometryPlacesTheWindow) {
    struct Case {
        const char* geometry;
        int x, y, width, height;
    };
    const Case cases[] = {
        {"640x480+10+20", 10, 20, 640, 480},
        {"320X240-0-0", 1024 - 320, 768 - 240, 320, 240},
        {"300x200-30+40", 1024 - 300 - 30, 40, 300, 200},
        {"500x400", -1, -1, 500, 400},  // -1: anywhere
    };
    Session s(1024, 768);
    ASSERT_TRUE(s.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry);
        auto q = s.run({"-geometry", c.geometry});
        Window w = 0;
        ASSERT_TRUE(wait_until([&] { return (w = s.find_named("Quindle 2.0")) != 0; }, 20s)) << q->err();
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(s.display(), w, &a));
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        if (c.x >= 0) {
            EXPECT_EQ(a.x, c.x);
            EXPECT_EQ(a.y, c.y);
        }
        EXPECT_EQ(q->signal_and_wait(SIGTERM, 10s) <= 10s && q->exited() ? q->status() : -1, 0) << q->err();
        wait_until([&] { return s.find_named("Quindle 2.0") == 0; }, 10s);
    }
}

TEST(CliTest, ModuleWithoutFactoryIsNamed) {
    Outcome o = run_to_end({"--module", QUINDLE_NOFACTORY_MODULE}, {{"DISPLAY", ""}});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(one_line(o.err)) << o.err;
    EXPECT_NE(o.err.find(QUINDLE_NOFACTORY_MODULE), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("instantiate_screen_saver"), std::string::npos) << o.err;
    Outcome not_module = run_to_end({"--module", QUINDLE_PROGRAM_SOURCE}, {{"DISPLAY", ""}});
    EXPECT_EQ(not_module.status, 1);
    EXPECT_NE(not_module.err.find(QUINDLE_PROGRAM_SOURCE), std::string::npos) << not_module.err;
}

// A copy of the program in a folder of its own, run from a working folder
// that holds a module: the module is found beside the program or in the
// installed module folder, never in the working folder.
TEST(CliTest, ModuleIsFoundFromTheProgramNeverTheWorkingFolder) {
    const fs::path root = fs::temp_directory_path() / ("quindle-find-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "work");
    const fs::path program = root / "bin" / "quindle";
    fs::copy_file(quindle_program(), program);
    fs::copy_file(quindle_module_file(), root / "work" / "quindle.so");
    const fs::path cwd = fs::current_path();
    fs::current_path(root / "work");
    // Nothing runs far: a window id that names no window stops it once the
    // module is loaded (exit 2) and no display stops it at once (exit 1).
    const std::map<std::string, std::string> env{{"DISPLAY", ""}};
    Outcome missing = run_to_end({"--window"}, env, program.string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot find the module"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find((root / "bin" / "quindle.so").string()), std::string::npos) << missing.err;

    const fs::path installed = root / "bin" / QUINDLE_MODULE_RELDIR;
    fs::create_directories(installed);
    fs::copy_file(quindle_module_file(), installed / "quindle.so");
    Outcome found = run_to_end({"--window"}, env, program.string());
    EXPECT_EQ(found.status, 1);
    EXPECT_NE(found.err.find("$DISPLAY"), std::string::npos) << "module not found: " << found.err;
    fs::current_path(cwd);
    fs::remove_all(root);
}

}  // namespace
