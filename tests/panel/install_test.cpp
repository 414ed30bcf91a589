// The installed Quindle: `cmake --install` into a temporary prefix puts the
// program, the module, XScreenSaver's description, the manual page, the
// desktop screen savers' entry and the link in XScreenSaver's hack folder in
// place; the installed program runs from any working directory (also through
// the link) with the module beside it; the description, the entry and the
// manual agree with the program.
#include "platform/kits/message.h"
#include "platform/kits/screensaver.h"
#include "quindle_version.h"
#include "text_file.h"
#include "xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A finished run of a program: exit status and what it printed.
struct Finished {
    int status = -1;
    std::string out, err;
    bool ran_until_terminated = false;  // still running when SIGTERM came
};

// Runs `argv` in the folder `cwd` with extra environment settings, waiting
// at most `seconds`; SIGTERM after `term_after` seconds when that is set.
Finished run(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env = {},
        double term_after = 0, double seconds = 20) {
    fs::path out = cwd / ".out", err = cwd / ".err";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool termed = false;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (term_after > 0 && !termed && t >= term_after) {
            kill(pid, SIGTERM);
            termed = true;
        }
        if (t > seconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return Finished{-1, read_text(out), read_text(err)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Finished{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_text(out), read_text(err),
                    termed};
}

// One installation into a temporary prefix, shared by the tests.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/quindle-install-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        prefix_ = root_ / "prefix";
        elsewhere_ = root_ / "elsewhere";
        fs::create_directories(elsewhere_);
        Finished r = run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix_.string()}, root_);
        install_status_ = r.status;
        install_log_ = r.out + r.err;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void SetUp() override { ASSERT_EQ(install_status_, 0) << install_log_; }

    static std::string program() { return (prefix_ / "bin/quindle").string(); }
    static fs::path module() { return prefix_ / INSTALL_LIBDIR / "quindle/quindle.so"; }
    static fs::path panel() { return prefix_ / INSTALL_LIBDIR / "quindle/quindle-panel.so"; }
    static fs::path xml() { return prefix_ / "share/xscreensaver/config/quindle.xml"; }
    static fs::path man_page() { return prefix_ / "share/man/man6/quindle.6"; }
    static fs::path desktop_entry() { return prefix_ / "share/applications/screensavers/quindle.desktop"; }
    static fs::path hack_link() { return prefix_ / INSTALL_LIBEXECDIR / "xscreensaver/quindle"; }
    // Runs the installed program from a folder that holds nothing of ours.
    static Finished quindle(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                       double term_after = 0) {
        std::vector<std::string> argv{program()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, elsewhere_, env, term_after);
    }

    static fs::path root_, prefix_, elsewhere_;
    static int install_status_;
    static std::string install_log_;
};
fs::path Installed::root_, Installed::prefix_, Installed::elsewhere_;
int Installed::install_status_ = -1;
std::string Installed::install_log_;

TEST_F(Installed, PutsProgramModulePanelDescriptionAndManualInPlace) {
    EXPECT_EQ(access(program().c_str(), X_OK), 0);
    for (const fs::path& p : {module(), panel(), xml(), man_page(), desktop_entry()})
        EXPECT_TRUE(fs::is_regular_file(p)) << p;
    // XScreenSaver's hack folder holds a relative link to the program, so
    // that the installed tree can move as a whole.
    ASSERT_TRUE(fs::is_symlink(hack_link())) << hack_link();
    EXPECT_TRUE(fs::read_symlink(hack_link()).is_relative()) << fs::read_symlink(hack_link());
    EXPECT_EQ(fs::canonical(hack_link()), fs::canonical(program()));
}

// DESTDIR puts the whole tree, the link too, under a staging folder, with
// the link pointing to where the program will be once the tree is in place.
TEST_F(Installed, StagedInstallKeepsTheLinkInsideDestdir) {
    const fs::path staged = root_ / "staged";
    Finished r = run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", "/usr"}, root_,
                     {"DESTDIR=" + staged.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path link = staged / "usr" / INSTALL_LIBEXECDIR / "xscreensaver/quindle";
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::canonical(link), fs::canonical(staged / "usr/bin/quindle"));
    EXPECT_TRUE(fs::is_regular_file(staged / "usr/share/applications/screensavers/quindle.desktop"));
}

// The desktop screen savers' entry passes desktop-file-validate (hints,
// which Debian's own hacks get too, are allowed) and runs the program as
// XScreenSaver does, by the hack link's absolute path.
TEST_F(Installed, DesktopEntryIsValidAndNamesTheProgram) {
    Finished v = run({"/bin/sh", "-c", "command -v desktop-file-validate"}, elsewhere_);
    ASSERT_EQ(v.status, 0) << "desktop-file-validate is missing: scripts/test installs desktop-file-utils";
    Finished r = run({"/bin/sh", "-c", "desktop-file-validate \"$0\"", desktop_entry().string()}, elsewhere_);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& line : {r.out, r.err}) {
        EXPECT_EQ(line.find("error:"), std::string::npos) << line;
        EXPECT_EQ(line.find("warning:"), std::string::npos) << line;
    }
    const std::string entry = read_text(desktop_entry());
    // The program by its absolute path, through the link in XScreenSaver's
    // hack folder (MATE's screen saver runs hacks only from such folders).
    const std::string exec = "\nExec=" + hack_link().string() + " --root\n";
    const std::string try_exec = "\nTryExec=" + hack_link().string() + "\n";
    for (const std::string& must : {std::string("[Desktop Entry]\n"), std::string("\nType=Application\n"),
                                    std::string("\nName=Quindle\n"), std::string("\nComment="), exec, try_exec,
                                    std::string("\nCategories=Screensaver;\n")})
        EXPECT_NE(entry.find(must), std::string::npos) << must;
    EXPECT_EQ(quindle({"--root", "--version"}).status, 0);
}

TEST_F(Installed, VersionAnswersFromAnotherWorkingDirectory) {
    Finished r = quindle({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "quindle " QUINDLE_VERSION "\n");
}

// The installed program, and the link in XScreenSaver's hack folder, run
// the show with the installed module until SIGTERM ends it cleanly.  The
// module is found from the program's real location (/proc/self/exe), also
// when it is started through the link.
TEST_F(Installed, ShowRunsWithTheInstalledModuleAlsoThroughTheHackLink) {
    PrivateXServer x(1280, 1024);
    ASSERT_TRUE(x.ok());
    const std::string display = "DISPLAY=" + x.name();
    const std::string config = "XDG_CONFIG_HOME=" + (root_ / "config").string();
    const fs::path installed_module = fs::canonical(module());
    const std::vector<std::vector<std::string>> runs = {{program(), "--window"},
                                                        {hack_link().string(), "--root", "-fps"}};
    for (const std::vector<std::string>& argv : runs) {
        SCOPED_TRACE(argv[0] + " " + argv[1]);
        Finished r = run(argv, elsewhere_, {display, config, "XSCREENSAVER_WINDOW="}, 2.0);
        EXPECT_TRUE(r.ran_until_terminated) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("cannot find the module"), std::string::npos) << r.err;

        // Which module it took: the one installed beside it.
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(elsewhere_.c_str()) != 0) _exit(126);
            putenv(const_cast<char*>(display.c_str()));
            putenv(const_cast<char*>(config.c_str()));
            unsetenv("XSCREENSAVER_WINDOW");
            freopen("/dev/null", "w", stdout);
            execl(argv[0].c_str(), "quindle", argv[1].c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string maps;
        for (int i = 0; i < 500 && maps.find(installed_module.string()) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            maps = read_text("/proc/" + std::to_string(pid) + "/maps");
        }
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_NE(maps.find(installed_module.string()), std::string::npos) << "the module was not loaded from "
                                                                          << installed_module;
    }
}

// The value of attribute `name` in `element`, or "" when it has none.
std::string attribute(const std::string& element, const std::string& name) {
    std::smatch m;
    std::regex re("\\s" + name + "=\"([^\"]*)\"");
    return std::regex_search(element, m, re) ? m[1].str() : "";
}

// Every element of `text` named `tag` (the whole <tag .../> text).
std::vector<std::string> elements(const std::string& text, const std::string& tag) {
    std::vector<std::string> out;
    std::regex re("<" + tag + "\\s[^>]*/>");
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.push_back((*it)[0]);
    return out;
}

// The description has what XScreenSaver's settings dialog shows for every
// hack (the frame-rate slider and check box, the updater, a credit line),
// and every argument it can put on the command line is one the program
// takes, with every value its sliders can give.
TEST_F(Installed, XScreenSaverDescriptionAgreesWithTheProgram) {
    const std::string text = read_text(xml());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("<screensaver[^>]*>")));
    const std::string saver = m[0];
    EXPECT_EQ(attribute(saver, "name"), "quindle");
    EXPECT_EQ(attribute(saver, "_label"), "Quindle");
    EXPECT_EQ(attribute(saver, "gl"), "yes");
    ASSERT_TRUE(std::regex_search(text, m, std::regex("<command[^>]*/>")));
    const std::string command = attribute(m[0], "arg");
    EXPECT_EQ(command, "--root");
    EXPECT_EQ(quindle({command, "--version"}).status, 0) << "the program takes the command's argument";
    EXPECT_NE(text.find("<xscreensaver-updater />"), std::string::npos);
    ASSERT_TRUE(std::regex_search(text, m, std::regex("<_description>([^<]*)</_description>")));
    const std::string description = m[1];
    EXPECT_TRUE(std::regex_search(description, std::regex("\\nQuindle; 20[0-9][0-9]\\.\\s*$"))) << description;
    EXPECT_EQ(description.find("--config"), std::string::npos) << "the dialog's users are not sent elsewhere";

    // The sliders: the two every GL hack has, and ours.
    struct Slider {
        const char* id;
        const char* label;
        const char* low_label;
        const char* high_label;
        bool inverted;           // convert="invert": high on the slider is a low value
        bool program_range;      // the program takes nothing outside low..high
    };
    const Slider sliders[] = {
        {"delay", "Frame rate", "Low", "High", true, false},
        {"rots", "Rotation speed", "Slowest", "Fastest", false, true},
    };
    const std::vector<std::string> numbers = elements(text, "number");
    EXPECT_EQ(numbers.size(), sizeof(sliders) / sizeof(sliders[0]));
    for (const Slider& want : sliders) {
        SCOPED_TRACE(want.id);
        std::string slider;
        for (const std::string& n : numbers)
            if (attribute(n, "id") == want.id) slider = n;
        ASSERT_FALSE(slider.empty());
        EXPECT_EQ(attribute(slider, "type"), "slider");
        EXPECT_EQ(attribute(slider, "_label"), want.label);
        EXPECT_EQ(attribute(slider, "_low-label"), want.low_label);
        EXPECT_EQ(attribute(slider, "_high-label"), want.high_label);
        EXPECT_EQ(attribute(slider, "convert"), want.inverted ? "invert" : "");
        const std::string arg = attribute(slider, "arg");
        ASSERT_EQ(arg.substr(arg.size() - 2), " %");
        const std::string option = arg.substr(0, arg.size() - 2);
        const long low = std::stol(attribute(slider, "low")), high = std::stol(attribute(slider, "high"));
        const long fallback = std::stol(attribute(slider, "default"));
        EXPECT_LE(low, fallback);
        EXPECT_LE(fallback, high);
        struct Case {
            long value;
            int status;
        };
        std::vector<Case> cases = {{low - 1, 2}, {low, 0}, {fallback, 0}, {(low + high) / 2, 0}, {high, 0}};
        if (want.program_range) cases.push_back({high + 1, 2});
        for (const Case& c : cases) {
            Finished r = quindle({option, std::to_string(c.value), "--version"});
            EXPECT_EQ(r.status, c.status) << option << " " << c.value << ": " << r.err;
        }
    }
    // The frame-rate slider at its default leaves --delay off the command
    // line: the program's own default must be that value, no extra wait.
    for (const std::string& n : numbers)
        if (attribute(n, "id") == "delay") {
            EXPECT_EQ(attribute(n, "default"), "0");
        }

    // Check boxes: the frame-rate display every hack has, and whatever the
    // program takes.
    const std::vector<std::string> booleans = elements(text, "boolean");
    bool show_fps = false, antialias = false;
    for (const std::string& b : booleans) {
        SCOPED_TRACE(b);
        if (attribute(b, "id") == "showfps") {
            show_fps = true;
            EXPECT_EQ(attribute(b, "_label"), "Show frame rate");
            EXPECT_EQ(attribute(b, "arg-set"), "--fps");
        }
        // Unchecked, the renderer decides (smooth on a GPU); checked forces
        // multisampling on a software renderer too.
        if (attribute(b, "id") == "antialias") {
            antialias = true;
            EXPECT_EQ(attribute(b, "_label"), "Smooth edges on software OpenGL");
            EXPECT_EQ(attribute(b, "arg-set"), "--antialias");
            EXPECT_EQ(attribute(b, "arg-unset"), "");
        }
        for (const char* which : {"arg-set", "arg-unset"}) {
            const std::string arg = attribute(b, which);
            if (!arg.empty()) {
                EXPECT_EQ(quindle({arg, "--version"}).status, 0) << arg;
            }
        }
    }
    EXPECT_TRUE(show_fps);
    EXPECT_TRUE(antialias);

    // The rotation slider's default is the module's own: what it stores
    // from empty settings.
    std::string rots_slider;
    for (const std::string& n : numbers)
        if (attribute(n, "id") == "rots") rots_slider = n;
    const int fallback = std::stoi(attribute(rots_slider, "default"));
    void* handle = dlopen(module().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto factory = reinterpret_cast<instantiate_screen_saver_func>(dlsym(handle, "instantiate_screen_saver"));
    ASSERT_NE(factory, nullptr);
    BMessage empty;
    BScreenSaver* saver_module = factory(&empty, 1);
    BMessage state;
    ASSERT_EQ(saver_module->SaveState(&state), B_OK);
    int32 rots = 0;
    EXPECT_EQ(state.FindInt32("Rots", &rots), B_OK);
    EXPECT_EQ(rots, fallback);
    delete saver_module;
    dlclose(handle);
}

TEST_F(Installed, ManualDocumentsEveryOptionAndTheSettingsFile) {
    std::string man = read_text(man_page());
    // Plain text: groff's "\-" is a dash.
    for (size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
    Finished help = quindle({"--help"});
    ASSERT_EQ(help.status, 0);
    std::regex option_re("(^|[\\s,])(--?[a-z][a-z-]*)");
    int options = 0;
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option_re), end; it != end; ++it) {
        const std::string name = (*it)[2];
        EXPECT_NE(man.find(name), std::string::npos) << name << " is not in the manual";
        ++options;
    }
    EXPECT_GE(options, 9) << help.out;
    for (const char* must : {"quindle/settings", "XDG_CONFIG_HOME", "int32 Rots = 6", "Rots"})
        EXPECT_NE(man.find(must), std::string::npos) << must;
}

// Installed under a prefix other than the configured one, the program
// finds its translations where it finds its module: from its own folder
// (<prefix>/share/locale beside <prefix>/bin), and speaks the user's
// language, also after the whole tree has moved.
TEST_F(Installed, SpeaksGermanFromWhereverTheTreeIsInstalled) {
    const std::string german =
        "quindle: ungültiger Wert \"11\" für --rots: erwartet wird eine ganze Zahl von 1 bis 10 "
        "(siehe quindle --help)\n";
    const std::vector<std::string> de = {"LANGUAGE=de", "LANG=C.UTF-8", "LC_ALL="};
    ASSERT_NE(prefix_.string(), QUINDLE_CONFIGURED_PREFIX);
    Finished r = quindle({"--rots=11"}, de);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, german);

    const fs::path moved = root_ / "moved";
    fs::create_directories(moved);
    Finished copied = run({"/bin/cp", "-a", prefix_.string(), (moved / "prefix").string()}, root_);
    ASSERT_EQ(copied.status, 0) << copied.err;
    r = run({(moved / "prefix/bin/quindle").string(), "--rots=11"}, elsewhere_, de);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, german);
}

}  // namespace
