// The settings text format in memory, without files: what a text reads as
// (and where it is malformed), that a save of what was read changes
// nothing, and what a save of a message makes of the text the user wrote --
// every line kept, each with its own end.
#include "settings/settings_format.h"
#include "platform/kits/message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The prefixes that merge_settings puts before a line it keeps but takes out of use: the first for
// a line that does not read, the second for one that reads but has no value left in the message.
// Both start with '#', so the result parses as a comment. The tests compare whole texts, so these
// strings must match the saved ones byte for byte.
const std::string kUnread = "# quindle could not read this line: ";
const std::string kRetired = "# quindle no longer uses this line: ";

// The text of a message's fields, one "name type v1 v2 ..." per field, for
// comparisons that show what differs.
std::string describe(const BMessage& m) {
    std::string out;
    // Fields come out in the message's own index order, so a comparison of two descriptions also
    // checks the order of the fields.
    for (int32 i = 0; i < m.CountNames(); ++i) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        m.GetInfo(i, &name, &type, &count);
        // settings_type_name gives null for a type the format has no word for, and a std::string
        // must not be built from null, so such a type shows as "?".
        out += std::string(name) + " " + (settings_type_name(type) ? settings_type_name(type) : "?");
        for (int32 k = 0; k < count; ++k) {
            out += " ";
            if (type == B_INT32_TYPE) {
                int32 v = 0;
                m.FindInt32(name, k, &v);
                out += std::to_string(v);
            } else if (type == B_INT64_TYPE) {
                int64 v = 0;
                m.FindInt64(name, k, &v);
                out += std::to_string(v);
            } else if (type == B_BOOL_TYPE) {
                bool v = false;
                m.FindBool(name, k, &v);
                out += v ? "true" : "false";
            } else if (type == B_FLOAT_TYPE) {
                float v = 0;
                m.FindFloat(name, k, &v);
                // NaN gets a fixed spelling because the sign that std::to_string may print for it
                // varies. Other floats have six decimals, so -0.5 shows as -0.500000.
                out += std::isnan(v) ? "nan" : std::to_string(v);
            } else {
                // Every remaining type is read as a string. The value is not escaped, so a newline
                // in it breaks the description's line too, as the "every type" case expects.
                const char* v = "";
                m.FindString(name, k, &v);
                out += std::string("\"") + v + "\"";
            }
        }
        out += "\n";
    }
    return out;
}

TEST(SettingsText, ReadsFieldsInOrderOrSaysWhichLineIsWrong) {
    struct Case {
        const char* name;
        std::string text;
        std::string fields;  // describe() of the result, when it parses
        int bad_line;        // 0: parses
        const char* why;     // part of the reason, when it does not
    };
    // Blank and comment lines count towards bad_line: in "a name given another type" the clash is
    // on the third line, after an empty second one. The range cases sit just past a limit:
    // 2147483648 is one more than an int32 holds, and 1e39 is beyond the largest float, about
    // 3.4e38.
    const Case cases[] = {
        {"nothing", "", "", 0, nullptr},
        {"comments and blank lines", "# c\n\n \t\r\n   # indented\n", "", 0, nullptr},
        {"a last line without newline", "int32 Rots = 6", "Rots int32 6\n", 0, nullptr},
        {"lines of one name and type are its values", "int32 a = 1\n# c\nint32 a = 2\n", "a int32 1 2\n", 0, nullptr},
        {"every type", "int64 b = -9223372036854775808\nbool y = true # c\nfloat f = -0.5\nstring s = \"\\x41\\n\"\n",
         "b int64 -9223372036854775808\ny bool true\nf float -0.500000\ns string \"A\n\"\n", 0, nullptr},
        {"a quoted name and a plus sign", "int32 \"two words\" = +7\n", "two words int32 7\n", 0, nullptr},
        {"not a number", "float f = nan\n", "f float nan\n", 0, nullptr},
        {"a name given another type", "int32 a = 1\n\nstring a = \"x\"\n", "", 3, "already has another type"},
        {"a lone type word", "int\nint64 Rots = 3\n\nint64 Rots = 9223372036854775807 ", "", 1, "unknown type \"int\""},
        {"out of the type's range", "int32 x = 2147483648\n", "", 1, "not a whole number"},
        {"a float out of range", "float f = 1e39\n", "", 1, "not a number"},
        {"a NUL escape", "string s = \"\\x00\"\n", "", 1, "bad \\x escape"},
        {"text after the value", "int32 Rots = 6 7\n", "", 1, "unexpected text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BMessage m;
        // A field left from before the call must not survive it: on success it would show up in
        // describe(), and on failure the message must be empty.
        m.AddInt32("stale", 1);
        SettingsError error;
        const bool ok = parse_settings(c.text, &m, &error);
        EXPECT_EQ(ok, c.bad_line == 0);
        if (ok) {
            EXPECT_EQ(describe(m), c.fields);
        } else {
            EXPECT_TRUE(m.IsEmpty());
            EXPECT_EQ(error.line, c.bad_line);
            EXPECT_NE(error.why.find(c.why), std::string::npos) << error.why;
        }
    }
}

TEST(SettingsText, FieldLinesAreFoundUpToTheFirstMalformedLine) {
    const std::string text = "# c\nint32 Rots = 1\n\nstring Rotsy = \"\"\nint32 Rots = 2\nbad\nint32 Rots = 3\n";
    EXPECT_EQ(settings_field_lines(text, "Rots"), (std::vector<int>{2, 5}));
    EXPECT_EQ(settings_field_lines(text, "Rotsy"), (std::vector<int>{4}));
    EXPECT_EQ(settings_field_lines(text, "none"), (std::vector<int>{}));
}

TEST(SettingsText, TypeNamesAreTheFormatsWords) {
    struct Case {
        type_code type;
        const char* word;
    };
    // RECT stands for the types that the format cannot write; the answer for it is null, not an
    // empty word.
    const Case cases[] = {
        {B_INT32_TYPE, "int32"}, {B_INT64_TYPE, "int64"},   {B_BOOL_TYPE, "bool"},
        {B_FLOAT_TYPE, "float"}, {B_STRING_TYPE, "string"}, {four_cc('R', 'E', 'C', 'T'), nullptr},
    };
    for (const Case& c : cases) {
        if (c.word)
            EXPECT_STREQ(settings_type_name(c.type), c.word);
        else
            EXPECT_EQ(settings_type_name(c.type), nullptr);
    }
}

// A save of what a text reads as gives the text back, byte for byte.
TEST(SettingsText, SavingWhatWasReadChangesNothing) {
    // Several values are spelled as a plain rewrite would not spell them, such as +03, 1.50 and
    // -0, so a line whose value is unchanged has to be left as it is. NaN is among them because it
    // does not equal itself, which a simple comparison of old and new values would take for a
    // change.
    const std::string texts[] = {
        "",
        "\n\n",
        "# only a comment",
        "int32 Rots = 3\n\nint32 Rots = 4",
        "   int32   Rots=+03   # odd spacing\r\nfloat f = 1.50\nfloat g = nan\nfloat h = -0\n",
        "string \"my name\" = \"\\x1b[31m\\xff\"\nbool b = false\nint64 big = 9223372036854775807 \n",
    };
    for (const std::string& text : texts) {
        BMessage m;
        SettingsError error;
        ASSERT_TRUE(parse_settings(text, &m, &error)) << text;
        EXPECT_EQ(merge_settings(text, m), text);
    }
}

TEST(SettingsText, ASaveKeepsEveryLineTheUserWrote) {
    struct Case {
        const char* name;
        std::string old_text;
        std::function<void(BMessage&)> fill;
        std::string saved;
    };
    // Values are handed out to a field's readable lines from the top. In the first case 6 replaces
    // 3, and the line with 4 has no value left, so it is retired, still without a final newline.
    // When values outnumber lines, the rest are appended: "int32 m = 1" saved with 1 and 2 first
    // gains a newline, then a second line. A line whose type clashes with an earlier one counts as
    // unreadable, even when its name is being saved.
    const Case cases[] = {
        {"a repeated field: the value gone stays as a comment, the blank line stays",
         "# keep\nint32 Rots = 3\n\nint32 Rots = 4", [](BMessage& m) { m.AddInt32("Rots", 6); },
         "# keep\nint32 Rots = 6\n\n" + kRetired + "int32 Rots = 4"},
        {"an unreadable line, a field of another type given twice",
         "int\nint64 Rots = 3\n\nint64 Rots = 9223372036854775807 ", [](BMessage& m) { m.AddInt32("Rots", 6); },
         kUnread + "int\nint32 Rots = 6\n\n" + kRetired + "int64 Rots = 9223372036854775807 "},
        {"another type: the type word and value change, spacing and comment stay",
         "  string  Rots = \"7\"   # mine\n# keep\n", [](BMessage& m) { m.AddInt32("Rots", 7); },
         "  int32  Rots = 7   # mine\n# keep\n"},
        {"another type under a quoted name", "float \"Rots\"=1.5\n", [](BMessage& m) { m.AddInt32("Rots", 2); },
         "int32 \"Rots\"=2\n"},
        {"blank lines at the end and a CR stay", "int32 Rots = 3\r\n\n\n", [](BMessage& m) { m.AddInt32("Rots", 4); },
         "int32 Rots = 4\r\n\n\n"},
        {"values beyond the lines after a last line without newline", "int32 m = 1",
         [](BMessage& m) { m.AddInt32("m", 1), m.AddInt32("m", 2); }, "int32 m = 1\nint32 m = 2\n"},
        {"a field whose only line cannot be read is appended", "int32 Rots = x\n# end",
         [](BMessage& m) { m.AddInt32("Rots", 5); }, kUnread + "int32 Rots = x\n# end\nint32 Rots = 5\n"},
        {"a new field after a last line without newline", "# c", [](BMessage& m) { m.AddBool("x", true); },
         "# c\nbool x = true\n"},
        {"a name seen before with another type", "string a = \"x\"\nint32 a = 1\n",
         [](BMessage& m) { m.AddString("a", "y"); }, "string a = \"y\"\n" + kUnread + "int32 a = 1\n"},
        {"fields the message does not name stay", "int32 other = 1\nint32 Rots = 2\nstring s = \"t\"\n",
         [](BMessage& m) { m.AddInt32("Rots", 3); }, "int32 other = 1\nint32 Rots = 3\nstring s = \"t\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BMessage m;
        c.fill(m);
        const std::string saved = merge_settings(c.old_text, m);
        EXPECT_EQ(saved, c.saved);
        // What was saved reads back: the message's fields as it holds them.
        BMessage back;
        SettingsError error;
        // Old texts with malformed lines must parse after the save, which holds only if each such
        // line was turned into a comment.
        ASSERT_TRUE(parse_settings(saved, &back, &error)) << error.line << ": " << error.why;
        // The loop goes over the message's fields, not those read back, since the saved text may
        // also hold fields that the message does not name, such as "other". Types and counts are
        // enough here because the exact text was compared above.
        for (int32 i = 0; i < m.CountNames(); ++i) {
            const char* name = nullptr;
            type_code type = 0, back_type = 0;
            int32 count = 0, back_count = 0;
            m.GetInfo(i, &name, &type, &count);
            bool found = false;
            for (int32 k = 0; k < back.CountNames(); ++k) {
                const char* back_name = nullptr;
                back.GetInfo(k, &back_name, &back_type, &back_count);
                if (std::string(back_name) == name) {
                    found = true;
                    EXPECT_EQ(back_type, type) << name;
                    EXPECT_EQ(back_count, count) << name;
                }
            }
            EXPECT_TRUE(found) << name;
        }
    }
}

TEST(SettingsText, ANewFileReadsBackAsTheMessage) {
    BMessage m;
    m.AddInt32("Rots", 7);
    m.AddInt32("many", 1);
    m.AddInt32("many", -2);
    // Quotes in a name, and a newline and a control byte in a value, would break a format of one
    // field per line unless they are escaped when written and restored when read.
    m.AddString("name with \"quotes\"", "line\nbreak \x01");
    // A third has no exact binary or short decimal form, so the text must carry enough digits to
    // read back as the very same float.
    m.AddFloat("third", 1.0f / 3.0f);
    const std::string text = format_settings(m);
    // Searching backwards from position 0 can match only at the start, so this checks what the
    // text begins with.
    EXPECT_EQ(text.rfind("# Quindle settings", 0), 0u) << text;
    BMessage back;
    SettingsError error;
    ASSERT_TRUE(parse_settings(text, &back, &error)) << error.why;
    EXPECT_TRUE(back == m) << describe(back);
    // A freshly written file is already in the form that a save leaves alone, so saving the same
    // message again must not alter a byte.
    EXPECT_EQ(merge_settings(text, m), text);
}

}  // namespace
