// The host's command line in process: parse_options on every form of every
// option and on bad input, parse_geometry, parse_window_id, the near-miss
// hints of unknown options, the help text, and outside text in every
// message the parser writes.
#include <gtest/gtest.h>

#include "cli_cases.h"
#include "host/options.h"
#include "terminal_text.h"

#include <string>
#include <vector>

namespace {

// The result of one parse.
struct Parsed {
    // The return value of parse_options. The tests read options only after checking that this is
    // true, and error only for input that must be refused.
    bool ok;
    Options options;
    std::string error;
    std::string printed;  // what the parser wrote on standard output and error
};

// Parses `args` (after the program's name) with $XSCREENSAVER_WINDOW set to
// `xscreensaver_window` (null: unset).
Parsed parse(const std::vector<std::string>& args, const char* xscreensaver_window = nullptr) {
    // The program's name fills argv[0], as it does for main, so the arguments under test begin at
    // index 1.
    std::vector<const char*> argv{"quindle"};
    // The vector keeps pointers into the strings of `args`, so the loop must go by reference:
    // pointers into a copy made for one pass would dangle by the time parse_options reads them.
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The closing null stands where main's argv has one and is left out of the count below:
    // {"--fps"} makes three entries here and an argument count of 2.
    argv.push_back(nullptr);
    Parsed p;
    // GoogleTest allows one capture per stream at a time, so each capture begun here has to be
    // ended by its GetCaptured call before the next parse. An early return in between would break
    // the following case.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.ok = parse_options(int(argv.size() - 1), argv.data(), xscreensaver_window, &p.options, &p.error);
    p.printed = testing::internal::GetCapturedStdout();
    p.printed += testing::internal::GetCapturedStderr();
    return p;
}

// The fields of `o` that differ from the defaults, as "name=value" words in
// a fixed order, so that a table can say all a parse must give and nothing
// else.
std::string summary(const Options& o) {
    // The comparison is with a freshly built Options, not with values written out here. An option
    // given its default value therefore leaves no word: "--delay 0" gives the empty summary.
    const Options d;
    std::string out;
    // The space goes before each word except the first, so the result has none at either end and
    // can be compared as a whole, as in "mode=fullscreen x11".
    auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
    // Indexed by the numeric value of the mode, so the names must stand in the order of the
    // enumeration. A mode added there needs its name here, or the lookup runs past the array.
    static const char* const kModes[] = {"window", "fullscreen", "root", "window-id"};
    if (o.mode != d.mode) add(std::string("mode=") + kModes[int(o.mode)]);
    // Written in decimal whatever the base of the argument: 0x12 appears as id=18.
    if (o.window_id != d.window_id) add("id=" + std::to_string(o.window_id));
    if (o.root_from_env) add("from-env");
    if (o.rots != d.rots) add("rots=" + std::to_string(o.rots));
    if (!o.module_path.empty()) add("module=" + o.module_path);
    if (o.help) add("help");
    if (o.version) add("version");
    if (o.config) add("config");
    if (o.fps) add("fps");
    if (o.delay_us != d.delay_us) add("delay=" + std::to_string(o.delay_us));
    if (!o.display.empty()) add("display=" + o.display);
    if (o.x11) add("x11");
    if (o.idle) add("idle");
    if (o.idle_timeout != 0) add("timeout=" + std::to_string(o.idle_timeout));
    // The signs come from the two edge flags, not from the numbers. An offset of 0 from the right
    // has no sign of its own, yet "320x240-0-0" must come back as typed and not as "+0+0".
    if (o.has_geometry) {
        const Geometry& g = o.geometry;
        std::string text = std::to_string(g.width) + "x" + std::to_string(g.height);
        if (g.has_position)
            text += (g.x_from_right ? "-" : "+") + std::to_string(g.x) + (g.y_from_bottom ? "-" : "+") +
                    std::to_string(g.y);
        add("geometry=" + text);
    }
    return out;
}

// Used for trace messages only. Nothing is quoted, so an argument that begins with a blank shows
// up as two blanks in a row.
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
    return out;
}

// One line: no newline at all (the program adds the only one).
bool one_line(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

// Every form of XScreenSaver's standard hack options (one dash or two, the
// value as the next argument or after '='), of the modes and of the other
// options, and what each gives.
struct GoodCase {
    // One element for each argument as the shell would pass it: "--delay=20000" is one element,
    // "-delay" with "20000" is two.
    std::vector<std::string> args;
    // Compared whole, so its words must stand in the order in which summary() writes them,
    // whatever the order of the arguments.
    const char* gives;  // summary() of the result
};
// An empty result means that the arguments are accepted and change no field, as for -visual,
// -install, -mono and -pair. The numbers include both ends of each range: 1 and 10 for --rots, 0
// and 10000000 for --delay, 1 and 86400 for --timeout. "0009" must be read as decimal 9, since
// leading zeros do not make a number octal.
const GoodCase kGoodCases[] = {
    {{},                                ""},
    {{"-fps"},                          "fps"},
    {{"--fps"},                         "fps"},
    {{"--fps", "-no-fps"},              ""},
    {{"-fps", "--no-fps"},              ""},
    {{"--no-fps", "--fps"},             "fps"},
    {{"-delay", "20000"},               "delay=20000"},
    {{"--delay", "0"},                  ""},
    {{"--delay=20000"},                 "delay=20000"},
    {{"-delay", "10000000"},            "delay=10000000"},
    {{"-display", ":7"},                "display=:7"},
    {{"--display", "host:7.1"},         "display=host:7.1"},
    {{"--x11"},                         "x11"},
    {{"-x", "--fullscreen"},            "mode=fullscreen x11"},
    {{"--display=:7"},                  "display=:7"},
    {{"-geometry", "640x480+10+20"},    "geometry=640x480+10+20"},
    {{"--geometry", "800x600"},         "geometry=800x600"},
    {{"--geometry=320x240-0-0"},        "geometry=320x240-0-0"},
    {{"-visual", "default"},            ""},
    {{"--visual", "best"},              ""},
    {{"--visual=TrueColor"},            ""},
    {{"-install"},                      ""},
    {{"--install"},                     ""},
    {{"-noinstall"},                    ""},
    {{"--noinstall"},                   ""},
    {{"-mono"},                         ""},
    {{"--mono"},                        ""},
    {{"-pair"},                         ""},
    {{"--pair"},                        ""},
    {{"-rots", "3"},                    "rots=3"},
    {{"--rots", "10"},                  "rots=10"},
    {{"--rots=1"},                      "rots=1"},
    {{"--rots", "0009"},                "rots=9"},
    {{"-full"},                         "mode=fullscreen"},
    {{"--window-id", "0x1fff0001"},     "mode=window-id id=536805377"},
    {{"-window-id", "536805377"},       "mode=window-id id=536805377"},
    {{"--window-id=0X12"},              "mode=window-id id=18"},
    {{"--module", "/some/quindle.so"},  "module=/some/quindle.so"},
    {{"--module=relative.so"},          "module=relative.so"},
    {{"--config"},                      "config"},
    {{"-conf"},                         "config"},
    {{"--idle"},                        "idle"},
    {{"--idle", "--timeout", "1"},      "idle timeout=1"},
    {{"-idle", "-timeout=86400"},       "idle timeout=86400"},
    {{"--timeout", "240", "--idle"},    "idle timeout=240"},
    {{"--fps", "--"},                   "fps"},
    {{"-rots", "3", "-rots", "4"},      "rots=4"},  // the last one wins
};

// Each form with each mode: the mode, and what the form gives.
TEST(Options, EveryFormOfEveryOptionInEveryMode) {
    // Here `gives` is the word that the mode adds to the summary. It is empty for --window, which
    // is the default mode and so never shows.
    struct Mode {
        const char* option;
        const char* gives;
    };
    for (const Mode& mode : {Mode{"--root", "mode=root"}, Mode{"--window", ""}, Mode{"-fullscreen", "mode=fullscreen"}}) {
        for (const GoodCase& c : kGoodCases) {
            // A copy, because the table is constant and the same row is used again with the next
            // mode.
            std::vector<std::string> args = c.args;
            // The mode goes first: a later --window-id is the mode then.
            args.insert(args.begin(), mode.option);
            SCOPED_TRACE(joined(args));
            Parsed p = parse(args);
            ASSERT_TRUE(p.ok) << p.error;
            std::string expected = c.gives;
            // A row that names a mode of its own overrides the one put in front, so its text
            // stands unchanged: --root with "-full" gives "mode=fullscreen". For the other rows
            // the mode's word goes first, where summary() puts it: --root with "-rots 3" gives
            // "mode=root rots=3".
            if (expected.find("mode=") == std::string::npos && *mode.gives)
                expected = std::string(mode.gives) + (expected.empty() ? "" : " ") + expected;
            // Comparing the whole summary also catches a field that the parser changed without
            // being asked to.
            EXPECT_EQ(summary(p.options), expected);
            EXPECT_EQ(p.printed, "");
        }
    }
}

// $XSCREENSAVER_WINDOW counts for --root only, and only when it is set.
TEST(Options, XScreenSaverWindowForRootOnly) {
    struct Case {
        std::vector<std::string> args;
        const char* xscreensaver_window;
        const char* gives;
    };
    // An empty variable counts as an unset one: both give plain root mode without "from-env".
    // "junk" passes under --window because the variable plays no part there, while kBadCases has
    // the same text refused under --root. The last two rows show that the final mode decides, not
    // the first one named.
    const Case cases[] = {
        {{"--root"},              "0x12",       "mode=root id=18 from-env"},
        {{"-root"},               "536805377",  "mode=root id=536805377 from-env"},
        {{"--root"},              "",           "mode=root"},
        {{"--root"},              nullptr,      "mode=root"},
        {{"--window"},            "0x12",       ""},
        {{"--window"},            "junk",       ""},
        {{"--window-id", "5"},    "0x12",       "mode=window-id id=5"},
        {{"--root", "--window"},  "0x12",       ""},  // the last mode wins
        {{"--window", "--root"},  "0x12",       "mode=root id=18 from-env"},
    };
    for (const Case& c : cases) {
        // The choice in parentheses keeps a null pointer from being appended to the string, which
        // would be undefined behaviour.
        SCOPED_TRACE(joined(c.args) + " with $XSCREENSAVER_WINDOW " +
                     (c.xscreensaver_window ? c.xscreensaver_window : "unset"));
        Parsed p = parse(c.args, c.xscreensaver_window);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(summary(p.options), c.gives);
    }
}

TEST(Options, HelpAndVersionInEveryForm) {
    // "--he" is accepted because a prefix that fits a single option is enough. "-w" in kBadCases
    // is refused, since it fits both --window and --window-id.
    for (const char* form : {"--help", "-help", "-h", "--he"}) {
        SCOPED_TRACE(form);
        Parsed p = parse({"--root", form});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_TRUE(p.options.help);
    }
    for (const char* form : {"--version", "-version", "-vers"}) {
        SCOPED_TRACE(form);
        Parsed p = parse({form});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_TRUE(p.options.version);
    }
    // An "=" with nothing after it still counts as giving a value, so this must be refused and not
    // be read as a plain --version.
    Parsed p = parse({"--version="});
    EXPECT_FALSE(p.ok) << "a switch takes no value";
    EXPECT_NE(p.error.find("no value"), std::string::npos) << p.error;
}

TEST(Options, HelpNamesEveryOptionAndTheRules) {
    // The check is a plain substring search: it asks that each word occur somewhere in the help,
    // and leaves the layout and the order free.
    const std::string help = usage_text();
    for (const char* option : {"--window", "--fullscreen", "--root", "-root", "--window-id", "--rots", "--fps",
                               "--no-fps", "--delay", "--display", "--geometry", "--visual", "--install",
                               "--noinstall", "--mono", "--pair", "--module", "--config", "--help", "--version",
                               "--x11", "--idle", "--timeout", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW", "quindle/settings",
                               "--rots N, else 6"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Bad input: parse_options refuses it with one line that quotes the value
// (or names the option) and says what was expected, and prints nothing.
const BadCase kBadCases[] = {
    {{"--bogus"},                    nullptr,     "--bogus"},
    {{"-bogus", "--root"},           nullptr,     "-bogus"},
    {{"extra"},                      nullptr,     "extra"},
    {{"--root", "extra"},            nullptr,     "extra"},
    {{"--fps", "--", "extra"},       nullptr,     "extra"},
    {{"-"},                          nullptr,     "\"-\""},
    {{"-+"},                         nullptr,     "-+"},
    {{"-:x"},                        nullptr,     "-:x"},
    {{"-w"},                         nullptr,     "--window-id"},  // ambiguous: both are named
    {{"-r", "3"},                    nullptr,     "--rots"},
    {{"--window=yes"},               nullptr,     "yes"},
    {{"-fps=1"},                     nullptr,     "\"1\""},
    {{"--no-fps=0"},                 nullptr,     "\"0\""},
    {{"--rots", "0"},                nullptr,     "\"0\""},
    {{"--rots", "11"},               nullptr,     "\"11\""},
    {{"--rots", "-3"},               nullptr,     "\"-3\""},
    {{"--rots", "+3"},               nullptr,     "\"+3\""},
    {{"--rots", " 3"},               nullptr,     "\" 3\""},
    {{"--rots", "3 "},               nullptr,     "\"3 \""},
    {{"--rots", "5.5"},              nullptr,     "\"5.5\""},
    {{"--rots", "fast"},             nullptr,     "\"fast\""},
    {{"--rots=99"},                  nullptr,     "\"99\""},
    {{"-rots", "99999999999999999999"}, nullptr,  "\"99999999999999999999\""},
    {{"--rots"},                     nullptr,     "--rots"},
    {{"-delay", "-1"},               nullptr,     "\"-1\""},
    {{"-delay", "10000001"},         nullptr,     "\"10000001\""},
    {{"--delay=1e3"},                nullptr,     "\"1e3\""},
    {{"--delay", "0x10"},            nullptr,     "\"0x10\""},
    {{"--delay", ""},                nullptr,     "\"\""},
    {{"-delay"},                     nullptr,     "--delay"},
    {{"-display"},                   nullptr,     "--display"},
    {{"--display="},                 nullptr,     "--display"},
    {{"-geometry", "640"},           nullptr,     "\"640\""},
    {{"-geometry", "0x480"},         nullptr,     "\"0x480\""},
    {{"-geometry", "640x480+10"},    nullptr,     "\"640x480+10\""},
    {{"-geometry", "640x480+10+"},   nullptr,     "\"640x480+10+\""},
    {{"--geometry=640x480+1+2junk"}, nullptr,     "\"640x480+1+2junk\""},
    {{"-geometry", " 640x480"},      nullptr,     "\" 640x480\""},
    {{"-geometry"},                  nullptr,     "--geometry"},
    {{"-visual"},                    nullptr,     "--visual"},
    {{"-install=yes"},               nullptr,     "\"yes\""},
    {{"--bogus\x1b[2J"},             nullptr,     "--bogus\\x1b[2J"},  // shown escaped
    {{"--window-id", "0xZZ"},        nullptr,     "\"0xZZ\""},
    {{"--window-id", "abc"},         nullptr,     "\"abc\""},
    {{"--window-id", "0"},           nullptr,     "\"0\""},
    {{"--window-id", "-5"},          nullptr,     "\"-5\""},
    {{"--window-id", "0x-5"},        nullptr,     "\"0x-5\""},
    {{"--window-id", "0x+5"},        nullptr,     "\"0x+5\""},
    {{"--window-id", "0x 5"},        nullptr,     "\"0x 5\""},
    {{"--window-id", " 0x12"},       nullptr,     "\" 0x12\""},
    {{"-window-id", "12x"},          nullptr,     "\"12x\""},
    {{"-window-id", "0x"},           nullptr,     "\"0x\""},
    {{"--window-id", "0x1ffffffff"}, nullptr,     "\"0x1ffffffff\""},
    {{"--window-id=4294967296"},     nullptr,     "\"4294967296\""},
    {{"--window-id"},                nullptr,     "--window-id"},
    {{"--idle", "--timeout", "0"},   nullptr,     "\"0\""},
    {{"--idle", "--timeout", "86401"}, nullptr,   "\"86401\""},
    {{"--idle", "--timeout", "1.5"}, nullptr,     "\"1.5\""},
    {{"--idle", "--timeout", "-1"},  nullptr,     "\"-1\""},
    {{"--idle", "--timeout"},        nullptr,     "--timeout"},
    {{"--timeout", "5"},             nullptr,     "--idle"},  // only beside --idle
    {{"--module"},                   nullptr,     "--module"},
    {{"--module="},                  nullptr,     "--module"},
    {{"--root"},                     "junk",      "\"junk\""},
    {{"-root"},                      "0x12g",     "\"0x12g\""},
    {{"-root"},                      "0x-12",     "\"0x-12\""},
};

TEST(Options, BadInputNamesTheValueAndWhatWasExpected) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(joined(c.args));
        // The variable is null, meaning unset, in all but the closing rows of the table, where its
        // own text is the bad input.
        Parsed p = parse(c.args, c.xscreensaver_window);
        EXPECT_FALSE(p.ok);
        // one_line() is false for empty text as well, so a refusal that gives no message fails
        // here.
        EXPECT_TRUE(one_line(p.error)) << p.error;
        // Many rows include the quotation marks in the text they look for. Without them, a row
        // such as "--rots 0" could be satisfied by a digit of the allowed range instead of the
        // quoted value.
        EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
        EXPECT_NE(p.error.find("expected"), std::string::npos) << p.error;
        EXPECT_EQ(p.printed, "");
    }
}

// A failed parse leaves *out as it was.
TEST(Options, BadInputLeavesTheOptionsAlone) {
    // The valid "--rots 3" stands before the unknown option on purpose. A parser that wrote each
    // option straight into *out would have stored the 3 by the time it met --bogus.
    std::vector<const char*> argv{"quindle", "--rots", "3", "--bogus", nullptr};
    Options o;
    o.display = "untouched";
    std::string error;
    // The count is 4: the program's name and three arguments, without the closing null.
    ASSERT_FALSE(parse_options(4, argv.data(), nullptr, &o, &error));
    EXPECT_EQ(o.display, "untouched");
    EXPECT_EQ(o.rots, 0);
}

// An unknown option one slip away from a real one (a letter missing, extra,
// wrong or swapped, or another case) names it; anything further names none.
TEST(Options, UnknownOptionNearARealOneNamesIt) {
    struct Case {
        const char* arg;
        const char* hint;  // the "did you mean" part, or null for none
    };
    // Longer words are given more room than one slip: "-fulscren" lacks two letters and still gets
    // its hint, while "--fu11scr33n", with four wrong ones, gets none. "--roos" is one letter away
    // from both --root and --rots, so the hint must name both.
    const Case cases[] = {
        {"--fulscreen",   "(did you mean --fullscreen?)"},
        {"--fullscreenn", "(did you mean --fullscreen?)"},
        {"-fulscren",     "(did you mean --fullscreen?)"},
        {"-Fullscreen",   "(did you mean --fullscreen?)"},
        {"--FULLSCREEN",  "(did you mean --fullscreen?)"},
        {"--rtos=3",      "(did you mean --rots?)"},
        {"--fsp",         "(did you mean --fps?)"},
        {"-nofps",        "(did you mean --no-fps?)"},
        {"--no-fsp",      "(did you mean --no-fps?)"},
        {"-winow",        "(did you mean --window?)"},
        {"-windw-id",     "(did you mean --window-id?)"},
        {"--moduel",      "(did you mean --module?)"},
        {"--vresion",     "(did you mean --version?)"},
        {"--roos",        "(did you mean --root or --rots?)"},
        {"fullscreen",    "(did you mean --fullscreen?)"},  // the dashes forgotten
        {"--bogus",       nullptr},
        {"-z",            nullptr},
        {"--fu11scr33n",  nullptr},
        {"extra",         nullptr},
        {"-",             nullptr},
        {"--",            nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        std::vector<std::string> args{c.arg};
        // "--" alone ends the options: the stray argument after it is the error.
        if (std::string(c.arg) == "--") args.push_back("3");
        Parsed p = parse(args);
        ASSERT_FALSE(p.ok);
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for the beginning of the message.
        EXPECT_EQ(p.error.rfind("unknown option ", 0), 0u) << p.error;
        if (c.hint) {
            EXPECT_NE(p.error.find(c.hint), std::string::npos) << p.error;
        } else {
            // For a row without a hint the whole phrase must be missing, so a hint that names a
            // wrong option fails too.
            EXPECT_EQ(p.error.find("did you mean"), std::string::npos) << p.error;
        }
        EXPECT_NE(p.error.find("expected"), std::string::npos) << p.error;
    }
}

TEST(Options, GeometryTable) {
    struct Case {
        const char* text;
        int width, height;
        // Tells "500x400" from "500x400+0+0": x and y are 0 for both, and only this flag says
        // whether a position was given.
        bool has_position;
        // Distances from an edge and never negative: "300x200-30+40" gives x = 30 with
        // x_from_right set, not x = -30.
        int x, y;
        bool x_from_right, y_from_bottom;
    };
    // Sizes run from 1 to 32767 and offsets from 0 to 32767. The row with 32767 four times holds
    // the upper limits, and the refused texts below go one past them with 32768.
    const Case accepted[] = {
        {"640x480+10+20",           640, 480, true,  10, 20, false, false},
        {"320X240-0-0",             320, 240, true,  0, 0, true, true},
        {"300x200-30+40",           300, 200, true,  30, 40, true, false},
        {"300x200+30-40",           300, 200, true,  30, 40, false, true},
        {"500x400",                 500, 400, false, 0, 0, false, false},
        {"1x1",                     1, 1, false, 0, 0, false, false},
        {"32767x32767+32767+32767", 32767, 32767, true, 32767, 32767, false, false},
        {"0640x0480",               640, 480, false, 0, 0, false, false},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.text);
        // A new Geometry for each row, so that a flag or an offset set by the row before cannot
        // make this one pass.
        Geometry g;
        ASSERT_TRUE(parse_geometry(c.text, &g));
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.has_position, c.has_position);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.x_from_right, c.x_from_right);
        EXPECT_EQ(g.y_from_bottom, c.y_from_bottom);
    }
    for (const char* text : {"640", "0x480", "640x0", "x480", "640x", "640x480+10", "640x480+10+",
                             "640x480+1+2junk", "640x480+1+2+3", "640x480++1+2", " 640x480", "640x480 ",
                             "-640x480", "32768x1", "1x32768", "1x1+32768+0", "1x1+0+32768",
                             "99999999999999999999x1", ""}) {
        SCOPED_TRACE(text);
        Geometry g;
        // No accepted text could produce -7, since widths start at 1, so finding it afterwards
        // proves that nothing was stored.
        g.width = -7;  // a refused text leaves it alone
        EXPECT_FALSE(parse_geometry(text, &g));
        EXPECT_EQ(g.width, -7);
    }
}

TEST(Options, WindowIdTable) {
    struct Case {
        const char* text;
        // Zero is free to mark a refusal because the parser refuses 0 itself as a window id, in
        // the forms "0" and "0x0".
        unsigned long id;  // 0: refused
    };
    // Ids must fit in 32 bits: 0xffffffff is the largest accepted. 4294967296 is one more and must
    // be refused, not wrapped round to 0. The last row has the value 1 but is refused for its long
    // run of zeros, while the short "007" is accepted as 7.
    const Case cases[] = {
        {"0x1fff0001", 0x1fff0001}, {"536805377", 536805377}, {"0X12", 0x12}, {"0xabcDEF", 0xabcdef},
        {"0xffffffff", 0xffffffff}, {"4294967295", 4294967295UL}, {"1", 1}, {"0x1", 1}, {"007", 7},
        {"0xZZ", 0}, {"abc", 0}, {"0", 0}, {"0x0", 0}, {"-5", 0}, {"0x-5", 0}, {"0x+5", 0}, {"+5", 0},
        {"0x 5", 0}, {" 0x12", 0}, {"5 ", 0}, {"12x", 0}, {"0x", 0}, {"x12", 0}, {"00x12", 0},
        {"0x1ffffffff", 0}, {"4294967296", 0}, {"0x12g", 0}, {"0x-12", 0}, {"junk", 0}, {"", 0},
        {"0x00000000000000001", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row has 99 as its id, so this start value shows whether a refused text left the
        // output alone.
        unsigned long id = 99;
        EXPECT_EQ(parse_window_id(c.text, &id), c.id != 0);
        EXPECT_EQ(id, c.id != 0 ? c.id : 99);
    }
}



// Every message of the parser that quotes outside text: the value of each
// option that checks its value, an unknown (or near-miss, or ambiguous)
// option's name, a stray argument, a value given to a switch, and
// $XSCREENSAVER_WINDOW.  Each is one line with no control byte, no C1
// control and only valid UTF-8, and a long text is cut.
TEST(Options, OutsideTextInEveryMessageIsEscaped) {
    // "@" in an argument stands for the outside text.
    struct Path {
        const char* name;
        std::vector<std::string> args;
        // When this is set the arguments hold no "@", and the text reaches the parser through the
        // second argument of parse() instead.
        bool via_environment;  // the text is $XSCREENSAVER_WINDOW
    };
    const Path paths[] = {
        {"--window-id value",    {"--window-id", "@"},  false},
        {"--rots value",         {"--rots", "@"},       false},
        {"--rots=value",         {"--rots=@"},          false},
        {"--delay value",        {"-delay", "@"},       false},
        {"--geometry value",     {"--geometry", "@"},   false},
        {"unknown option --",    {"--@"},               false},
        {"unknown option -",     {"-@"},                false},
        {"unknown near-miss",    {"--fulscreen@"},      false},
        {"ambiguous prefix",     {"-w=@"},              false},
        {"stray argument",       {"--root", "@"},       false},
        {"after --",             {"--", "@"},           false},
        {"switch given a value", {"--fps=@"},           false},
        {"--window=value",       {"--window=@"},        false},
        {"$XSCREENSAVER_WINDOW", {"--root"},            true},
    };
    for (const Path& path : paths) {
        for (std::size_t k = 0; k < hostile_texts().size(); ++k) {
            // The trace gives the number of the text, not the text itself, which would put its raw
            // bytes into the test's own output.
            SCOPED_TRACE(std::string(path.name) + ", text " + std::to_string(k));
            const std::string& text = hostile_texts()[k];
            std::vector<std::string> args = path.args;
            // Only the first "@" of each argument is replaced, and the search is not repeated, so
            // an "@" inside the inserted text stays as it is. "--rots=@" becomes one argument with
            // the text right after the "=".
            for (std::string& a : args)
                if (const std::string::size_type at = a.find('@'); at != std::string::npos) a.replace(at, 1, text);
            Parsed p = parse(args, path.via_environment ? text.c_str() : nullptr);
            ASSERT_FALSE(p.ok);
            std::size_t where = 0;
            // The streamed part is evaluated only once the check has failed, so `where` then
            // already holds the offset that terminal_safe reported. The bytes are printed in hex
            // to keep them from acting on the terminal.
            EXPECT_TRUE(terminal_safe(p.error, false, &where))
                << "raw byte at " << where << " of " << p.error.size() << ": " << hex(p.error.substr(where, 16));
            EXPECT_TRUE(one_line(p.error)) << hex(p.error.substr(0, 200));
            // The limit is on the whole message, the parser's own words included, so it holds
            // however long the quoted text was.
            EXPECT_LT(p.error.size(), 2000u) << "a long value is cut";
            EXPECT_EQ(p.printed, "");
        }
    }
}

}  // namespace
