// The setting as the show hands it to the module, on a private X server: a
// probe module reports the "Rots" it is built with.  A stored Rots of
// another type reaches it as absent (so the module uses its default), with
// one line naming the file, the line and the type; of several values the
// first reaches it, said in one line; the file stays as it is.
#include <gtest/gtest.h>

#include "session.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(ShowSettings, ARotsOfAnotherTypeReachesTheModuleAsAbsent) {
    struct Case {
        std::string text;
        const char* handed;  // what the probe reports
        const char* says;    // part of the one line on standard error, or null for none
    };
    const Case cases[] = {
        {"# hand edited\nstring Rots = \"7\"\n", "Rots none", ":2: Rots is a string, not an int32; using the default 6"},
        {"float Rots = 6.5\n", "Rots none", ":1: Rots is a float, not an int32"},
        {"int64 Rots = 3\n", "Rots none", ":1: Rots is an int64, not an int32"},
        {"bool Rots = true\n", "Rots none", ":1: Rots is a bool, not an int32"},
        {"int32 Rots = 3\n\nint32 Rots = 4", "Rots 3", ":3: Rots is given 2 times; the first, 3 (line 1), is used"},
        {"int32 Rots = 4\n", "Rots 4", nullptr},
    };
    Session s(320, 240);
    ASSERT_TRUE(s.ok());
    const fs::path config = fs::temp_directory_path() / ("quindle-show-settings-" + std::to_string(getpid()));
    const fs::path file = config / "quindle" / "settings";
    fs::create_directories(file.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        auto q = s.run({"--window", "--module", QUINDLE_PROBE_MODULE}, {{"XDG_CONFIG_HOME", config.string()}});
        EXPECT_TRUE(wait_until([&] { return q->out().find('\n') != std::string::npos || q->wait(0ms); }, 20s));
        EXPECT_EQ(q->out(), std::string(c.handed) + "\n") << q->err();
        EXPECT_LE(q->signal_and_wait(SIGTERM, 10s), kSignalBound);
        EXPECT_EQ(q->exited() ? q->status() : -1, 0) << q->err();
        const std::string err = q->err();
        if (c.says) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find(file.string() + c.says), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        std::ifstream in(file, std::ios::binary);
        std::stringstream now;
        now << in.rdbuf();
        EXPECT_EQ(now.str(), c.text) << "the show never writes the file";
    }
    fs::remove_all(config);
}

}  // namespace
