// quindle's command line end to end, for what only a run of the program
// shows (the parser and the loader are tested in process): the exit status
// and the one line of each kind of failure, outside text in every message
// path beyond the parser, XScreenSaver's standard hack options starting the
// show, no display (exit 1), and where the module is looked for (the speed
// rule has speed_rule_test.cpp).
#include <gtest/gtest.h>

#include "cli_cases.h"
#include "host/options.h"
#include "quindle_version.h"
#include "session.h"
#include "terminal_text.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs quindle to its end (10 s at the most); status -100 and "did not
// end" on standard error when it did not.
Ran run_quindle(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                const std::string& program = quindle_program()) {
    Ran r = run_to_end(program, args, env, 10s);
    if (!r.ended) {
        r.status = -100;
        r.err = "did not end";
        r.out.clear();
    }
    return r;
}

// One line: text with a single newline, at its end.
bool one_line(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

// Bad input, one case of each kind of message the parser gives (every
// case of every kind is in the parser's own tests): status 2, one line on
// standard error naming the value, what was expected and where to look.
const BadCase kBadCases[] = {
    {{"--bogus"},           nullptr, "--bogus"},
    {{"--fulscreen"},       nullptr, "did you mean --fullscreen?"},
    {{"--root", "extra"},   nullptr, "extra"},
    {{"-w"},                nullptr, "--window-id"},  // ambiguous: both are named
    {{"-fps=1"},            nullptr, "\"1\""},
    {{"--rots", "11"},      nullptr, "\"11\""},
    {{"--rots"},            nullptr, "--rots"},
    {{"--bogus\x1b[2J"},    nullptr, "--bogus\\x1b[2J"},  // shown escaped
    {{"--root"},            "junk",  "\"junk\""},
};

TEST(CliTest, BadInputNamesTheValueAndExitsTwo) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::map<std::string, std::string> env{{"DISPLAY", ""}, {"XSCREENSAVER_WINDOW", ""}};
        if (c.xscreensaver_window) env["XSCREENSAVER_WINDOW"] = c.xscreensaver_window;
        Ran o = run_quindle(c.args, env);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("expected"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("(see quindle --help)"), std::string::npos) << o.err;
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
        Ran o = run_quindle(args, env);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find("0x1fff0001"), std::string::npos) << o.err;
    }
    std::map<std::string, std::string> root_env = env;
    root_env["XSCREENSAVER_WINDOW"] = "0x1fff0001";
    Ran o = run_quindle({"--root"}, root_env);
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
        Ran o = run_quindle(v.args, {{"DISPLAY", s.display_name()}, {"XSCREENSAVER_WINDOW", v.xscreensaver_window}});
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find(id), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("input-only"), std::string::npos) << o.err;
    }
}


// Where a hostile text reaches a message beyond the parser (whose every
// path has its own test): a parser message as the program prints it, the
// display named by $DISPLAY or --display in each mode, --config included,
// $XSCREENSAVER_WINDOW, paths of files, and the settings file.
enum class Into {
    RotsValue, ScreensaverWindow, DisplayVariable, DisplayOption, ModulePath, ModuleFile, ProgramFolder,
    SettingsFolder, SettingsLine,
};
struct IntoCase {
    const char* name;  // the test's name
    Into into;
    std::vector<std::string> args;  // the mode and its arguments
    const char* xscreensaver_window;
    int lines;  // failures, each one line: the settings file's, then the display's
};
const IntoCase kInto[] = {
    {"RotsValue",                Into::RotsValue,         {},                          "", 1},
    {"ScreensaverWindow",        Into::ScreensaverWindow, {"--root"},                  "", 1},
    {"DisplayVariableWindow",    Into::DisplayVariable,   {"--window"},                "", 1},
    {"DisplayVariableFull",      Into::DisplayVariable,   {"--fullscreen"},            "", 1},
    {"DisplayVariableRoot",      Into::DisplayVariable,   {"--root"},                  "", 1},
    {"DisplayVariableXss",       Into::DisplayVariable,   {"--root"},                  "0x12", 1},
    {"DisplayVariableWindowId",  Into::DisplayVariable,   {"--window-id", "0x12"},     "", 1},
    {"DisplayVariableConfig",    Into::DisplayVariable,   {"--config"},                "", 1},
    {"DisplayOptionWindow",      Into::DisplayOption,     {"--window"},                "", 1},
    {"DisplayOptionFull",        Into::DisplayOption,     {"--fullscreen"},            "", 1},
    {"DisplayOptionRoot",        Into::DisplayOption,     {"--root"},                  "", 1},
    {"DisplayOptionXss",         Into::DisplayOption,     {"--root"},                  "0x12", 1},
    {"DisplayOptionWindowId",    Into::DisplayOption,     {"--window-id", "0x12"},     "", 1},
    {"DisplayOptionConfig",      Into::DisplayOption,     {"--config"},                "", 1},
    {"ModulePath",               Into::ModulePath,        {},                          "", 1},
    {"ModulePathConfig",         Into::ModulePath,        {"--config"},                "", 1},
    {"ModuleFile",               Into::ModuleFile,        {},                          "", 1},
    {"ProgramFolder",            Into::ProgramFolder,     {"--window"},                "", 1},
    {"SettingsFolder",           Into::SettingsFolder,    {"--config"},                "", 2},
    {"SettingsLine",             Into::SettingsLine,      {"--config"},                "", 2},
};


// The text as one path component: no slash, no NUL, at most 200 bytes.
std::string as_file_name(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '/' && c != '\0') out += c;
    return out.substr(0, 200);
}

// The lines of `text`, which must end with a newline.
size_t line_count(const std::string& text) {
    if (text.empty() || text.back() != '\n') return 0;
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// A case by its name, in test output.
void PrintTo(const IntoCase& c, std::ostream* os) { *os << c.name; }

class UntrustedText : public testing::TestWithParam<IntoCase> {};

// Every message that quotes outside text quotes it escaped: standard error
// holds exactly one line per failure, with no control byte but its
// newlines, no C1 control and only valid UTF-8.
TEST_P(UntrustedText, ReachesStandardErrorEscaped) {
    const IntoCase& into = GetParam();
    const fs::path root =
        fs::temp_directory_path() / ("quindle-hostile-" + std::to_string(getpid()) + "-" + into.name);
    fs::remove_all(root);
    for (size_t k = 0; k < hostile_texts().size(); ++k) {
        const std::string& text = hostile_texts()[k];
        SCOPED_TRACE("text " + std::to_string(k));
        std::vector<std::string> args = into.args;
        const fs::path folder = root / std::to_string(k);
        fs::create_directories(folder);
        std::map<std::string, std::string> env{{"DISPLAY", ""},
                                               {"XSCREENSAVER_WINDOW", into.xscreensaver_window},
                                               {"XDG_CONFIG_HOME", (folder / "no-settings").string()}};
        std::string program = quindle_program();
        switch (into.into) {
            case Into::RotsValue: args.insert(args.end(), {"--rots", text}); break;
            case Into::ScreensaverWindow: env["XSCREENSAVER_WINDOW"] = text; break;
            case Into::DisplayVariable: env["DISPLAY"] = text; break;
            case Into::DisplayOption: args.insert(args.end(), {"--display", text}); break;
            case Into::ModulePath: args.insert(args.end(), {"--module", "/nonexistent/" + text}); break;
            case Into::ModuleFile: {
                const fs::path file = folder / as_file_name(text);
                std::ofstream(file) << "not a module\n";
                args.insert(args.end(), {"--module", file.string()});
                break;
            }
            case Into::ProgramFolder: {
                // No module beside the program: the message names the
                // places it looked, in the program's own folder.
                const fs::path bin = folder / as_file_name(text);
                fs::create_directories(bin);
                fs::copy_file(quindle_program(), bin / "quindle");
                program = (bin / "quindle").string();
                break;
            }
            case Into::SettingsFolder:
            case Into::SettingsLine: {
                // The panel reads the settings before it needs a display.
                const fs::path config = into.into == Into::SettingsFolder ? folder / as_file_name(text) : folder;
                fs::create_directories(config / "quindle");
                std::ofstream(config / "quindle" / "settings")
                    << (into.into == Into::SettingsLine ? text : "not a settings line") << "\n";
                env["XDG_CONFIG_HOME"] = config.string();
                break;
            }
        }
        Ran o = run_quindle(args, env, program);
        ASSERT_NE(o.status, -100) << "did not end";
        EXPECT_NE(o.status, 0);
        ASSERT_EQ(o.err.rfind("quindle: ", 0), 0u) << "no message: " << o.err;
        size_t where = 0;
        EXPECT_TRUE(terminal_safe(o.err, true, &where))
            << "raw byte at " << where << " of " << o.err.size() << ": " << hex(o.err.substr(where, 16));
        EXPECT_EQ(line_count(o.err), size_t(into.lines)) << hex(o.err.substr(0, 400));
        EXPECT_LT(o.err.size(), 2000u) << "a long value is cut";
    }
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Paths, UntrustedText, testing::ValuesIn(kInto),
                         [](const testing::TestParamInfo<IntoCase>& item) { return std::string(item.param.name); });

// No display: status 1 and one line naming the display and where its name
// came from, the same line in every mode (the settings panel's included).
TEST(CliTest, NoDisplayExitsOneNamingDisplay) {
    struct Case {
        std::vector<std::string> args;
        const char* display;  // $DISPLAY
        const char* named;    // the display the message names, or null
        const char* source;   // where the message says the name came from
    };
    const Case cases[] = {
        {{}, "", nullptr, "$DISPLAY"},
        {{}, ":1234", ":1234", "$DISPLAY"},
        {{"-display", ":1235"}, "", ":1235", "--display"},
        {{"--display=:1236"}, ":1234", ":1236", "--display"},  // the option beats $DISPLAY
    };
    const std::string config = (fs::temp_directory_path() / "quindle-cli-no-config").string();
    for (const Case& c : cases) {
        std::string first;
        // "": no mode given (a window).
        for (const std::string mode : {"", "--window", "--root", "--fullscreen", "--config"}) {
            std::vector<std::string> args = c.args;
            if (!mode.empty()) args.insert(args.begin(), mode);
            SCOPED_TRACE(mode + " " + (c.args.empty() ? "" : c.args.back()) + " with DISPLAY=" + c.display);
            Ran o = run_quindle(args, {{"DISPLAY", c.display}, {"XSCREENSAVER_WINDOW", ""},
                                          {"XDG_CONFIG_HOME", config}});
            EXPECT_EQ(o.status, 1);
            EXPECT_TRUE(one_line(o.err)) << o.err;
            EXPECT_NE(o.err.find(c.source), std::string::npos) << o.err;
            if (c.named) {
                EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
            }
            if (first.empty()) first = o.err;
            EXPECT_EQ(o.err, first) << "said otherwise than with no mode given";
        }
    }
}

// --help and --version print what they should on standard output; their
// every form is in the parser's tests.
TEST(CliTest, HelpAndVersion) {
    Ran help = run_quindle({"--root", "--help"}, {{"DISPLAY", ""}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, usage_text());
    Ran version = run_quindle({"-vers"}, {{"DISPLAY", ""}});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out, "quindle " QUINDLE_VERSION "\n");
}

// Each of XScreenSaver's standard hack options once, in --root or
// --window mode (every form of each, in each mode, is in the parser's
// tests): the show starts and shows the cube, and SIGTERM ends it with
// status 0 and nothing on standard error.  "@" stands for the test's
// display (and $DISPLAY is then unset, so only the option can name it).
TEST(CliTest, StandardHackOptionsStartTheShow) {
    const std::vector<std::vector<std::string>> runs = {
        {"--root", "-fps"},
        {"--window", "--no-fps"},
        {"--root", "--delay=20000"},
        {"--window", "--display", "@"},
        {"--window", "-geometry", "640x480+10+20"},
        {"--root", "-visual", "default"},
        {"--root", "--install"},
        {"--window", "-noinstall"},
        {"--root", "-mono"},
        {"--window", "--pair"},
        {"--root", "--rots=1"},
    };
    Session s(1024, 768);
    ASSERT_TRUE(s.ok());
    const std::string config = (fs::temp_directory_path() / "quindle-cli-no-config").string();
    for (std::vector<std::string> args : runs) {
        std::map<std::string, std::string> env{
            {"DISPLAY", s.display_name()}, {"XSCREENSAVER_WINDOW", ""}, {"XDG_CONFIG_HOME", config}};
        std::string trace;
        for (std::string& a : args) {
            trace += " " + a;
            for (std::string::size_type at; (at = a.find('@')) != std::string::npos;) {
                a.replace(at, 1, s.display_name());
                env["DISPLAY"] = "";
            }
        }
        SCOPED_TRACE(trace);
        Child q(quindle_program(), args, env);
        Window w = 0;
        if (args[0] == "--window") {
            ASSERT_TRUE(wait_until([&] { return (w = s.find_named("Quindle " QUINDLE_VERSION)) != 0; }, 20s, 50ms))
                << q.err();
        }
        EXPECT_TRUE(wait_for_cube(s, w, "hack_option")) << q.err();
        EXPECT_LE(q.signal_and_wait(SIGTERM, 10s), 10s);
        EXPECT_TRUE(q.exited());
        EXPECT_EQ(q.status(), 0);
        EXPECT_EQ(q.err(), "");
        // The next run starts on a screen without this one's cube.
        ASSERT_TRUE(wait_until([&] { return !shows_cube(census(s.shot())); }, 10s, 50ms));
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
        ASSERT_TRUE(wait_until([&] { return (w = s.find_named("Quindle " QUINDLE_VERSION)) != 0; }, 20s, 50ms)) << q->err();
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(s.display(), w, &a));
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        if (c.x >= 0) {
            EXPECT_EQ(a.x, c.x);
            EXPECT_EQ(a.y, c.y);
        }
        EXPECT_EQ(q->signal_and_wait(SIGTERM, 10s) <= 10s && q->exited() ? q->status() : -1, 0) << q->err();
        wait_until([&] { return s.find_named("Quindle " QUINDLE_VERSION) == 0; }, 10s, 50ms);
    }
}

// A --module that cannot be loaded, whatever the reason, is one line naming
// it and status 1 (the module cannot be loaded); a FIFO is refused at once
// instead of holding the program in dlopen for ever.
TEST(CliTest, ModuleThatCannotBeLoadedExitsOne) {
    const fs::path root = fs::temp_directory_path() / ("quindle-bad-module-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "folder.so");
    const std::string fifo = (root / "fifo.so").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* says;  // part of the message besides the path
    };
    const Case cases[] = {
        {QUINDLE_NOFACTORY_MODULE, "instantiate_screen_saver"},
        {QUINDLE_PROGRAM_SOURCE, "cannot load the module"},
        {"/nonexistent/quindle.so", "expected"},
        {fifo, "a FIFO"},
        {(root / "folder.so").string(), "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Ran o = run_quindle({"--module", c.path}, {{"DISPLAY", ""}});
        ASSERT_NE(o.status, -100) << "did not end";
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find(c.path), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    fs::remove_all(root);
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
    Ran missing = run_quindle({"--window"}, env, program.string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot find the module"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find((root / "bin" / "quindle.so").string()), std::string::npos) << missing.err;

    const fs::path installed = root / "bin" / QUINDLE_MODULE_RELDIR;
    fs::create_directories(installed);
    fs::copy_file(quindle_module_file(), installed / "quindle.so");
    Ran found = run_quindle({"--window"}, env, program.string());
    EXPECT_EQ(found.status, 1);
    EXPECT_NE(found.err.find("$DISPLAY"), std::string::npos) << "module not found: " << found.err;
    fs::current_path(cwd);
    fs::remove_all(root);
}

}  // namespace
