// Showing text that came from outside (the command line, the environment,
// files) in a message for a terminal.
#ifndef QUINDLE_PLATFORM_KITS_TEXT_H
#define QUINDLE_PLATFORM_KITS_TEXT_H

#include <cstddef>
#include <string>

// `text` made safe to print: valid UTF-8 other than control characters
// passes unchanged; C0 bytes, DEL, C1 characters (U+0080..U+009F) and bytes
// that are not valid UTF-8 are shown as \xHH (one escape per byte), and a
// backslash as \\.  A text longer than `max_bytes` is cut at a character
// boundary and ends with "...".
std::string printable(const std::string& text, std::size_t max_bytes = 200);

// The length in bytes of the valid UTF-8 character that starts at
// text[pos], with its code point in *code; 0 when the bytes there are not
// valid UTF-8 (overlong forms, surrogates and code points above U+10FFFF
// included) or pos is at the end.
std::size_t utf8_char(const std::string& text, std::size_t pos, unsigned* code);

#endif
