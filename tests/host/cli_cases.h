// Test support for the host's command-line tests: bad command lines, and
// outside text that a terminal would act on, for the checks that every
// message shows it escaped.
#ifndef QUINDLE_TESTS_HOST_CLI_CASES_H
#define QUINDLE_TESTS_HOST_CLI_CASES_H

#include <cstdio>
#include <string>
#include <vector>

// A command line the program refuses, and what its message must quote.
struct BadCase {
    std::vector<std::string> args;    // after the program's name
    const char* xscreensaver_window;  // null: unset
    const char* named;
};

// Escape sequences, C0 and C1 controls, invalid UTF-8, a forged second
// line, and 10 kB of escapes (for the cut of long values).
inline const std::vector<std::string>& hostile_texts() {
    static const std::vector<std::string> texts = {
        "\x1b]0;PWNED\x07",             // sets the terminal's title
        "\x1b[2J\x1b[H",                // clears the screen
        "\x9b" "6n",                    // raw C1 CSI: asks the terminal to answer
        "a\xc2\x9b" "31mb",             // the same CSI in UTF-8
        "\xff\xfe\xc0\xaf\xed\xa0\x80", // invalid UTF-8, overlong '/', a surrogate
        "line\rover\nnext\tx\x7f",      // CR, LF, TAB, DEL
        "\x1b[31m:99\nforged line",     // a second, forged message line
        [] {                            // 10 kB of escapes
            std::string s;
            while (s.size() < 10 * 1024) s += "\x1b[31m\x9b";
            return s;
        }(),
    };
    return texts;
}

// Bytes as hex, for a failure message that must not print them raw.
inline std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) std::snprintf(buf, sizeof buf, "%02x ", b), out += buf;
    return out;
}

#endif
