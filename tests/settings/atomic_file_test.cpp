// The settings file's atomic replacement: writers killed at random points
// of their saves leave the old or the new file, never a part of one, and
// the next save removes the temporary files they left -- only those, and
// never one of a save that is still running.
#include "settings/atomic_file.h"
#include "settings/settings.h"
#include "platform/kits/message.h"
#include "settings_file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(TemporaryFiles, AreNamedAfterTheirTargetWithSixLettersOrDigits) {
    struct Case {
        const char* entry;
        bool ours;
    };
    const Case cases[] = {
        {".settings.AbC123", true},   {".settings.XXXXXX", true},   {".settings.000000", true},
        {".settings.AbC12", false},   {".settings.AbC1234", false}, {".settings.AbC12-", false},
        {".settings.AbC 12", false},  {"settings.AbC123", false},   {".settingsxAbC123", false},
        {".other.AbC123", false},     {"..settings.AbC123", false}, {".settings", false},
        {".settings.", false},        {"settings", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_temporary_name("settings", c.entry), c.ours) << c.entry;
}

// The settings file's folder, with files put in it and its entries.
class AtomicFile : public SettingsFile {
protected:
    std::string folder() const { return fs::path(path_).parent_path().string(); }
    void make_file(const std::string& name) const { std::ofstream(folder() + "/" + name) << "partial"; }
    std::set<std::string> entries() const {
        const std::vector<std::string> names = folder_entries();
        return {names.begin(), names.end()};
    }
    static BMessage rots(int32 value) {
        BMessage m;
        m.AddInt32("Rots", value);
        return m;
    }
};

TEST_F(AtomicFile, ASaveRemovesItsOwnLeftoversAndNothingElse) {
    ASSERT_TRUE(save_settings(path_, rots(3)));
    const std::set<std::string> stale = {".settings.AbC123", ".settings.XXXXXX", ".settings.000000"};
    std::set<std::string> kept = {"settings", ".settings.AbC12", ".settings.AbC1234", ".settings.AbC12-",
                                  ".other.AbC123", "settings.AbC123", ".settingsxAbC123"};
    for (const std::string& name : stale) make_file(name);
    for (const std::string& name : kept)
        if (name != "settings") make_file(name);
    // Things of the right name that no save of ours makes.
    fs::create_directory(folder() + "/.settings.folder");
    make_file("linked");
    fs::create_symlink(folder() + "/linked", folder() + "/.settings.link00");
    ASSERT_EQ(mkfifo((folder() + "/.settings.fifo00").c_str(), 0600), 0);
    kept.insert({".settings.folder", "linked", ".settings.link00", ".settings.fifo00"});
    if (geteuid() == 0) {
        // Another user's file (the settings file is this user's).
        make_file(".settings.other0");
        ASSERT_EQ(chown((folder() + "/.settings.other0").c_str(), 65534, 65534), 0);
        kept.insert(".settings.other0");
    }

    ASSERT_TRUE(save_settings(path_, rots(4)));
    EXPECT_EQ(entries(), kept);
    EXPECT_NE(read_back().find("int32 Rots = 4\n"), std::string::npos);
}

TEST_F(AtomicFile, ASaveLeavesTheTemporaryFileOfASaveStillRunning) {
    ASSERT_TRUE(save_settings(path_, rots(3)));
    // Another save into the folder is under way: it holds the folder's
    // turn and has its temporary file.
    const int other = open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    make_file(".settings.Run123");
    // This save waits for its turn, then goes on without it.
    ASSERT_TRUE(save_settings(path_, rots(5)));
    EXPECT_EQ(entries(), (std::set<std::string>{"settings", ".settings.Run123"}));
    EXPECT_NE(read_back().find("int32 Rots = 5\n"), std::string::npos);

    // The other save was killed: the next save clears what it left.
    close(other);
    ASSERT_TRUE(save_settings(path_, rots(6)));
    EXPECT_EQ(entries(), (std::set<std::string>{"settings"}));
}

TEST_F(AtomicFile, WritersKilledAtRandomPointsLeaveAWholeFileAndTheNextSaveClearsUp) {
    // Two settings a writer saves in turn, large enough that a save takes
    // a while; the texts each save leaves.
    BMessage a = rots(2), b = rots(9);
    a.AddString("padding", std::string(256 * 1024, 'a').c_str());
    b.AddString("padding", std::string(256 * 1024, 'b').c_str());
    ASSERT_TRUE(save_settings(path_, a));
    const std::string a_text = read_back();
    ASSERT_TRUE(save_settings(path_, b));
    const std::string b_text = read_back();
    ASSERT_TRUE(save_settings(path_, a));
    ASSERT_EQ(read_back(), a_text);

    constexpr int kKills = 100;
    int left_behind = 0;
    std::minstd_rand random(2024);  // the same sequence every run
    for (int run = 0; run < kKills; ++run) {
        SCOPED_TRACE("kill " + std::to_string(run));
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (bool first = true;; first = !first) save_settings(path_, first ? b : a);
        }
        // Somewhere in the first few saves.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string now = read_back();
        EXPECT_TRUE(now == a_text || now == b_text) << "a partial file of " << now.size() << " bytes";
        const std::set<std::string> names = entries();
        left_behind += names.size() > 1;
        for (const std::string& name : names) EXPECT_TRUE(name == "settings" || is_temporary_name("settings", name));

        // The next save leaves nothing but the file.
        ASSERT_TRUE(save_settings(path_, a));
        EXPECT_EQ(entries(), (std::set<std::string>{"settings"}));
        EXPECT_EQ(read_back(), a_text);
    }
    std::printf("%d of %d kills left a temporary file, each removed by the next save\n", left_behind, kKills);
}

}  // namespace
