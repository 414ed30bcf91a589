// printable(): what a message may show of text from outside.
#include "platform/kits/text.h"
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string out;
};

const TextCase kCases[] = {
    // Plain and valid UTF-8 text passes.
    {"ascii",            "/home/ann/.config",             "/home/ann/.config"},
    {"empty",            "",                              ""},
    {"two-byte",         "caf\xc3\xa9",                   "caf\xc3\xa9"},
    {"three-byte",       "\xe2\x82\xac 5",                "\xe2\x82\xac 5"},
    {"four-byte",        "\xf0\x9f\x98\x80",              "\xf0\x9f\x98\x80"},
    {"highest",          "\xf4\x8f\xbf\xbf",              "\xf4\x8f\xbf\xbf"},
    {"first after C1",   "\xc2\xa0",                      "\xc2\xa0"},
    {"backslash",        "a\\b",                          "a\\\\b"},
    // Terminal control sequences: every C0 byte and DEL escaped.
    {"title",            "\x1b]0;PWNED\x07",              "\\x1b]0;PWNED\\x07"},
    {"colour",           "\x1b[31mred\x1b[0m",            "\\x1b[31mred\\x1b[0m"},
    {"clear",            "\x1b" "c",                      "\\x1bc"},
    {"newline, cr, tab", "a\nb\rc\td",                    "a\\x0ab\\x0dc\\x09d"},
    {"nul",              std::string("a\0b", 3),          "a\\x00b"},
    {"del",              "x\x7f",                         "x\\x7f"},
    // C1: the single-byte CSI and the UTF-8 forms of U+0080..U+009F.
    {"raw csi",          "\x9b" "31m",                    "\\x9b31m"},
    {"utf-8 csi",        "\xc2\x9b" "2J",                 "\\xc2\\x9b2J"},
    {"utf-8 U+0080",     "\xc2\x80",                      "\\xc2\\x80"},
    {"utf-8 U+009F",     "\xc2\x9f",                      "\\xc2\\x9f"},
    // Bytes that are not UTF-8: each escaped on its own.
    {"lone continuation", "\x80" "a",                     "\\x80a"},
    {"truncated",        "ab\xe2\x82",                    "ab\\xe2\\x82"},
    {"bad continuation", "\xe2(\xa1",                     "\\xe2(\\xa1"},
    {"ff fe",            "\xff\xfe",                      "\\xff\\xfe"},
    {"above U+10FFFF",   "\xf4\x90\x80\x80",              "\\xf4\\x90\\x80\\x80"},
    {"surrogate",        "\xed\xa0\x80",                  "\\xed\\xa0\\x80"},
    // Overlong forms, which would otherwise hide a control byte or a slash.
    {"overlong ESC",     "\xc0\x9b",                      "\\xc0\\x9b"},
    {"overlong slash",   "\xc0\xaf",                      "\\xc0\\xaf"},
    {"overlong 3-byte",  "\xe0\x80\xaf",                  "\\xe0\\x80\\xaf"},
    {"overlong 4-byte",  "\xf0\x80\x80\xaf",              "\\xf0\\x80\\x80\\xaf"},
};

TEST(Printable, EscapesControlsC1AndInvalidUtf8) {
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable(c.in), c.out);
    }
}

TEST(Printable, EveryByteValueComesOutSafe) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string in = "x" + std::string(1, char(b)) + "y";
        const std::string out = printable(in);
        EXPECT_TRUE(terminal_safe(out, false)) << out;
        if (b < 0x20 || b >= 0x7f) {
            EXPECT_EQ(out, "x\\x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15] + "y");
        }
    }
}

TEST(Printable, LongTextIsCutAtACharacterWithAnEllipsis) {
    const std::string ten_kb(10 * 1024, 'a');
    const std::string cut = printable(ten_kb);
    EXPECT_EQ(cut, std::string(200, 'a') + "...");
    EXPECT_EQ(printable(ten_kb, 16), std::string(16, 'a') + "...");
    // Exactly the limit: nothing cut.
    EXPECT_EQ(printable(std::string(200, 'b')), std::string(200, 'b'));

    // A multi-byte character is never split: "é" is two bytes, so a cut
    // at 3 bytes ends after the whole second character.
    std::string accents;
    for (int i = 0; i < 5000; ++i) accents += "\xc3\xa9";
    const std::string a = printable(accents, 3);
    EXPECT_EQ(a, "\xc3\xa9\xc3\xa9...");

    // Hostile text of 10 kB comes out short and safe.
    std::string hostile;
    while (hostile.size() < 10 * 1024) hostile += "\x1b]0;x\x07\x9b\xc2\x9b\xff";
    const std::string h = printable(hostile);
    EXPECT_TRUE(terminal_safe(h, false)) << h;
    EXPECT_LT(h.size(), 200u * 4 + 3 + 16);
    EXPECT_EQ(h.substr(h.size() - 3), "...");
}

}  // namespace
