// quindle's command line: help and version, bad options and window ids
// (exit 2), no display (exit 1), and where the module is looked for.
#include <gtest/gtest.h>

#include "session.h"

#include <filesystem>
#include <fstream>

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
    {{"extra"},                      nullptr,     "extra"},
    {{"--window=yes"},               nullptr,     "yes"},
    {{"--rots", "0"},                nullptr,     "\"0\""},
    {{"--rots", "11"},               nullptr,     "\"11\""},
    {{"--rots", "-3"},               nullptr,     "\"-3\""},
    {{"--rots", "5.5"},              nullptr,     "\"5.5\""},
    {{"--rots", "fast"},             nullptr,     "\"fast\""},
    {{"--rots=99"},                  nullptr,     "\"99\""},
    {{"--rots"},                     nullptr,     "--rots"},
    {{"--window-id", "0xZZ"},        nullptr,     "\"0xZZ\""},
    {{"--window-id", "abc"},         nullptr,     "\"abc\""},
    {{"--window-id", "0"},           nullptr,     "\"0\""},
    {{"--window-id", "-5"},          nullptr,     "\"-5\""},
    {{"-window-id", "12x"},          nullptr,     "\"12x\""},
    {{"-window-id", "0x"},           nullptr,     "\"0x\""},
    {{"--window-id", "0x1ffffffff"}, nullptr,     "\"0x1ffffffff\""},
    {{"--window-id"},                nullptr,     "--window-id"},
    {{"--root"},                     "junk",      "\"junk\""},
    {{"-root"},                      "0x12g",     "\"0x12g\""},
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

TEST(CliTest, NoDisplayExitsOneNamingDisplay) {
    for (const char* display : {"", ":1234"}) {
        SCOPED_TRACE(display);
        Outcome o = run_to_end({"--window"}, {{"DISPLAY", display}});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(one_line(o.err)) << o.err;
        EXPECT_NE(o.err.find("$DISPLAY"), std::string::npos) << o.err;
        if (*display) {
            EXPECT_NE(o.err.find(display), std::string::npos) << o.err;
        }
    }
}

TEST(CliTest, HelpAndVersion) {
    Outcome help = run_to_end({"--help"}, {{"DISPLAY", ""}});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--window", "--fullscreen", "--root", "-root", "--window-id", "-window-id", "--rots",
                               "--module", "--help", "--version", "XSCREENSAVER_WINDOW", "quindle/settings"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    Outcome version = run_to_end({"--version"}, {{"DISPLAY", ""}});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quindle 2.0\n");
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
