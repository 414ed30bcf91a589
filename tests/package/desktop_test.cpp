// What `cmake --install` gives the desktop: the launcher, the settings
// panel's entry and the screen savers' entry (valid, each naming the
// installed program by its absolute path), the icon in the hicolor theme at every size, drawn in the cube's
// own colours, the window icon's pixel table agreeing with those pictures,
// and the install's notes on the hosts that will not look where it puts
// things, and software centres' entry (valid, naming what is installed).
#include <gtest/gtest.h>

#include "command.h"
#include "daemon.h"
#include "quindle_icon.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The value of `key` in a desktop entry's text, "" when it has none.
std::string entry_value(const std::string& entry, const std::string& key) {
    std::smatch m;
    return std::regex_search(entry, m, std::regex("(^|\n)" + key + "=([^\n]*)")) ? m[2].str() : "";
}

// A PNG file's pixels as 0xAARRGGBB (not premultiplied), row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

Picture read_png(const fs::path& path) {
    Picture p;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_BGRA;  // little-endian bytes of 0xAARRGGBB
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return p;
    p.width = int(image.width);
    p.height = int(image.height);
    p.argb = std::move(pixels);
    return p;
}

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// One install into a temporary prefix and one staged with DESTDIR for the
// /usr prefix, shared by the tests.
class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/quindle-desktop-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        prefix_ = root_ / "prefix";
        stage_ = root_ / "stage";
        installed_ = run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix_.string()});
        staged_ = run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", "/usr"}, {{"DESTDIR", stage_.string()}});
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void SetUp() override {
        ASSERT_EQ(installed_.status, 0) << installed_.out << installed_.err;
        ASSERT_EQ(staged_.status, 0) << staged_.out << staged_.err;
    }
    static fs::path launcher(const fs::path& prefix) { return prefix / "share/applications/quindle.desktop"; }
    static fs::path settings_entry(const fs::path& prefix) {
        return prefix / "share/applications/quindle-settings.desktop";
    }
    static fs::path saver_entry(const fs::path& prefix) {
        return prefix / "share/applications/screensavers/quindle.desktop";
    }
    static fs::path icon(const fs::path& prefix, int size) {
        return prefix / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
               "apps/quindle.png";
    }

    static fs::path root_, prefix_, stage_;
    static Ran installed_, staged_;
};
fs::path Desktop::root_, Desktop::prefix_, Desktop::stage_;
Ran Desktop::installed_, Desktop::staged_;

// Both entries pass desktop-file-validate (hints, which Debian's own hacks
// get for the Screensaver category too, are allowed) and run the installed
// program by its absolute path: the launcher in a window, the screen
// savers' entry through the link in XScreenSaver's hack folder.
TEST_F(Desktop, EntriesAreValidAndRunTheInstalledProgramByItsAbsolutePath) {
    ASSERT_EQ(run({"sh", "-c", "command -v desktop-file-validate"}).status, 0)
        << "desktop-file-validate is missing: scripts/test installs desktop-file-utils";
    const fs::path program = prefix_ / "bin/quindle";
    const fs::path hack = prefix_ / INSTALL_LIBEXECDIR / "xscreensaver/quindle";
    struct Case {
        fs::path entry;
        fs::path runs;  // the file Exec and TryExec name
        std::string arguments;
        const char* name;
    };
    const Case cases[] = {{launcher(prefix_), program, " --window", "Quindle"},
                          {settings_entry(prefix_), program, " --config", "Quindle Settings"},
                          {saver_entry(prefix_), hack, " --root", "Quindle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.string());
        Ran v = run({"desktop-file-validate", c.entry.string()});
        EXPECT_EQ(v.status, 0) << v.out << v.err;
        for (const std::string& text : {v.out, v.err}) {
            EXPECT_EQ(text.find("error:"), std::string::npos) << text;
            EXPECT_EQ(text.find("warning:"), std::string::npos) << text;
        }
        const std::string entry = read_text(c.entry);
        EXPECT_EQ(entry_value(entry, "Type"), "Application");
        EXPECT_EQ(entry_value(entry, "Name"), c.name);
        EXPECT_EQ(entry_value(entry, "Exec"), c.runs.string() + c.arguments);
        EXPECT_EQ(entry_value(entry, "TryExec"), c.runs.string());
        EXPECT_EQ(fs::canonical(c.runs), fs::canonical(program));
    }
    const std::string entry = read_text(launcher(prefix_));
    EXPECT_EQ(entry_value(entry, "Icon"), "quindle");
    // The window's WM_CLASS class, so that a dock puts the window with
    // its launcher.
    EXPECT_EQ(entry_value(entry, "StartupWMClass"), "Quindle");
    // The settings panel's entry names the panel's own window class (its
    // file name is the panel's app id), and stays out of the menus, where
    // the launcher's action opens the panel.
    const std::string settings = read_text(settings_entry(prefix_));
    EXPECT_EQ(entry_value(settings, "StartupWMClass"), "Quindle-settings");
    EXPECT_EQ(entry_value(settings, "NoDisplay"), "true");
    EXPECT_EQ(entry_value(settings, "Icon"), "quindle");
    EXPECT_EQ(entry_value(read_text(saver_entry(prefix_)), "Categories"), "Screensaver;");
    // The launcher's "Settings" action opens the settings panel.
    EXPECT_EQ(entry_value(entry, "Actions"), "Settings;");
    const auto action = entry.find("\n[Desktop Action Settings]\n");
    ASSERT_NE(action, std::string::npos) << entry;
    const std::string group = entry.substr(action + 1);
    EXPECT_EQ(entry_value(group, "Name"), "Settings");
    EXPECT_EQ(entry_value(group, "Exec"), program.string() + " --config");
}

// A staged install for /usr names the final paths, never DESTDIR's.
TEST_F(Desktop, StagedEntriesNameTheFinalPaths) {
    EXPECT_EQ(entry_value(read_text(launcher(stage_ / "usr")), "Exec"), "/usr/bin/quindle --window");
    EXPECT_EQ(entry_value(read_text(saver_entry(stage_ / "usr")), "Exec"),
              "/usr/" + std::string(INSTALL_LIBEXECDIR) + "/xscreensaver/quindle --root");
}

// Installed where the package puts things (the /usr prefix) there is
// nothing to say; elsewhere one line for each host that will not look
// there, naming the place it reads and the setting that puts Quindle there.
TEST_F(Desktop, InstallSaysWhichHostsWillNotLookUnderAnotherPrefix) {
    const std::string staged = staged_.out + staged_.err;
    EXPECT_EQ(staged.find("Quindle:"), std::string::npos) << staged;

    const std::string other = installed_.out + installed_.err;
    struct Note {
        const char* host;
        std::string reads;
        const char* setting;
    };
    const Note notes[] = {
        {"MATE's screen saver", "/usr/libexec/xscreensaver", "-DQUINDLE_HACK_DIR=/usr/libexec/xscreensaver"},
        {"xscreensaver-settings", "/usr/share/xscreensaver/config",
         "-DQUINDLE_XSCREENSAVER_CONFIG_DIR=/usr/share/xscreensaver/config"},
    };
    for (const Note& n : notes) {
        SCOPED_TRACE(n.host);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(other, m, std::regex(std::string("-- Quindle: ") + n.host + "[^\n]*")))
            << other;
        const std::string line = m[0];
        EXPECT_NE(line.find(n.reads), std::string::npos) << line;
        EXPECT_NE(line.find(prefix_.string()), std::string::npos) << line;
        EXPECT_NE(line.find(n.setting), std::string::npos) << line;
    }
}

// The cube's face colours (red, yellow, orange, white, blue, green): the
// show's materials, red, green and blue from 0 to 1.
constexpr double kFaceColours[6][3] = {{0.8, 0.0, 0.0}, {0.8, 0.8, 0.0}, {0.9, 0.4, 0.0},
                                       {0.9, 0.9, 0.9}, {0.0, 0.0, 0.8}, {0.0, 0.6, 0.0}};

// The face colour `rgb` (0xRRGGBB) is at a shade of whole hundredths
// (*shade), or -1.
int face_colour_of(uint32_t rgb, int* shade) {
    for (int i = 0; i < 6; ++i)
        for (int k = 50; k <= 100; ++k) {
            uint32_t made = 0;
            for (double f : kFaceColours[i]) made = made << 8 | uint32_t(std::lround(f * (k / 100.0) * 255));
            if (made == rgb) {
                *shade = k;
                return i;
            }
        }
    return -1;
}

// The text of the first <tag> element in `xml` ("" when there is none),
// with the attributes given in `attributes` (as they are written).
std::string element(const std::string& xml, const std::string& tag, const std::string& attributes = "") {
    const std::string open = "<" + tag + (attributes.empty() ? "" : " " + attributes) + ">";
    const std::string::size_type at = xml.find(open);
    if (at == std::string::npos) return "";
    const std::string::size_type end = xml.find("</" + tag + ">", at);
    return end == std::string::npos ? "" : xml.substr(at + open.size(), end - at - open.size());
}

// Software centres' entry: installed under share/metainfo by its id,
// valid for appstreamcli with every pedantic check and not one remark,
// and pointing at what the install holds: the launcher, the icon of the
// launcher and the program.
TEST_F(Desktop, MetainfoIsValidAndNamesTheInstalledLauncherIconAndProgram) {
    ASSERT_EQ(run({"sh", "-c", "command -v appstreamcli"}).status, 0)
        << "appstreamcli is missing: scripts/test installs appstream";
    const std::string id = "io.github.quindle.quindle";
    const fs::path file = prefix_ / "share/metainfo" / (id + ".metainfo.xml");
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_TRUE(fs::is_regular_file(stage_ / "usr/share/metainfo" / (id + ".metainfo.xml")));

    Ran v = run({"appstreamcli", "validate", "--no-net", "--pedantic", "--no-color", file.string()});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    // Every remark, down to the pedantic ones, is a line "X: id:line: tag".
    const std::regex remark("(^|\n)[EWIP]: ");
    EXPECT_FALSE(std::regex_search(v.out, remark)) << v.out;
    EXPECT_FALSE(std::regex_search(v.err, remark)) << v.err;

    const std::string xml = read_text(file);
    EXPECT_EQ(element(xml, "id"), id);
    const std::string launcher_id = element(xml, "launchable", "type=\"desktop-id\"");
    EXPECT_EQ(launcher_id, launcher(prefix_).filename().string());
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/applications" / launcher_id)) << launcher_id;
    EXPECT_EQ(element(xml, "icon", "type=\"stock\""), entry_value(read_text(launcher(prefix_)), "Icon"));
    const std::string binary = element(element(xml, "provides"), "binary");
    EXPECT_EQ(binary, "quindle");
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "bin" / binary)) << binary;
    EXPECT_EQ(element(xml, "project_license"), "MIT");
    EXPECT_NE(xml.find("<content_rating type=\"oars-1.1\""), std::string::npos);
    EXPECT_NE(element(xml, "image", "type=\"source\" width=\"640\" height=\"480\"").find("docs/quindle.png"),
              std::string::npos)
        << "the screenshot is the README's picture, at its size";
}

// The drawing's colours are the cube's: black for the body, and each
// sticker one of the six face colours, the same shade on all of a face;
// every colour shows.  Every size is a picture of that size.
TEST_F(Desktop, IconIsInTheThemeAtEverySizeInTheCubesColours) {
    const std::string svg = read_text(prefix_ / "share/icons/hicolor/scalable/apps/quindle.svg");
    ASSERT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos);
    std::set<int> colours;
    std::set<int> shades;
    int stickers = 0;
    const std::regex fill("fill=\"#([0-9a-f]{6})\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), fill), end; it != end; ++it) {
        const uint32_t rgb = uint32_t(std::stoul((*it)[1], nullptr, 16));
        if (rgb == 0) continue;  // the body
        int shade = 0;
        const int colour = face_colour_of(rgb, &shade);
        EXPECT_GE(colour, 0) << (*it)[1] << " is not one of the cube's colours";
        colours.insert(colour);
        shades.insert(shade);
        ++stickers;
    }
    EXPECT_EQ(stickers, 27) << "three faces of nine stickers";
    EXPECT_EQ(colours.size(), 6u) << "every face colour shows";
    EXPECT_EQ(shades.size(), 3u) << "one shade a face";

    for (int size : kIconSizes) {
        SCOPED_TRACE(size);
        const Picture p = read_png(icon(prefix_, size));
        EXPECT_EQ(p.width, size);
        EXPECT_EQ(p.height, size);
        // Transparent around the cube, opaque in its middle.
        ASSERT_FALSE(p.argb.empty());
        EXPECT_EQ(p.argb[0] >> 24, 0u);
        EXPECT_EQ(p.argb[size_t(size / 2) * size + size / 2] >> 24, 0xffu);
    }
}

// The window icon's table holds the pictures of 16 to 128 pixels as they
// are installed: regenerated with them (scripts/icon), never stale.
TEST_F(Desktop, WindowIconTableMatchesTheInstalledPictures) {
    const size_t count = sizeof(kQuindleIcon) / sizeof(kQuindleIcon[0]);
    size_t at = 0;
    std::vector<int> sizes;
    while (at + 2 <= count) {
        const int width = int(kQuindleIcon[at]), height = int(kQuindleIcon[at + 1]);
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ASSERT_EQ(width, height);
        ASSERT_LE(at + 2 + size_t(width) * height, count);
        const Picture p = read_png(icon(prefix_, width));
        ASSERT_EQ(p.width, width);
        size_t differ = 0;
        for (size_t i = 0; i < p.argb.size(); ++i) differ += p.argb[i] != kQuindleIcon[at + 2 + i];
        EXPECT_EQ(differ, 0u);
        sizes.push_back(width);
        at += 2 + size_t(width) * height;
    }
    EXPECT_EQ(at, count);
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128}));
}

}  // namespace
