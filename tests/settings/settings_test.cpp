// The settings file: typed round trips, atomic writes that survive an
// interrupted writer, saves that keep what the user wrote (comments, unknown
// fields, mode, owner, links), malformed, unreadable and special files left
// alone without blocking, clamping of a hand-edited "Rots", files as large as
// the cap, and failures to write reported without a crash.
#include "settings/settings.h"
#include "settings_file_fixture.h"
#include "process.h"
#include "settings_files.h"
#include "platform/kits/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A message with every field type the format keeps, with awkward values
// and names.
BMessage every_type() {
    // The values sit at the edges of each type, and some names and strings hold characters the
    // text format itself uses, so a writer that forgets to quote or escape changes the message on
    // its way through the file.
    BMessage m;
    m.AddInt32("Rots", 7);
    // Three values under one name form an array, whose order and count must survive as well. The
    // two ends of int32 catch a parser that overflows while it builds up the digits or applies the
    // minus sign.
    m.AddInt32("many", INT32_MIN);
    m.AddInt32("many", -1);
    m.AddInt32("many", INT32_MAX);
    m.AddInt64("big", INT64_MIN);
    m.AddInt64("big2", INT64_MAX);
    m.AddBool("yes", true);
    m.AddBool("no", false);
    // One third has no exact decimal form, so the text needs enough digits (nine significant ones
    // are enough for a float) to read back as the same bits. The next value is the smallest
    // subnormal float, which a careless parser turns into 0.
    m.AddFloat("third", 1.0f / 3.0f);
    m.AddFloat("tiny", 1.4e-45f);
    m.AddFloat("neg zero", -0.0f);
    m.AddFloat("huge", INFINITY);
    m.AddString("text", "quote \" backslash \\ newline \n tab \t bell \a = # end");
    m.AddString("empty", "");
    // The literal is split before the "e" because a hex escape takes in all the hex digits that
    // follow it: "\x9Fe" would be read as one escape, too large for a char.
    m.AddString("utf8", "Gr\xC3\xBC\xC3\x9F" "e");
    // This name holds a blank, an equals sign, quotes and a hash, each of which would end or split
    // an unquoted name when the line is read back.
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

    // Index 2 is the third value, so finding INT32_MAX there shows that the values of an array
    // field come back in the order they were added.
    int32 v = 0;
    ASSERT_EQ(loaded.FindInt32("many", 2, &v), B_OK);
    EXPECT_EQ(v, INT32_MAX);
    // Starts positive, so that the sign found below can only come from the file. The sign is
    // tested by itself because -0.0f == 0.0f is true, and a comparison by value would miss its
    // loss.
    float f = 1;
    ASSERT_EQ(loaded.FindFloat("neg zero", &f), B_OK);
    EXPECT_TRUE(std::signbit(f));
    const char* s = nullptr;
    ASSERT_EQ(loaded.FindString("text", &s), B_OK);
    EXPECT_STREQ(s, "quote \" backslash \\ newline \n tab \t bell \a = # end");
    // Field order and types survive too.
    for (int32 i = 0; i < saved.CountNames(); ++i) {
        // Both messages are asked for the field at the same position, so a loader that sorted or
        // regrouped the names would fail here even if a lookup by name still worked.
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

// The plain loader keeps a "Rots" that is not an int32 under the type the line gives it, and a
// save of that message must not convert it. Dropping such a field is the work of
// load_module_settings, tested further down.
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
        // A lookup by type fails although the name is there: "7" as a string is not turned into
        // the number 7.
        EXPECT_NE(loaded.FindInt32("Rots", &rots), B_OK) << c.line;
        ASSERT_TRUE(save_settings(path_, loaded));
        BMessage again;
        ASSERT_TRUE(load(&again, &err));
        const char* name;
        type_code type = 0;
        int32 count;
        // Each case writes a single field, so index 0 is "Rots". GetInfo gives the stored type
        // without asking for a particular one.
        ASSERT_EQ(again.GetInfo(0, &name, &type, &count), B_OK);
        EXPECT_EQ(type, c.type) << c.line;
    }
}

TEST_F(SettingsFile, MissingFileGivesEmptyMessage) {
    BMessage loaded;
    // A field left over from before must be gone after the load, which shows that loading replaces
    // what the message holds and does not merge into it.
    loaded.AddInt32("stale", 1);
    std::string err;
    // A missing file counts as success with no message, unlike a malformed or unreadable one: it
    // is what a user who has saved nothing yet has.
    EXPECT_TRUE(load(&loaded, &err));
    EXPECT_TRUE(loaded.IsEmpty());
    EXPECT_EQ(err, "");
}

TEST_F(SettingsFile, HandWrittenFileWithCommentsAndBlanks) {
    // One text covers several liberties of a hand-written file: a comment and a blank line,
    // indentation, no blanks around the equals sign, a comment after a value, a CRLF line end and
    // a quoted name. The carriage return must not become part of the value or make the line
    // malformed.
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
        // One newline means one line of output, so a bad file gives a single message and not one
        // for each thing found wrong in it.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(SettingsFile, UnreadableFileIsReportedAndGivesDefaults) {
    // A folder can be made by any user and cannot be read as a file even by root, so this failure
    // does not depend on who runs the tests, as one made with file permissions would.
    fs::create_directories(path_);  // a folder where the file should be
    BMessage loaded;
    std::string err;
    EXPECT_FALSE(load(&loaded, &err));
    EXPECT_TRUE(loaded.IsEmpty());
    EXPECT_NE(err.find(path_), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(SettingsFile, StoredRotsIsClampedIntoRange) {
    struct Case {
        const char* stored;
        int32 read;
        bool reported;
    };
    // Values outside 1 to 10 go to the nearer end: 0 and -5 become 1, 11 becomes 10. The ends
    // themselves, 1 and 10, are valid and must give no message, which catches a comparison that is
    // off by one.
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
            // The message has to quote the number as it stands in the file, such as 11, and not
            // just the clamped 10, so that the user can find what to correct.
            EXPECT_NE(err.find(c.stored), std::string::npos) << err;
        }
        EXPECT_EQ(read_back(), text) << "reading never rewrites the file";
    }
}

TEST_F(SettingsFile, SaveMakesMissingFoldersAndReplacesTheOldFile) {
    // None of the folders a, b and quindle exists yet, so the first save has to make the whole
    // chain. The second save then finds both the folders and an old file in place.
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
    // The limit and the signal setting belong to a process and the lowered hard limit may not be
    // raised again without privilege, so they are set in a child and the test's own later writes
    // are not affected.
    pid_t pid = fork();
    if (pid == 0) {
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        // With the signal ignored, a write beyond the limit fails with an error that save_settings
        // can see and report. With the default action the process is killed at that write and gets
        // no chance to clean up.
        signal(SIGXFSZ, die ? SIG_DFL : SIG_IGN);
        // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
        // parent, which would otherwise print the test program's pending output twice.
        _exit(save_settings(path, msg) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the raw status from waitpid, not an exit code: callers must use WIFEXITED or
    // WIFSIGNALED first to tell a failed save from a killed writer.
    return status;
}

TEST_F(SettingsFile, InterruptedWriteLeavesTheOldFileWhole) {
    BMessage old_settings;
    old_settings.AddInt32("Rots", 4);
    ASSERT_TRUE(save_settings(path_, old_settings));
    const std::string old_text = read_back();

    BMessage big;
    big.AddInt32("Rots", 10);
    // The padding alone is 64 KiB against a limit of 4096 bytes, so the write is certain to be cut
    // off after some data has gone out.
    big.AddString("padding", std::string(64 * 1024, 'x').c_str());

    // The writer fails part-way and knows it.
    int status = save_in_limited_child(path_, big, 4096, false);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a short write must not be reported as saved";
    EXPECT_EQ(read_back(), old_text);
    // The folder is checked after this failure but not after the kill below: a writer that sees
    // the error can remove its unfinished file, while a killed one cannot.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings"});

    // The writer dies part-way.
    status = save_in_limited_child(path_, big, 4096, true);
    // Makes sure that the signal really ended the child. If it had exited normally, the checks
    // below would say nothing about a writer that dies in mid-write.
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

    // Asked for it, the caller gets that line (to show it where the user
    // looks) and standard error nothing.
    std::string line;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_settings(path_, m, &line));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The two forms differ by the "quindle: " prefix and the final newline, which are added for
    // standard error. The caller's line has neither, so it can be shown as it is.
    EXPECT_EQ("quindle: " + line + "\n", err);
}

TEST_F(SettingsFile, FolderWithoutWritePermissionGivesFalse) {
    // As an unprivileged user (root writes anywhere) in a folder it may
    // not write to; the old file stays.
    write_file("int32 Rots = 5\n");
    // This is mode 0755: other users may still enter and read the folder, so the save gets as far
    // as trying to write there and fails at that point, not earlier when it looks up the path.
    fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                                       fs::perms::group_exec | fs::perms::others_read |
                                                       fs::perms::others_exec);
    // A user who is not root owns this folder and normally keeps the right to write to it, so the
    // refusal cannot be staged and the test is skipped. Root goes on, because the child below
    // gives up its rights first.
    if (geteuid() != 0 && access(fs::path(path_).parent_path().c_str(), W_OK) == 0)
        GTEST_SKIP() << "cannot make a folder this user may not write to";
    ChildRun run = run_in_child([&] {
        // The group is changed before the user, since a process that has given up root may no
        // longer change its group. The result 3 keeps a failed switch apart from 1, the refused
        // save this test expects. All this happens in a child because the switch cannot be undone.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        BMessage m;
        m.AddInt32("Rots", 8);
        return save_settings(path_, m) ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.err.find(path_), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
    EXPECT_EQ(read_back(), "int32 Rots = 5\n");
}

TEST_F(SettingsFile, SaveKeepsCommentsUnknownFieldsModeAndALinkedFile) {
    // The settings file is a relative link to a file kept elsewhere.
    const std::string real_dir = dir_ + "/dotfiles";
    const std::string real = real_dir + "/quindle.conf";
    // A relative link is resolved from the folder that holds the link, not from the working
    // directory, so a save that reads the target and opens it as it stands would miss the file.
    const std::string link = "../dotfiles/quindle.conf";
    fs::create_directories(real_dir);
    fs::create_directories(fs::path(path_).parent_path());
    const std::string user_text =
        "# my speed\n"
        "\n"
        "string theme = \"dark\"\n"
        "int32 Rots = 3   # slow\n"
        "int32 extra = 42\n";
    std::ofstream(real, std::ios::binary) << user_text;
    // The mode is set explicitly because that of a newly created file depends on the umask of
    // whoever runs the tests, and the exact bits are compared after the save.
    ASSERT_EQ(chmod(real.c_str(), 0644), 0);
    fs::create_symlink(link, path_);

    // What the panel saves is the module's settings only.
    BMessage panel;
    // The message has no "theme" or "extra". Their absence must not be taken as a wish to delete
    // them: fields the message does not name stay as the old text has them.
    panel.AddInt32("Rots", 9);
    ASSERT_TRUE(save_settings(path_, panel));
    ASSERT_TRUE(fs::is_symlink(path_)) << "the link must stay a link";
    EXPECT_EQ(fs::read_symlink(path_).string(), link);
    EXPECT_EQ(read_text(real),
              "# my speed\n"
              "\n"
              "string theme = \"dark\"\n"
              "int32 Rots = 9   # slow\n"
              "int32 extra = 42\n");
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings"});
    // The folder of the link and the folder of the real file are both listed, since a temporary
    // file could be left behind in either.
    std::vector<std::string> real_entries;
    for (const auto& e : fs::directory_iterator(real_dir)) real_entries.push_back(e.path().filename().string());
    EXPECT_EQ(real_entries, std::vector<std::string>{"quindle.conf"}) << "no temporary file is left behind";

    // The unknown fields keep their types, and a new field is appended.
    BMessage loaded;
    std::string err;
    ASSERT_TRUE(load(&loaded, &err)) << err;
    const char* theme = nullptr;
    int32 extra = 0;
    EXPECT_EQ(loaded.FindString("theme", &theme), B_OK);
    EXPECT_EQ(loaded.FindInt32("extra", &extra), B_OK);
    EXPECT_EQ(extra, 42);
    panel.AddBool("new", true);
    ASSERT_TRUE(save_settings(path_, panel));
    // The expected text is the user's own up to the old value 3, then the new value with the rest
    // of the line. The new field comes last, after "extra", and the earlier lines do not move.
    EXPECT_EQ(read_text(real), user_text.substr(0, user_text.find("3   #")) + "9   # slow\nint32 extra = 42\nbool new = true\n");
    EXPECT_TRUE(fs::is_symlink(path_));
}

TEST_F(SettingsFile, SaveRewritesOnlyTheLinesWhoseValuesChanged) {
    struct Case {
        const char* name;
        std::string old_text;
        std::function<void(BMessage&)> fill;
        std::string saved;
    };
    // These two marks are part of the saved text and are compared byte for byte. The first goes
    // before a line that did not parse, the second before a line whose value the message no longer
    // has.
    const std::string unread = "# quindle could not read this line: ";
    const std::string retired = "# quindle no longer uses this line: ";
    // Values are matched to lines in order. With m = 1, 2, 3 in the file and 1, 5 in the message,
    // the first line stays, the second becomes 5 and the third is retired. Equality is by value,
    // not by spelling, so "1.50" stays when the message holds 1.5. A rewritten line keeps its
    // indentation, trailing comment and line end, even a CRLF or none at all.
    const Case cases[] = {
        {"unchanged values, as written", "int32   Rots=3 # x\nfloat f = 1.50\n",
         [](BMessage& m) { m.AddInt32("Rots", 3), m.AddFloat("f", 1.5f); },
         "int32   Rots=3 # x\nfloat f = 1.50\n"},
        {"a value changed in place", "   int32   Rots=3   # slow\r\nint32 b = 1\n",
         [](BMessage& m) { m.AddInt32("Rots", 9); },
         "   int32   Rots=9   # slow\r\nint32 b = 1\n"},
        {"a string under a quoted name", "string \"my name\" = \"x\" # c\n",
         [](BMessage& m) { m.AddString("my name", "a\"b"); },
         "string \"my name\" = \"a\\\"b\" # c\n"},
        {"another type takes the name's line", "# c\nstring Rots = \"7\"\n",
         [](BMessage& m) { m.AddInt32("Rots", 9); },
         "# c\nint32 Rots = 9\n"},
        {"fewer values: the line of the value gone is kept as a comment",
         "int32 m = 1\nint32 m = 2\n# c\nint32 m = 3\n",
         [](BMessage& m) { m.AddInt32("m", 1), m.AddInt32("m", 5); },
         "int32 m = 1\nint32 m = 5\n# c\n" + retired + "int32 m = 3\n"},
        {"more values follow the last one", "int32 m = 1\n# end\n",
         [](BMessage& m) { m.AddInt32("m", 1), m.AddInt32("m", 2), m.AddInt32("m", 3); },
         "int32 m = 1\nint32 m = 2\nint32 m = 3\n# end\n"},
        {"a new field after a last line without newline", "# c\nint32 Rots = 3",
         [](BMessage& m) { m.AddInt32("Rots", 3), m.AddInt32("x", 1); },
         "# c\nint32 Rots = 3\nint32 x = 1\n"},
        {"a change on a last line without newline", "# c\nint32 Rots = 3",
         [](BMessage& m) { m.AddInt32("Rots", 4); },
         "# c\nint32 Rots = 4"},
        {"an unreadable line becomes a comment", "int32 Rots = six\nint32 keep = 1\n",
         [](BMessage& m) { m.AddInt32("Rots", 5); },
         unread + "int32 Rots = six\nint32 keep = 1\nint32 Rots = 5\n"},
        {"a name seen before with another type", "int32 a = 1\nstring a = \"x\"\n",
         [](BMessage& m) { m.AddInt32("a", 2); },
         "int32 a = 2\n" + unread + "string a = \"x\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.old_text);
        struct stat before, after;
        ASSERT_EQ(stat(path_.c_str(), &before), 0);
        BMessage m;
        c.fill(m);
        ASSERT_TRUE(save_settings(path_, m));
        EXPECT_EQ(read_back(), c.saved);
        ASSERT_EQ(stat(path_.c_str(), &after), 0);
        // A file put in the place of the old one would have another inode, so equal numbers show
        // that the save did not replace the file with an identical copy.
        if (c.saved == c.old_text) {
            EXPECT_EQ(before.st_ino, after.st_ino) << "nothing changed: nothing written";
        }
        BMessage loaded;
        std::string err;
        // The result must load in the cases with an unreadable line too: before the save such a
        // line made the whole file refused, and as a comment it no longer does.
        EXPECT_TRUE(load(&loaded, &err)) << err;
    }
}

TEST_F(SettingsFile, SaveFollowsLinksAndKeepsTheOwner) {
    fs::create_directories(fs::path(path_).parent_path());
    // A dangling link: the save makes the file it names.
    const std::string real = dir_ + "/elsewhere";
    // The target does not exist yet. A save that took the link for a missing file and renamed a
    // new one over it would destroy the link.
    fs::create_symlink(real, path_);
    BMessage m;
    m.AddInt32("Rots", 2);
    ASSERT_TRUE(save_settings(path_, m));
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_NE(read_text(real).find("int32 Rots = 2\n"), std::string::npos);

    // A chain of links ends at the same file.
    const std::string second = dir_ + "/second";
    // This makes two hops, from second to path_ to the real file. Both links must still be links
    // afterwards, so a save that resolves just the first hop would replace path_ with a plain
    // file.
    fs::create_symlink(path_, second);
    m.ReplaceInt32("Rots", 4);
    ASSERT_TRUE(save_settings(second, m));
    EXPECT_TRUE(fs::is_symlink(second));
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_NE(read_text(real).find("int32 Rots = 4\n"), std::string::npos);

    // A loop of links is reported, not followed for ever.
    const std::string loop = dir_ + "/loop";
    // The link names itself, so following it never reaches a file. The save has to give up with a
    // message that names the path it was given.
    fs::create_symlink(loop, loop);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_settings(loop, m));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(loop), std::string::npos) << err;

    // The checks above have already run for an ordinary user; the rest needs chown, which is
    // reserved for root.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    m.ReplaceInt32("Rots", 7);
    ASSERT_TRUE(save_settings(path_, m));
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // A new file written by root would belong to root, so finding 65534 here shows that the save
    // carried the owner and group over to the file it wrote.
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(read_text(real).find("int32 Rots = 7\n"), std::string::npos);
}

TEST_F(SettingsFile, ControlAndInvalidBytesAreQuotedAndReadBack) {
    BMessage saved;
    // The string mixes bytes that must be escaped for different reasons: ESC and BEL are ASCII
    // controls, c2 9b is valid UTF-8 but encodes a control character, ff can never occur in UTF-8,
    // and e2 82 is a sequence cut short. Only c3 a9 is a printable character. The literal is split
    // before "31m" because 3 and 1 would count as digits of the hex escape.
    saved.AddString("title", "\x1b]0;PWNED\a csi \xc2\x9b" "31m bad \xff cut \xe2\x82 e-acute \xc3\xa9");
    saved.AddString("name \xc2\x85", "v");
    ASSERT_TRUE(save_settings(path_, saved));
    const std::string text = read_back();
    for (const char* escaped : {"\\x1b", "\\x07", "\\xc2\\x9b", "\\xff", "\\xe2\\x82", "\\xc2\\x85"})
        EXPECT_NE(text.find(escaped), std::string::npos) << escaped << " in " << text;
    EXPECT_NE(text.find("\xc3\xa9"), std::string::npos) << "valid UTF-8 stays as it is";
    // Apart from that one character, only printable ASCII and newlines.
    std::string rest = text;
    rest.erase(rest.find("\xc3\xa9"), 2);
    for (char ch : rest) {
        // Plain char may be signed, in which case a byte such as 0xff is negative. The cast makes
        // the range test and the printed number use 0 to 255.
        const unsigned char b = static_cast<unsigned char>(ch);
        EXPECT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7f)) << "raw byte " << int(b);
    }
    BMessage loaded;
    std::string err;
    ASSERT_TRUE(load(&loaded, &err)) << err;
    EXPECT_TRUE(loaded == saved);
}

TEST_F(SettingsFile, OnlyARegularFileIsReadAndNothingBlocks) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* why;
    };
    // Each kind would hurt a careless reader in its own way: opening a FIFO for reading waits for
    // a writer, and /dev/zero has no end. The last text is one hash, 1048575 letters and a
    // newline, 1048577 bytes in all, one more than the cap of 1048576.
    const Case cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "not a regular file"},
        {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"link to /dev/tty", [](const std::string& p) { fs::create_symlink("/dev/tty", p); }, "not a regular file"},
        {"socket", [](const std::string& p) { ASSERT_TRUE(make_socket_file(p)); }, "not a regular file"},
        {"one byte over the cap", [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << "#" << std::string((1 << 20) - 1, 'x') << "\n";
         }, "larger than 1024 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some environments, such as certain containers, have no /dev/tty; the link would then
        // dangle, and a dangling link is a different case from a special file.
        if (std::string(c.name) == "link to /dev/tty" && access("/dev/tty", F_OK) != 0) continue;
        std::error_code ec;
        // The folder is emptied before each case because mkfifo and the calls that make links or
        // folders need the name to be free.
        fs::remove_all(fs::path(path_).parent_path(), ec);
        fs::create_directories(fs::path(path_).parent_path());
        c.make(path_);
        // symlink_status looks at the entry itself and does not follow a link, so the later
        // comparisons notice a link that was replaced, even by something of the same kind as its
        // target.
        const auto kind = fs::symlink_status(path_).type();
        // In a child, so that an open that blocks ends the child, not the
        // test.
        ChildRun run = run_in_child([&] {
            BMessage loaded;
            return !load_settings(path_, &loaded) && loaded.IsEmpty() ? 0 : 1;
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << "the load blocked or crashed";
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << "expected false and an empty message";
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(path_), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        EXPECT_EQ(fs::symlink_status(path_).type(), kind);

        // Saving does not put a file in its place either.
        ChildRun save = run_in_child([&] {
            BMessage m;
            m.AddInt32("Rots", 3);
            // The result is turned round here: 0 stands for a refused save, the wanted outcome,
            // and 1 for a save that claims to have worked.
            return save_settings(path_, m) ? 1 : 0;
        });
        ASSERT_TRUE(WIFEXITED(save.status)) << "the save blocked or crashed";
        EXPECT_EQ(WEXITSTATUS(save.status), 0) << "a save over a special file must fail";
        EXPECT_EQ(std::count(save.err.begin(), save.err.end(), '\n'), 1) << save.err;
        EXPECT_EQ(fs::symlink_status(path_).type(), kind);
    }
}

TEST_F(SettingsFile, AFileOfExactlyTheCapIsRead) {
    const std::string field = "int32 Rots = 4\n";
    // The 2 stands for the hash and the newline after the padding. With the 15 bytes of the field
    // this gives 1 + (1048576 - 17) + 1 + 15 = 1048576, exactly the cap, which must still be
    // accepted.
    std::string text = "#" + std::string((1 << 20) - field.size() - 2, 'x') + "\n" + field;
    ASSERT_EQ(text.size(), size_t(1) << 20);
    write_file(text);
    BMessage loaded;
    std::string err;
    ASSERT_TRUE(load(&loaded, &err)) << err;
    int32 rots = 0;
    EXPECT_EQ(loaded.FindInt32("Rots", &rots), B_OK);
    EXPECT_EQ(rots, 4);
}

TEST_F(SettingsFile, EightyThousandFieldsLoadInOrderAndSaveBackOneChange) {
    constexpr int kFields = 80000;
    const std::string text = many_fields_text(kFields);
    // The cap leaves about 13 bytes for each of the 80,000 lines, so the names and values have to
    // be very short. If the text outgrew the cap, the load would fail for its size and the test
    // would miss its point.
    ASSERT_LT(text.size(), size_t(1) << 20);
    write_file(text);
    BMessage loaded;
    std::string err;
    ASSERT_TRUE(load(&loaded, &err)) << err;
    ASSERT_EQ(loaded.CountNames(), kFields);
    // The checks inside are ASSERTs so that the first wrong field ends the test, instead of up to
    // 80,000 failures being printed.
    for (int i = 0; i < kFields; ++i) {
        const char* name = nullptr;
        int32 count = 0, value = -1;
        type_code type = 0;
        ASSERT_EQ(loaded.GetInfo(i, &name, &type, &count), B_OK);
        ASSERT_EQ(name, many_fields_name(i)) << i;
        ASSERT_EQ(type, B_INT32_TYPE);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(loaded.FindInt32(name, &value), B_OK);
        ASSERT_EQ(value, many_fields_value(i));
    }
    // One changed value changes one line.
    const std::string changed = many_fields_name(kFields / 2);
    ASSERT_EQ(loaded.ReplaceInt32(changed.c_str(), 12345), B_OK);
    ASSERT_TRUE(save_settings(path_, loaded));
    std::string expected = text;
    const std::string line = "int32 " + changed + "=" + std::to_string(many_fields_value(kFields / 2)) + "\n";
    // The newline in front ties the match to the start of a line, and the 1 added steps over it,
    // so that the replacement begins at the "i" of "int32".
    const size_t at = expected.find("\n" + line) + 1;
    expected.replace(at, line.size(), "int32 " + changed + "=12345\n");
    // The texts are compared inside EXPECT_TRUE because EXPECT_EQ would print both of them, close
    // to a megabyte each, on a failure.
    EXPECT_TRUE(read_back() == expected) << "the saved file differs beyond the changed line";
}

// A save never writes a file that the loader would refuse: a change that
// would take the file over the cap is refused with one line and the old
// file kept, so the file still loads as before.
TEST_F(SettingsFile, ASaveNeverWritesAFileLargerThanTheLoaderReads) {
    constexpr size_t kCap = size_t(1) << 20;
    // The user's long comment block, then the setting: `size` bytes in all.
    auto long_file = [](size_t size) {
        const std::string field = "int32 Rots = 9\n";
        return "#" + std::string(size - field.size() - 2, 'c') + "\n" + field;
    };
    std::string many_unreadable;
    // This text is just 80,000 bytes, but each line turned into a comment gains the 36 bytes of
    // the mark: 40,000 lines of 38 bytes make 1,520,000, well over the cap. The size that counts
    // is that of the result, not of the old file.
    for (int i = 0; i < 40000; ++i) many_unreadable += "x\n";
    struct Case {
        const char* name;
        std::string text;
        bool saved;  // the change fits under the cap
    };
    // Changing 9 to 10 adds one byte. A file one byte under the cap therefore ends exactly at it
    // and is saved, while one already at the cap would end one byte over and is refused.
    const Case cases[] = {
        {"a few bytes under the cap", long_file(kCap - 3), true},
        {"one byte under the cap", long_file(kCap - 1), true},
        {"at the cap", long_file(kCap), false},
        {"40,000 unreadable lines, kept as comments", many_unreadable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.text.size(), kCap);
        write_file(c.text);
        BMessage change;
        change.AddInt32("Rots", 10);
        testing::internal::CaptureStderr();
        const bool saved = save_settings(path_, change);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(saved, c.saved) << err;
        BMessage loaded;
        std::string load_err;
        const bool loads = load(&loaded, &load_err);
        int32 rots = 0;
        if (c.saved) {
            EXPECT_EQ(err, "");
            ASSERT_TRUE(loads) << load_err;
            EXPECT_EQ(loaded.FindInt32("Rots", &rots), B_OK);
            EXPECT_EQ(rots, 10);
            EXPECT_LE(read_back().size(), kCap);
        } else {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find(path_), std::string::npos) << err;
            EXPECT_NE(err.find("larger than 1024 KiB"), std::string::npos) << err;
            EXPECT_TRUE(read_back() == c.text) << "a refused save leaves the old file";
            EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings"});
        }
    }
}

// The defaults that a file which could not be read stands for are not
// written over it: a save of no field leaves it as the user left it.
TEST_F(SettingsFile, ASaveOfNothingLeavesAFileThatCouldNotBeRead) {
    const std::string bad = "int\nint64 Rots = 3\n\nint64 Rots = 9223372036854775807 ";
    write_file(bad);
    struct stat before, after;
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    BMessage loaded;
    std::string err;
    EXPECT_FALSE(load(&loaded, &err));
    // The failed load left the message empty, so this save has no field to write. It must report
    // success and leave the bad text alone, without even turning its bad lines into comments.
    ASSERT_TRUE(save_settings(path_, loaded));
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "nothing is written";
    EXPECT_EQ(read_back(), bad);
    EXPECT_FALSE(load(&loaded, &err)) << "the file still stands for the defaults";
}

// Load, save what was loaded and load again gives what the first load gave;
// a save of a change keeps every line, blank ones too.
TEST_F(SettingsFile, LoadSaveLoadAgreesAndASaveKeepsEveryLine) {
    struct Case {
        const char* name;
        std::string text;
        int32 change;        // the panel's new Rots
        std::string saved;   // the file after that change
    };
    const std::string unread = "# quindle could not read this line: ";
    const std::string retired = "# quindle no longer uses this line: ";
    // In the first case the new value 6 goes to the first Rots and the second line is retired,
    // still without a final newline. In the second, "int" gets the mark for unreadable lines,
    // while the valid second int64 line gets the one for lines no longer used.
    const Case cases[] = {
        {"Rots twice, a blank line between, no final newline", "# keep\nint32 Rots = 3\n\nint32 Rots = 4", 6,
         "# keep\nint32 Rots = 6\n\n" + retired + "int32 Rots = 4"},
        {"an unreadable line and a Rots of another type twice",
         "int\nint64 Rots = 3\n\nint64 Rots = 9223372036854775807 ", 6,
         unread + "int\nint32 Rots = 6\n\n" + retired + "int64 Rots = 9223372036854775807 "},
        {"a Rots of another type with a comment", "# mine\nstring Rots = \"7\"  # by hand\n\nint32 x = 1\n", 7,
         "# mine\nint32 Rots = 7  # by hand\n\nint32 x = 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.text);
        BMessage first, again;
        std::string err;
        const bool reads = load(&first, &err);
        ASSERT_TRUE(save_settings(path_, first));
        // A text that does not read must go on not reading after the save, and one that reads must
        // go on reading, so the two results are compared with each other and not with true.
        EXPECT_EQ(load(&again, &err), reads);
        EXPECT_TRUE(again == first);

        BMessage change;
        change.AddInt32("Rots", c.change);
        ASSERT_TRUE(save_settings(path_, change));
        EXPECT_EQ(read_back(), c.saved);
        ASSERT_TRUE(load(&again, &err)) << err;
        int32 rots = 0;
        EXPECT_EQ(again.FindInt32("Rots", &rots), B_OK);
        EXPECT_EQ(rots, c.change);
        // Saving once more must not mark the marked lines again: they are ordinary comments by
        // now, and the message agrees with the lines that are left.
        ASSERT_TRUE(save_settings(path_, again));
        EXPECT_EQ(read_back(), c.saved) << "a save of what was loaded changes nothing";
    }
}

// The settings the module is given: a Rots of another type counts as
// absent (the module then uses its default), of several the first counts;
// either is said in one line that names the file and line.  The file keeps
// what it holds.
TEST_F(SettingsFile, TheModuleGetsNoRotsOfAnotherTypeAndTheFirstOfSeveral) {
    struct Case {
        std::string text;
        bool has_rots;     // an int32 Rots reaches the module
        int32 rots;        // its first value
        int message_line;  // the line the message names, 0: no message
        const char* says;  // part of the message
    };
    const Case cases[] = {
        {"# c\nstring Rots = \"7\"\nint32 keep = 1\n", false, 0, 2,
         "Rots is a string, not an int32; using the default 6"},
        {"float Rots = 6.5\nint32 keep = 1\n", false, 0, 1, "Rots is a float"},
        {"int32 keep = 1\n\nint64 Rots = 3\n", false, 0, 3, "Rots is an int64"},
        {"bool Rots = true\nint32 keep = 1\n", false, 0, 1, "Rots is a bool"},
        {"int32 Rots = 3\nint32 keep = 1\n\nint32 Rots = 4", true, 3, 4,
         "Rots is given 2 times; the first, 3 (line 1), is used"},
        {"int32 Rots = 8\nint32 keep = 1\n", true, 8, 0, nullptr},
        {"int32 keep = 1\n", false, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(c.text);
        BMessage loaded;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(load_module_settings(path_, &loaded));
        const std::string err = testing::internal::GetCapturedStderr();
        int32 rots = 0, keep = 0;
        EXPECT_EQ(loaded.FindInt32("Rots", &rots) == B_OK, c.has_rots);
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        bool any_rots = false;
        // FindInt32 fails both when Rots is absent and when it has another type, so all the names
        // are walked, until GetInfo fails past the last field, to show that the field is really
        // gone.
        for (int32 i = 0; loaded.GetInfo(i, &name, &type, &count) == B_OK; ++i)
            any_rots = any_rots || std::string(name) == "Rots";
        EXPECT_EQ(any_rots, c.has_rots) << "a Rots of another type is taken out";
        if (c.has_rots) {
            EXPECT_EQ(rots, c.rots);
        }
        EXPECT_EQ(loaded.FindInt32("keep", &keep), B_OK) << "the other fields stay";
        if (c.message_line) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find(path_ + ":" + std::to_string(c.message_line) + ": "), std::string::npos) << err;
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(read_back(), c.text) << "reading never rewrites the file";
    }
}

TEST(SettingsPath, FollowsXdgConfigHome) {
    struct Case {
        const char* xdg;  // null: unset
        const char* expected;
    };
    // Only an absolute path in the variable is used. When it is unset, empty or relative, the path
    // falls back to .config under HOME.
    const Case cases[] = {
        {"/cfg",    "/cfg/quindle/settings"},
        {nullptr,   "/home/tester/.config/quindle/settings"},
        {"",        "/home/tester/.config/quindle/settings"},
        {"rel/dir", "/home/tester/.config/quindle/settings"},
    };
    // The environment belongs to the whole process, so it is put back for the tests that run
    // later. The values are copied into strings because the memory getenv points to may change
    // once setenv is called.
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    const char* saved_xdg_p = getenv("XDG_CONFIG_HOME");
    std::string saved_xdg = saved_xdg_p ? saved_xdg_p : "";
    setenv("HOME", "/home/tester", 1);
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // EXPECT and not ASSERT: a wrong path must not leave the function before the environment
        // has been restored below.
        EXPECT_EQ(settings_path(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    setenv("HOME", saved_home.c_str(), 1);
    // The old pointer serves here just to tell whether the variable was set, since unset and empty
    // would look the same in the copied string.
    if (saved_xdg_p)
        setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
