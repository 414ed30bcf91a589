// The host's idle settings file and the autostart entry's text, in
// process: what is read from each kind of file, what a save writes, and
// how the entry names the program.
#include <gtest/gtest.h>

#include "settings/autostart.h"
#include "settings/idle_settings.h"
#include "settings_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The idle settings file is quindle/idle in the test's folder, whose
// quindle/ is made.
class IdleSettingsFile : public SettingsFolder {
protected:
    IdleSettingsFile() : SettingsFolder("quindle/idle") {}
    void SetUp() override {
        SettingsFolder::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // next line would go on with a folder that may not have been set up.
        if (HasFatalFailure()) return;
        fs::create_directories(dir_ + "/quindle");
    }
    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before the code under test opens it.
    void write(const std::string& text) { std::ofstream(path_) << text; }
    // A file that cannot be opened reads as "", so the searches in it then fail and no exception
    // is thrown.
    std::string read() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(IdleSettingsFile, TheFileSitsBesideTheModulesSettings) {
    EXPECT_EQ(idle_settings_path("/home/u/.config/quindle/settings"), "/home/u/.config/quindle/idle");
}

// What each stored text gives, and whether it is said on standard error.
TEST_F(IdleSettingsFile, EachStoredTextGivesItsValues) {
    struct Case {
        const char* text;  // null: no file
        bool start;
        int minutes;
        bool said;
    };
    // No file and an empty one give the defaults, off and 4 minutes, without a word. Minutes run
    // from 1 to 60, both ends accepted silently; a number outside is moved to the nearer end and
    // reported, so -5 gives 1 and 61 gives 60. A value of the wrong type is not converted: the
    // string "7" leaves the minutes at 4.
    const Case cases[] = {
        {nullptr, false, 4, false},
        {"", false, 4, false},
        {"bool StartWhenIdle = true\nint32 IdleMinutes = 12\n", true, 12, false},
        {"int32 IdleMinutes = 1\n", false, 1, false},
        {"int32 IdleMinutes = 60\n", false, 60, false},
        {"int32 IdleMinutes = 0\n", false, 1, true},
        {"int32 IdleMinutes = 61\n", false, 60, true},
        {"int32 IdleMinutes = -5\n", false, 1, true},
        {"string IdleMinutes = \"7\"\n", false, 4, true},
        {"int32 StartWhenIdle = 1\n", false, 4, true},
        {"not a settings line\n", false, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        // Each case starts without the last one's file, so a null text means no file wherever it
        // stands in the table.
        std::error_code ec;
        fs::remove(path_, ec);
        if (c.text) write(c.text);
        // The capture spans the load alone, so err holds only what loading says.
        testing::internal::CaptureStderr();
        const IdleSettings s = load_idle_settings(path_);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.start_when_idle, c.start);
        EXPECT_EQ(s.minutes, c.minutes);
        EXPECT_EQ(!err.empty(), c.said) << err;
        if (c.said) {
            EXPECT_NE(err.find(path_), std::string::npos) << err;
        }
    }
}

TEST_F(IdleSettingsFile, ASaveWritesBothValuesAndKeepsOtherLines) {
    // The file holds one of the two settings, so the save meets a value to change, 9 to 15, and
    // one it has to add.
    write("# mine\nstring Other = \"kept\"\nint32 IdleMinutes = 9\n");
    ASSERT_TRUE(save_idle_settings(path_, IdleSettings{true, 15}));
    const std::string text = read();
    EXPECT_NE(text.find("# mine\n"), std::string::npos) << text;
    EXPECT_NE(text.find("string Other = \"kept\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("int32 IdleMinutes = 15\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bool StartWhenIdle = true\n"), std::string::npos) << text;
    // The searches above show only that the new lines are there; loading again shows that they are
    // the ones that count.
    const IdleSettings back = load_idle_settings(path_);
    EXPECT_TRUE(back.start_when_idle);
    EXPECT_EQ(back.minutes, 15);
}

// The entry runs the program by its absolute path; a path with spaces or
// the characters Exec reserves is quoted and escaped.
TEST(AutostartEntry, ExecNamesTheProgramWithIdle) {
    struct Case {
        const char* program;
        const char* exec;
    };
    // The escaped cases pass through two layers. The file holds a\\$b, with two backslashes:
    // reading the entry's string value makes that a\$b, and undoing the Exec quoting then gives
    // a$b.
    const Case cases[] = {
        {"/usr/bin/quindle", "Exec=/usr/bin/quindle --idle\n"},
        {"/opt/my apps/quindle", "Exec=\"/opt/my apps/quindle\" --idle\n"},
        {"/opt/a$b/quindle", "Exec=\"/opt/a\\\\$b/quindle\" --idle\n"},
        {"/opt/a\"b/quindle", "Exec=\"/opt/a\\\\\"b/quindle\" --idle\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string text = autostart_entry_text(c.program);
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
        // The newline put in front ties Exec= to the start of a line, and the one ending c.exec
        // lets nothing follow --idle.
        EXPECT_NE(text.find(std::string("\n") + c.exec), std::string::npos) << text;
        EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    }
}

TEST(AutostartEntry, LivesInTheConfigHomesAutostartFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // A copy, since setenv may invalidate the pointer getenv returned. The pointer itself is later
    // only tested for null, which tells an unset variable from an empty one.
    const std::string before = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/tmp/some-config", 1);
    EXPECT_EQ(autostart_entry_path(), "/tmp/some-config/autostart/quindle-idle.desktop");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ~/.config
    const char* home = std::getenv("HOME");
    EXPECT_EQ(autostart_entry_path(), std::string(home ? home : "") + "/.config/autostart/quindle-idle.desktop");
    // The checks above are EXPECTs, so a failure still reaches this restore and later tests in the
    // process see the environment they started with.
    if (saved) setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
