// The panel's settings writer: changes are saved on a thread of their own,
// so that a save waiting for another save's turn in the folder never holds
// up the panel's thread; finish() writes what the module holds last.
#include <gtest/gtest.h>

#include "panel/settings_writer.h"
#include "platform/kits/screensaver.h"
#include "settings_folder.h"
#include "text_file.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A module whose settings are one int32 "Rots" the test sets.
class RotsSaver : public BScreenSaver {
public:
    RotsSaver() : BScreenSaver(nullptr, 0) {}
    status_t SaveState(BMessage* into) const override {
        into->AddInt32("Rots", rots);
        return B_OK;
    }
    int32 rots = 6;
};

// The settings file is "settings" in the test's folder.
class Writer : public SettingsFolder {
protected:
    Writer() : SettingsFolder("settings") {}
};

TEST_F(Writer, NothingIsWrittenUntilTheModuleChanges) {
    RotsSaver saver;
    SettingsWriter writer(&saver, path_);
    writer.sync();
    EXPECT_TRUE(writer.finish());
    EXPECT_FALSE(fs::exists(path_));
}

// Another save holds the folder's turn: the panel's thread hands the
// change over and goes on at once; the file is written once the turn comes
// (here: once the other save gives it up) or finish() is called.
TEST_F(Writer, ASaveWaitingForItsTurnDoesNotHoldUpThePanel) {
    RotsSaver saver;
    SettingsWriter writer(&saver, path_);
    const int folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    saver.rots = 9;
    writer.sync();
    // The save waits for the turn (up to a second) on the writer's thread;
    // a sync that saved itself would have returned only after writing.
    EXPECT_FALSE(fs::exists(path_)) << "the panel's thread waited for the save";
    saver.rots = 10;
    writer.sync();
    flock(folder, LOCK_UN);
    close(folder);
    EXPECT_TRUE(writer.finish());
    EXPECT_NE(read_text(path_).find("int32 Rots = 10\n"), std::string::npos) << read_text(path_);
}

// A save that failed is tried again at the end, and finish() tells how the
// last one went.
TEST_F(Writer, FinishReportsTheLastSave) {
    RotsSaver saver;
    {
        SettingsWriter writer(&saver, dir_ + "/file/settings");
        std::ofstream(dir_ + "/file") << "a file where the folder should be";
        saver.rots = 3;
        testing::internal::CaptureStderr();
        writer.sync();
        EXPECT_FALSE(writer.finish());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot save the settings"), std::string::npos);
    }
    SettingsWriter writer(&saver, path_);
    saver.rots = 4;
    writer.sync();
    EXPECT_TRUE(writer.finish());
    EXPECT_NE(read_text(path_).find("int32 Rots = 4\n"), std::string::npos);
}

}  // namespace
