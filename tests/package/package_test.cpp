// The Debian package that scripts/package built (the ctest fixture
// quindle_package_build): its name and control fields, its file list, and
// the program run from the package's files unpacked into a throw-away root
// with dpkg -x: --version, --help and the manual naming the multiarch
// module folder, the desktop entries, and a two-second show in a window
// that SIGTERM ends with status 0.
#include <gtest/gtest.h>

#include "command.h"
#include "session.h"
#include "quindle_version.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kModuleDir = std::string("/usr/lib/") + MULTIARCH + "/quindle";

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The package's .deb (the one that is not the debug symbols), unpacked
// into a fresh folder for each test.
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string arch = trimmed(run({"dpkg", "--print-architecture"}).out);
        deb_ = fs::path(DEB_DIR) / ("quindle_" + std::string(PROJECT_VERSION) + "_" + arch + ".deb");
        ASSERT_TRUE(fs::is_regular_file(deb_)) << deb_ << ": the package's name does not carry the "
                                               << "project's version and the architecture";
        char templ[] = "/tmp/quindle-deb-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        Ran x = run({"dpkg-deb", "-x", deb_.string(), root_.string()});
        ASSERT_EQ(x.status, 0) << x.err;
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }
    std::string program() const { return (root_ / "usr/bin/quindle").string(); }
    // Runs the unpacked program without a display.
    Ran quindle(const std::vector<std::string>& args) const {
        std::vector<std::string> command{program()};
        command.insert(command.end(), args.begin(), args.end());
        return run(command, {{"DISPLAY", ""}});
    }

    fs::path deb_, root_;
};

TEST_F(Package, ControlFields) {
    struct Field {
        const char* name;
        const char* pattern;  // what its value must match
    } const fields[] = {
        {"Package", "quindle"},
        {"Version", PROJECT_VERSION},
        {"Section", "x11"},
        {"Depends", ".*libc6.*libgtk-3-0.*"},  // from ${shlibs:Depends}
        {"Enhances", "xscreensaver"},
        {"Suggests", "xscreensaver"},
        {"Description", "[^\n]+\n( [^\n]+\n?)+"},  // a short line and a long text
    };
    for (const Field& f : fields) {
        Ran r = run({"dpkg-deb", "-f", deb_.string(), f.name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_match(trimmed(r.out), std::regex(f.pattern))) << f.name << ": " << r.out;
    }
}

TEST_F(Package, InstallsEachFileInItsPlaceAndNothingElsewhere) {
    const std::string expected[] = {
        "/usr/bin/quindle",
        kModuleDir + "/quindle.so",
        kModuleDir + "/quindle-panel.so",
        kModuleDir + "/quindle-idle",  // the watcher of quindle --idle
        "/usr/share/xscreensaver/config/quindle.xml",
        "/usr/share/man/man6/quindle.6.gz",  // compressed, as dh does
        "/usr/share/doc/quindle/copyright",
        "/usr/share/applications/quindle.desktop",
        "/usr/share/applications/quindle-settings.desktop",
        "/usr/share/applications/screensavers/quindle.desktop",
        "/usr/share/metainfo/io.github.quindle.quindle.metainfo.xml",
        "/usr/share/locale/de/LC_MESSAGES/quindle.mo",
        "/usr/share/locale/fr/LC_MESSAGES/quindle.mo",
        "/usr/share/icons/hicolor/scalable/apps/quindle.svg",
        "/usr/share/icons/hicolor/16x16/apps/quindle.png",
        "/usr/share/icons/hicolor/22x22/apps/quindle.png",
        "/usr/share/icons/hicolor/24x24/apps/quindle.png",
        "/usr/share/icons/hicolor/32x32/apps/quindle.png",
        "/usr/share/icons/hicolor/48x48/apps/quindle.png",
        "/usr/share/icons/hicolor/64x64/apps/quindle.png",
        "/usr/share/icons/hicolor/128x128/apps/quindle.png",
        "/usr/share/icons/hicolor/256x256/apps/quindle.png",
    };
    for (const std::string& path : expected)
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_.string() + path))) << path;
    EXPECT_TRUE((fs::status(program()).permissions() & fs::perms::others_exec) != fs::perms::none);

    // Where the package may put files at all: a file elsewhere (an
    // uncompressed manual, a module outside the multiarch folder, a test
    // program in /usr/bin, anything under /usr/local) is a fault.
    const std::regex allowed("/usr/bin/quindle"
                             "|" + kModuleDir + "/([^/]+\\.so|quindle-idle)"
                             "|/usr/share/xscreensaver/config/quindle\\.xml"
                             "|/usr/share/man/man6/quindle\\.6\\.gz"
                             "|/usr/share/doc/quindle/(copyright|changelog\\.gz)"
                             "|/usr/share/applications/((screensavers/)?quindle|quindle-settings)\\.desktop"
                             "|/usr/share/metainfo/io\\.github\\.quindle\\.quindle\\.metainfo\\.xml"
                             "|/usr/share/locale/(de|fr)/LC_MESSAGES/quindle\\.mo"
                             "|/usr/share/icons/hicolor/(scalable/apps/quindle\\.svg|[0-9]+x[0-9]+/apps/quindle\\.png)"
                             "|/usr/libexec/xscreensaver/quindle");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
        if (entry.is_directory() && !entry.is_symlink()) continue;
        const std::string path = "/" + fs::relative(entry.path(), root_).string();
        EXPECT_TRUE(std::regex_match(path, allowed)) << path << " is in the package, out of place";
    }

    std::ifstream in(root_ / "usr/share/doc/quindle/copyright");
    std::stringstream copyright;
    copyright << in.rdbuf();
    for (const char* must : {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                             "Copyright: 2026 the Quindle authors", "License: Expat"})
        EXPECT_NE(copyright.str().find(must), std::string::npos) << must;
}

// Every file that `cmake --install` of the build tree puts under its
// prefix is in the package at the same place under /usr (the libdir
// becoming lib/<multiarch>, manual pages compressed): an install rule that
// misses DESTDIR or depends on the prefix shows here.  Every link in the
// package leads to a file of the package.
TEST_F(Package, HoldsEveryFileTheBuildInstallsAndItsLinksResolve) {
    const fs::path prefix = root_.string() + "-prefix";
    Ran install = run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string libdir = std::string(INSTALL_LIBDIR) + "/";
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
        if (entry.is_directory() && !entry.is_symlink()) continue;
        std::string rel = fs::relative(entry.path(), prefix).string();
        if (rel.compare(0, libdir.size(), libdir) == 0)
            rel = std::string("lib/") + MULTIARCH + "/" + rel.substr(libdir.size());
        if (rel.compare(0, 10, "share/man/") == 0) rel += ".gz";
        EXPECT_TRUE(fs::exists(fs::symlink_status(root_ / "usr" / rel))) << "/usr/" << rel << " is not in the package";
        ++files;
    }
    fs::remove_all(prefix);
    EXPECT_GE(files, 4) << "the build installed less than the program, module, description and manual";

    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
        if (!entry.is_symlink()) continue;
        const fs::path target = fs::read_symlink(entry.path());
        const fs::path resolved = target.is_absolute() ? root_ / target.relative_path()
                                                       : entry.path().parent_path() / target;
        EXPECT_TRUE(fs::is_regular_file(resolved)) << entry.path() << " -> " << target;
    }
}

// The launcher, the settings panel's entry and the screen savers' entry
// pass desktop-file-validate
// (hints allowed) and run, by absolute paths, files of the package: the
// program, and the link in XScreenSaver's hack folder, the one folder of
// the package that MATE's screen saver runs hacks from.
TEST_F(Package, DesktopEntriesAreValidAndRunThePackagedProgram) {
    struct Case {
        const char* entry;
        const char* exec;
        const char* runs;  // what TryExec names
    } const cases[] = {
        {"/usr/share/applications/quindle.desktop", "/usr/bin/quindle --window", "/usr/bin/quindle"},
        {"/usr/share/applications/quindle-settings.desktop", "/usr/bin/quindle --config", "/usr/bin/quindle"},
        {"/usr/share/applications/screensavers/quindle.desktop", "/usr/libexec/xscreensaver/quindle --root",
         "/usr/libexec/xscreensaver/quindle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const fs::path entry = root_.string() + c.entry;
        Ran v = run({"desktop-file-validate", entry.string()});
        EXPECT_EQ(v.status, 0) << v.out << v.err;
        EXPECT_EQ((v.out + v.err).find("error:"), std::string::npos) << v.out << v.err;
        EXPECT_EQ((v.out + v.err).find("warning:"), std::string::npos) << v.out << v.err;
        std::ifstream in(entry);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << text.str();
        EXPECT_NE(text.str().find(std::string("\nTryExec=") + c.runs + "\n"), std::string::npos) << text.str();
        // Within the unpacked root the path leads to the packaged program.
        fs::path at = root_.string() + c.runs;
        for (int links = 0; fs::is_symlink(at) && links < 8; ++links) {
            const fs::path target = fs::read_symlink(at);
            at = target.is_absolute() ? root_ / target.relative_path() : at.parent_path() / target;
        }
        EXPECT_TRUE(fs::equivalent(at, program())) << c.runs << " leads to " << at;
    }
}

TEST_F(Package, ProgramHelpAndManualNameTheMultiarchModuleFolder) {
    Ran version = quindle({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "quindle " PROJECT_VERSION "\n");

    Ran help = quindle({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find(kModuleDir + "/"), std::string::npos) << help.out;

    Ran man = run({"gzip", "-dc", (root_ / "usr/share/man/man6/quindle.6.gz").string()});
    ASSERT_EQ(man.status, 0) << man.err;
    EXPECT_NE(man.out.find(kModuleDir + "/quindle.so"), std::string::npos);
    EXPECT_NE(man.out.find("/usr/share/xscreensaver/config/quindle.xml"), std::string::npos);
    EXPECT_NE(man.out.find("MIT"), std::string::npos) << "the manual does not name the licence";
}

TEST_F(Package, ShowRunsFromThePackagedFilesAndEndsOnSigterm) {
    Session s;
    ASSERT_TRUE(s.ok());
    char templ[] = "/tmp/quindle-deb-config-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string config = templ;
    // Only the module under the package's lib/<multiarch>/quindle can be
    // found: none lies beside the unpacked program.
    Child q(program(), {"--window"}, {{"DISPLAY", s.display_name()}, {"XDG_CONFIG_HOME", config}});
    Window w = 0;
    ASSERT_TRUE(wait_until([&] { return (w = s.find_named("Quindle " QUINDLE_VERSION)) != 0 || !q.running() || q.wait(0ms); },
                           30s, 50ms));
    ASSERT_NE(w, Window(0)) << q.err();
    EXPECT_TRUE(wait_for_cube(s, w, "package_cube")) << q.err();
    EXPECT_FALSE(q.wait(2s)) << "the show ended by itself: " << q.err();
    q.signal_and_wait(SIGTERM, 20s);
    EXPECT_TRUE(q.exited()) << "not ended by SIGTERM within 20 s, or killed by a signal";
    EXPECT_EQ(q.status(), 0) << q.err();
    fs::remove_all(config);
}

}  // namespace
