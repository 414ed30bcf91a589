// Test support: whether text is safe to show on a terminal, and whether a
// message is one clean line.
#ifndef QUINDLE_TESTS_TERMINAL_TEXT_H
#define QUINDLE_TESTS_TERMINAL_TEXT_H

#include <string>

// True when `text` is valid UTF-8 (no overlong form, surrogate or code point
// above U+10FFFF) holding no C0 control (newline allowed only when
// `newlines`), no DEL and no C1 control (U+0080..U+009F); otherwise false,
// with the offset of the first bad byte in *where.
bool terminal_safe(const std::string& text, bool newlines, std::size_t* where = nullptr);

// Why `text` is not one line ending in a newline without control bytes
// ("" when it is).
std::string one_clean_line(const std::string& text);

#endif
