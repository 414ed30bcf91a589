// A save into a settings folder that others can write to (a shared, sticky
// $XDG_CONFIG_HOME): a link or a folder that another user planted there is
// refused with one line naming that user, and nothing is written anywhere
// -- not the file the link points at, not the planted folder.  The other
// user is nobody, who plants the trap in a forked child; the saver is root
// (only root can be two users in one test).
#include "settings_file_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kVictimText = "export PATH=/usr/bin\n# the victim's own file\n";

// Every entry under `root`, with its kind, to tell that nothing was added.
std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.push_back(it->path().string() + (it->is_symlink() ? " (link)" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

struct TrapCase {
    const char* name;
    // Run as nobody in the shared folder `shared` with the victim's file
    // `victim` and folder `victim_dir`: plants the trap; 0 when it did.
    std::function<int(const std::string& shared, const std::string& victim, const std::string& victim_dir)> plant;
    // Run as the victim (root) before the save, for traps that need a part
    // of the victim's own; 0 when it did.
    std::function<int(const std::string& shared, const std::string& victim_dir)> prepare;
    const char* says;  // the refusal, before the owner's name
};

class ForeignSettingsFolder : public SettingsFile {
protected:
    void SetUp() override {
        SettingsFile::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "a second user for the trap needs root";
        nobody_ = getpwnam("nobody");
        ASSERT_NE(nobody_, nullptr);
        // The test's folder is private; the other user must reach into it.
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    }
    const passwd* nobody_ = nullptr;
};

TEST_F(ForeignSettingsFolder, ALinkOrFolderOfAnotherUserIsRefusedAndNothingIsWritten) {
    const TrapCase cases[] = {
        {"quindle/ made by the other user, settings a link to the victim's file",
         [](const std::string& shared, const std::string& victim, const std::string&) {
             return mkdir((shared + "/quindle").c_str(), 0755) == 0 &&
                            symlink(victim.c_str(), (shared + "/quindle/settings").c_str()) == 0
                        ? 0
                        : 1;
         },
         nullptr, "will not follow the link"},
        {"the victim's quindle/ holds the other user's link",
         [](const std::string& shared, const std::string& victim, const std::string&) {
             return symlink(victim.c_str(), (shared + "/quindle/settings").c_str()) == 0 ? 0 : 1;
         },
         [](const std::string& shared, const std::string&) {
             // The victim's own folder, open to others as a shared one is.
             return mkdir((shared + "/quindle").c_str(), 01777) == 0 && chmod((shared + "/quindle").c_str(), 01777) == 0
                        ? 0
                        : 1;
         },
         "will not follow the link"},
        {"quindle/ made by the other user, empty",
         [](const std::string& shared, const std::string&, const std::string&) {
             return mkdir((shared + "/quindle").c_str(), 0777) == 0 && chmod((shared + "/quindle").c_str(), 0777) == 0
                        ? 0
                        : 1;
         },
         nullptr, "will not write into the folder"},
        {"quindle a link of the other user's to the victim's folder",
         [](const std::string& shared, const std::string&, const std::string& victim_dir) {
             return symlink(victim_dir.c_str(), (shared + "/quindle").c_str()) == 0 ? 0 : 1;
         },
         nullptr, "will not follow the link"},
        {"the victim's own link into the other user's folder",
         [](const std::string& shared, const std::string&, const std::string&) {
             return mkdir((shared + "/elsewhere").c_str(), 0777) == 0 &&
                            chmod((shared + "/elsewhere").c_str(), 0777) == 0
                        ? 0
                        : 1;
         },
         [](const std::string& shared, const std::string&) {
             return mkdir((shared + "/quindle").c_str(), 0700) == 0 &&
                            symlink("../elsewhere/settings", (shared + "/quindle/settings").c_str()) == 0
                        ? 0
                        : 1;
         },
         "will not write into the folder"},
    };
    int n = 0;
    for (const TrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh shared folder (sticky, open to all, as /tmp) and the
        // victim's own folder and file beside it.
        const std::string root = dir_ + "/case" + std::to_string(n++);
        const std::string shared = root + "/shared", victim_dir = root + "/victim";
        const std::string victim = victim_dir + "/.profile";
        ASSERT_TRUE(fs::create_directories(shared) && fs::create_directories(victim_dir));
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(chmod(victim_dir.c_str(), 0755), 0);
        std::ofstream(victim) << kVictimText;
        ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
        if (c.prepare) {
            ASSERT_EQ(c.prepare(shared, victim_dir), 0);
        }
        const passwd* who = nobody_;
        const ChildRun planted = run_in_child([&] {
            if (setgroups(0, nullptr) != 0 || setgid(who->pw_gid) != 0 || setuid(who->pw_uid) != 0) return 2;
            return c.plant(shared, victim, victim_dir);
        });
        ASSERT_TRUE(WIFEXITED(planted.status) && WEXITSTATUS(planted.status) == 0) << planted.err;
        const std::vector<std::string> before = tree(root);

        BMessage m;
        m.AddInt32("Rots", 7);
        testing::internal::CaptureStderr();
        const bool saved = save_settings(shared + "/quindle/settings", m);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("it belongs to " + std::string(who->pw_name)), std::string::npos) << err;
        EXPECT_NE(err.find("nothing was written"), std::string::npos) << err;
        EXPECT_EQ(read_text(victim), kVictimText);
        EXPECT_EQ(tree(root), before) << "a file was added or removed";
    }
}

// The same shapes owned by the saver or root are followed and written: the
// refusal is about the owner, not the shape.
TEST_F(ForeignSettingsFolder, OwnLinksAndRootsFoldersAreStillFollowed) {
    const std::string shared = dir_ + "/shared", own = dir_ + "/dotfiles";
    ASSERT_TRUE(fs::create_directories(shared + "/quindle") && fs::create_directories(own));
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    fs::create_symlink(own + "/quindle.conf", shared + "/quindle/settings");
    BMessage m;
    m.AddInt32("Rots", 7);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_settings(shared + "/quindle/settings", m));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(read_text(own + "/quindle.conf").find("int32 Rots = 7\n"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(shared + "/quindle/settings"));
}

}  // namespace
