// The speed rule end to end: in a window XScreenSaver hands over (its saver
// window or its settings dialog's preview) the command line alone decides,
// and no --rots means the default of the slider in XScreenSaver's
// description; under every other host and in every other mode --rots beats
// the stored setting.  A probe module reports the "Rots" the host hands it;
// the windows are dressed as each host hands them over.
#include <gtest/gtest.h>

#include "host_windows.h"
#include "session.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(SpeedRule, CommandLineUnderXScreenSaverStoredSettingElsewhere) {
    std::ifstream xml_file(QUINDLE_XML);
    const std::string xml((std::istreambuf_iterator<char>(xml_file)), std::istreambuf_iterator<char>());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xml, m, std::regex("<number\\s+id=\"rots\"[^>]*\\sdefault=\"([0-9]+)\"")));
    const std::string slider_default = m[1];

    Session s(320, 240);
    ASSERT_TRUE(s.ok());
    const fs::path config = fs::temp_directory_path() / ("quindle-speed-" + std::to_string(getpid()));
    fs::create_directories(config / "quindle");
    std::ofstream(config / "quindle" / "settings") << "int32 Rots = 2\n";
    const fs::path no_config = config / "none";

    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string screensaver_window;  // $XSCREENSAVER_WINDOW, "" when unset
        bool stored;                     // the settings file holds Rots = 2
        std::string rots;                // what the module is handed
    };
    std::vector<Case> cases;
    for (Host host : kHosts) {
        const std::string id = std::to_string(make_host_window(s.display(), host, 200, 150));
        const bool x = is_xscreensaver(host);
        const std::string name = host_name(host) + ": ";
        cases.push_back({name + "--root", {"--root"}, id, true, x ? slider_default : "2"});
        cases.push_back({name + "--root --rots 3", {"--root", "--rots", "3"}, id, true, "3"});
        cases.push_back({name + "--root, nothing stored", {"--root"}, id, false, x ? slider_default : "none"});
        // The settings dialog's preview: --root and then --window-id.
        cases.push_back({name + "--root --window-id", {"--root", "--window-id", id}, id, true, x ? slider_default : "2"});
        cases.push_back({name + "--window-id", {"--window-id", id}, "", true, x ? slider_default : "2"});
    }
    const std::string xscreensaver = std::to_string(make_host_window(s.display(), Host::XScreenSaver, 200, 150));
    const std::string plain = std::to_string(make_host_window(s.display(), Host::Plain, 200, 150));
    const Case others[] = {
        {"one dash", {"-root", "-rots", "3"}, xscreensaver, true, "3"},
        {"the value after =", {"--root", "--rots=10"}, xscreensaver, true, "10"},
        {"the bare root window", {"--root"}, "", true, "2"},
        {"the root window, --rots", {"--root", "--rots", "3"}, "", true, "3"},
        {"our own window under XScreenSaver's", {"--window"}, xscreensaver, true, "2"},
        {"our own window, --rots", {"--window", "-rots", "9"}, "", true, "9"},
        {"a given plain window under XScreenSaver's", {"--window-id", plain}, xscreensaver, true, "2"},
        {"our own window, nothing stored", {"--window"}, "", false, "none"},  // the module adds its default
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));

    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--module", QUINDLE_PROBE_MODULE});
        SCOPED_TRACE(c.name + (c.screensaver_window.empty() ? "" : ", $XSCREENSAVER_WINDOW set") +
                     (c.stored ? ", stored 2" : ", nothing stored"));
        Child q(quindle_program(), args,
                {{"DISPLAY", s.display_name()},
                 {"XSCREENSAVER_WINDOW", c.screensaver_window},
                 {"XDG_CONFIG_HOME", (c.stored ? config : no_config).string()}});
        EXPECT_TRUE(wait_until([&] { return q.out().find('\n') != std::string::npos || q.wait(0ms); }, 20s));
        EXPECT_EQ(q.out(), "Rots " + c.rots + "\n") << q.err();
        EXPECT_LE(q.signal_and_wait(SIGTERM, 10s), 10s);
        EXPECT_EQ(q.exited() ? q.status() : -1, 0) << q.err();
    }
    fs::remove_all(config);
}

}  // namespace
