// The settings file: typed round trips, atomic writes that survive an
// interrupted writer, malformed and unreadable files left alone, clamping of
// a hand-edited "Rots", and failures to write reported without a crash.
#include "host/settings.h"
#include "platform/message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed afterwards.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/quindle-settings-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The quindle folder is only named here, not made. A test that saves first therefore also
        // needs save_settings to create it.
        path_ = dir_ + "/quindle/settings";
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failed cleanup through ec instead of throwing
        // out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Writes `text` as the settings file, making its folder.
    void write_file(const std::string& text) {
        fs::create_directories(fs::path(path_).parent_path());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test loads it. Writing a std::string goes by length, so an embedded
        // NUL reaches the file.
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string read_back() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        // A missing file also comes back as an empty string, so comparing with non-empty text
        // checks that the file still exists as well.
        s << in.rdbuf();
        return s.str();
    }
    // Loads the file with standard error captured into *err.
    bool load(BMessage* out, std::string* err) {
        // Nothing between starting and ending the capture may leave the function, so the result is
        // held in ok and returned afterwards.
        testing::internal::CaptureStderr();
        bool ok = load_settings(path_, out);
        *err = testing::internal::GetCapturedStderr();
        return ok;
    }
    // Names of the files in the settings folder.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        // Directory order is unspecified. Callers compare with a one-element list, where order
        // cannot matter.
        for (const auto& e : fs::directory_iterator(fs::path(path_).parent_path()))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string dir_, path_;
};

// A message with every field type the format keeps, with awkward values
// and names.
BMessage every_type() {
    BMessage m;
    m.AddInt32("Rots", 7);
    // Adding to the same name three times makes one field with three values, so the file has to
    // keep repeats and their order.
    m.AddInt32("many", INT32_MIN);
    m.AddInt32("many", -1);
    m.AddInt32("many", INT32_MAX);
    m.AddInt64("big", INT64_MIN);
    m.AddInt64("big2", INT64_MAX);
    m.AddBool("yes", true);
    m.AddBool("no", false);
    m.AddFloat("third", 1.0f / 3.0f);
    // This is the smallest positive subnormal float; text with too few digits or a flush to zero
    // would lose it.
    m.AddFloat("tiny", 1.4e-45f);
    m.AddFloat("neg zero", -0.0f);
    m.AddFloat("huge", INFINITY);
    m.AddString("text", "quote \" backslash \\ newline \n tab \t bell \a = # end");
    m.AddString("empty", "");
    // The literal is split because a hex escape takes every hex digit that follows: the final e
    // would otherwise become part of \x9F.
    m.AddString("utf8", "Gr\xC3\xBC\xC3\x9F" "e");
    // The name holds a space, an equals sign, quotes and a hash, which all mean something in the
    // file format, so the writer must quote and escape names as well as values.
    m.AddString("name = with \"odd\" chars#", "v");
    return m;
}

TEST_F(SettingsFile, RoundTripKeepsEveryTypeAndValue) {
    BMessage saved = every_type();
    ASSERT_TRUE(save_settings(path_, saved));
    BMessage loaded;
    std::string err;
    ASSERT_TRUE(load(&loaded, &err));
    EXPECT_EQ(err, "");
    EXPECT_TRUE(loaded == saved);

    int32 v = 0;
    // Index 2 is the third value added, so finding INT32_MAX there shows that the repeats came
    // back in order.
    ASSERT_EQ(loaded.FindInt32("many", 2, &v), B_OK);
    EXPECT_EQ(v, INT32_MAX);
    // Starting from 1, whose sign bit is clear, means the signbit check passes only if the loaded
    // value set it. A plain comparison would not do, since -0.0f equals 0.0f.
    float f = 1;
    ASSERT_EQ(loaded.FindFloat("neg zero", &f), B_OK);
    EXPECT_TRUE(std::signbit(f));
    const char* s = nullptr;
    ASSERT_EQ(loaded.FindString("text", &s), B_OK);
    EXPECT_STREQ(s, "quote \" backslash \\ newline \n tab \t bell \a = # end");
    // Field order and types survive too.
    for (int32 i = 0; i < saved.CountNames(); ++i) {
        const char *a, *b;
        type_code ta, tb;
        int32 ca, cb;
        ASSERT_EQ(saved.GetInfo(i, &a, &ta, &ca), B_OK);
        ASSERT_EQ(loaded.GetInfo(i, &b, &tb, &cb), B_OK);
        EXPECT_STREQ(a, b);
        EXPECT_EQ(ta, tb) << a;
        EXPECT_EQ(ca, cb) << a;
    }
}

// Clamping is for an int32 "Rots" alone. The int64 value 0 would be out of range as an int32, yet
// it must load as it is, not be found by FindInt32, and be written back as an int64.
TEST_F(SettingsFile, RotsOfAnotherTypeStaysThatType) {
    struct Case {
        const char* line;
        type_code type;
    };
    const Case cases[] = {
        {"string Rots = \"7\"\n", B_STRING_TYPE},
        {"float Rots = 6.5\n",    B_FLOAT_TYPE},
        {"int64 Rots = 0\n",      B_INT64_TYPE},
        {"bool Rots = true\n",    B_BOOL_TYPE},
    };
    for (const Case& c : cases) {
        write_file(c.line);
        BMessage loaded;
        std::string err;
        ASSERT_TRUE(load(&loaded, &err)) << c.line << err;
        int32 rots;
        EXPECT_NE(loaded.FindInt32("Rots", &rots), B_OK) << c.line;
        ASSERT_TRUE(save_settings(path_, loaded));
        BMessage again;
        ASSERT_TRUE(load(&again, &err));
        const char* name;
        type_code type = 0;
        int32 count;
        // Each case stores a single field, so index 0 is "Rots".
        ASSERT_EQ(again.GetInfo(0, &name, &type, &count), B_OK);
        EXPECT_EQ(type, c.type) << c.line;
    }
}

TEST_F(SettingsFile, MissingFileGivesEmptyMessage) {
    BMessage loaded;
    // The stale field shows that loading empties the message it is given rather than adding to it.
    // A missing file counts as success and prints nothing, unlike one that exists but cannot be
    // read.
    loaded.AddInt32("stale", 1);
    std::string err;
    EXPECT_TRUE(load(&loaded, &err));
    EXPECT_TRUE(loaded.IsEmpty());
    EXPECT_EQ(err, "");
}

TEST_F(SettingsFile, HandWrittenFileWithCommentsAndBlanks) {
    // One text covers leading and repeated spaces, an equals sign with no space around it, a
    // trailing comment, a CRLF line end and a quoted name.
    write_file("# speed\n\n   int32   Rots=3   # slow\r\nstring \"my name\" = \"x\"\n");
    BMessage loaded;
    std::string err;
    ASSERT_TRUE(load(&loaded, &err)) << err;
    int32 rots = 0;
    EXPECT_EQ(loaded.FindInt32("Rots", &rots), B_OK);
    EXPECT_EQ(rots, 3);
    const char* s = nullptr;
    EXPECT_EQ(loaded.FindString("my name", &s), B_OK);
}

TEST_F(SettingsFile, MalformedFileIsLeftUntouchedAndGivesDefaults) {
    struct Case {
        // A std::string and not a char pointer, because the last case has a NUL inside. Its length
        // of 17 is 15 bytes for the first line with its newline, then the NUL and a newline.
        std::string text;
        int bad_line;
    };
    const Case cases[] = {
        {"int32 Rots = 6\nint32 Rots = seven\n",          2},
        {"Rots = 6\n",                                   1},
        {"int32 Rots 6\n",                               1},
        {"int32 Rots = 99999999999\n",                   1},
        {"int32 Rots = 6 7\n",                           1},
        {"int16 Rots = 6\n",                             1},
        {"bool b = yes\n",                               1},
        {"float f = 1,5\n",                              1},
        {"string s = \"unterminated\n",                  1},
        {"string s = \"bad \\q escape\"\n",              1},
        {"# ok\nint32 Rots = 6\nstring Rots = \"6\"\n",  3},
        {"int32 = 6\n",                                  1},
        {std::string("int32 Rots = 6\n\0\n", 17),         2},
    };
    for (const Case& c : cases) {
        const std::string& text = c.text;
        write_file(text);
        BMessage loaded;
        loaded.AddInt32("stale", 1);
        std::string err;
        EXPECT_FALSE(load(&loaded, &err)) << text;
        EXPECT_TRUE(loaded.IsEmpty()) << text;
        EXPECT_EQ(read_back(), text) << "the bad file must stay as it was";
        EXPECT_NE(err.find(path_ + ":" + std::to_string(c.bad_line) + ":"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(SettingsFile, UnreadableFileIsReportedAndGivesDefaults) {
    // Unlike removed permissions, a folder at this path stops root from reading it as a file too.
    fs::create_directories(path_);  // a folder where the file should be
    BMessage loaded;
    std::string err;
    EXPECT_FALSE(load(&loaded, &err));
    EXPECT_TRUE(loaded.IsEmpty());
    EXPECT_NE(err.find(path_), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(path_));
}

// A value that fits an int32 but lies outside 1 to 10 is repaired, not rejected: "11" loads as 10,
// load still returns true, and one report names the line and the stored text. A number too big for
// int32 is a malformed file instead.
TEST_F(SettingsFile, StoredRotsIsClampedIntoRange) {
    struct Case {
        const char* stored;
        int32 read;
        bool reported;
    };
    const Case cases[] = {
        {"0",           1,  true},
        {"-5",          1,  true},
        {"-2147483648", 1,  true},
        {"11",          10, true},
        {"2147483647",  10, true},
        {"1",           1,  false},
        {"6",           6,  false},
        {"10",          10, false},
    };
    for (const Case& c : cases) {
        std::string text = std::string("# hand edited\nint32 Rots = ") + c.stored + "\n";
        write_file(text);
        BMessage loaded;
        std::string err;
        ASSERT_TRUE(load(&loaded, &err)) << c.stored;
        int32 rots = 0;
        ASSERT_EQ(loaded.FindInt32("Rots", &rots), B_OK);
        EXPECT_EQ(rots, c.read) << c.stored;
        EXPECT_EQ(!err.empty(), c.reported) << c.stored << ": " << err;
        if (c.reported) {
            EXPECT_NE(err.find(path_ + ":2"), std::string::npos) << err;
            EXPECT_NE(err.find(c.stored), std::string::npos) << err;
        }
        EXPECT_EQ(read_back(), text) << "reading never rewrites the file";
    }
}

TEST_F(SettingsFile, SaveMakesMissingFoldersAndReplacesTheOldFile) {
    // The new path stays under dir_, so TearDown still removes it.
    path_ = dir_ + "/a/b/quindle/settings";
    BMessage first;
    first.AddInt32("Rots", 2);
    ASSERT_TRUE(save_settings(path_, first));
    BMessage second;
    second.AddInt32("Rots", 9);
    ASSERT_TRUE(save_settings(path_, second));
    BMessage loaded;
    std::string err;
    ASSERT_TRUE(load(&loaded, &err));
    EXPECT_TRUE(loaded == second);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings"}) << "no temporary file is left behind";
}

// Runs save_settings in a child whose file size limit is `limit` bytes, so
// that its write stops part-way, as on a full disk; `die` keeps SIGXFSZ's
// default action, which kills the writer in the middle of its write.
int save_in_limited_child(const std::string& path, const BMessage& msg, rlim_t limit, bool die) {
    // The size limit and signal setting belong to a process, so they are applied in a child and
    // the test process keeps its own.
    pid_t pid = fork();
    if (pid == 0) {
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        // With the signal ignored, a write past the limit fails with an error that save_settings
        // can see and report.
        signal(SIGXFSZ, die ? SIG_DFL : SIG_IGN);
        // _exit skips exit handlers and stdio flushing, so the child does not print the parent's
        // buffered output a second time.
        _exit(save_settings(path, msg) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the raw wait status; callers need WIFEXITED or WIFSIGNALED before reading a code
    // from it.
    return status;
}

TEST_F(SettingsFile, InterruptedWriteLeavesTheOldFileWhole) {
    BMessage old_settings;
    old_settings.AddInt32("Rots", 4);
    ASSERT_TRUE(save_settings(path_, old_settings));
    const std::string old_text = read_back();

    BMessage big;
    big.AddInt32("Rots", 10);
    // 65536 bytes of padding cannot fit under the 4096-byte limit used below, so the write is
    // certain to be cut short.
    big.AddString("padding", std::string(64 * 1024, 'x').c_str());

    // The writer fails part-way and knows it.
    int status = save_in_limited_child(path_, big, 4096, false);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a short write must not be reported as saved";
    EXPECT_EQ(read_back(), old_text);
    // A writer that survives its failure has to remove its temporary file.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings"});

    // The writer dies part-way.
    status = save_in_limited_child(path_, big, 4096, true);
    // A killed writer cannot clean up, so from here the settings file is checked but not the
    // folder's other entries.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_back(), old_text);
    BMessage loaded;
    std::string err;
    ASSERT_TRUE(load(&loaded, &err)) << err;
    EXPECT_TRUE(loaded == old_settings);
}

TEST_F(SettingsFile, UnwritableFolderGivesOneClearLineAndFalse) {
    // The folder cannot be made: a plain file stands where it should go.
    std::ofstream(dir_ + "/quindle") << "not a folder";
    BMessage m;
    m.AddInt32("Rots", 3);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_settings(path_, m));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path_), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(SettingsFile, FolderWithoutWritePermissionGivesFalse) {
    // As an unprivileged user (root writes anywhere) in a folder it may
    // not write to; the old file stays.
    write_file("int32 Rots = 5\n");
    fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                                       fs::perms::group_exec | fs::perms::others_read |
                                                       fs::perms::others_exec);
    // A non-root user who owns this folder can write to it, and the test is skipped. Under root
    // the child below gives up its rights and makes the attempt.
    if (geteuid() != 0 && access(fs::path(path_).parent_path().c_str(), W_OK) == 0)
        GTEST_SKIP() << "cannot make a folder this user may not write to";
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        // The child's standard error goes into the pipe, so the parent can check the message.
        dup2(pipefd[1], 2);
        // The group has to change first, because after setuid the process may no longer change it.
        // Exit code 3 keeps a failed switch apart from a failed save, which gives 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        BMessage m;
        m.AddInt32("Rots", 8);
        _exit(save_settings(path_, m) ? 0 : 1);
    }
    // While the parent holds a write end open, the read loop below would never see end of file.
    close(pipefd[1]);
    std::string err;
    char buf[512];
    // The pipe is drained before waitpid, so a child with much to print cannot block on a full
    // pipe while the parent waits for it.
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(err.find(path_), std::string::npos) << err;
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    EXPECT_EQ(read_back(), "int32 Rots = 5\n");
}

TEST(SettingsPath, FollowsXdgConfigHome) {
    struct Case {
        const char* xdg;  // null: unset
        const char* expected;
    };
    const Case cases[] = {
        {"/cfg",    "/cfg/quindle/settings"},
        {nullptr,   "/home/tester/.config/quindle/settings"},
        {"",        "/home/tester/.config/quindle/settings"},
        {"rel/dir", "/home/tester/.config/quindle/settings"},
    };
    // The values are copied because later setenv calls may change or invalidate what getenv
    // returned.
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    const char* saved_xdg_p = getenv("XDG_CONFIG_HOME");
    std::string saved_xdg = saved_xdg_p ? saved_xdg_p : "";
    setenv("HOME", "/home/tester", 1);
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // EXPECT lets the test go on after a mismatch, so the environment is still restored below.
        EXPECT_EQ(settings_path(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    setenv("HOME", saved_home.c_str(), 1);
    // The old pointer is tested for null but not read, which tells a variable that was unset from
    // one that was empty.
    if (saved_xdg_p)
        setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
