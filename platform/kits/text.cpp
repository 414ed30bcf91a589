/*
 * Decodes UTF-8 one character at a time and turns text into a printable form. Both public
 * functions rely on utf8_length for validation: printable walks the input with it, copying,
 * doubling or escaping what it finds, while utf8_char checks a single position. No state is kept
 * between calls.
 */
#include "platform/kits/text.h"

namespace {

// Length of the valid UTF-8 sequence that starts `s` (at most `n` bytes
// long), 0 when it is not one: overlong forms, surrogates and code points
// above U+10FFFF are refused.
std::size_t utf8_length(const unsigned char* s, std::size_t n, unsigned* code) {
    const unsigned c = s[0];
    std::size_t len;
    unsigned min, cp;
    if (c < 0x80) {
        *code = c;
        return 1;
    } else if (c >= 0xc2 && c <= 0xdf) {
        len = 2, min = 0x80, cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3, min = 0x800, cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: for e2 82 ac, cp goes 0x2, 0x82, 0x20ac.
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    *code = cp;
    return len;
}

void append_escape(std::string* out, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    *out += "\\x";
    *out += kHex[byte >> 4];
    *out += kHex[byte & 0xf];
}

}  // namespace

std::string printable(const std::string& text, std::size_t max_bytes) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // The limit counts input bytes and is tested between characters, so a character that
        // starts below it is finished, and escapes can make the output longer than max_bytes.
        if (i >= max_bytes) {
            out += "...";
            break;
        }
        unsigned code = 0;
        const std::size_t len = utf8_length(s + i, n - i, &code);
        if (len == 0 || code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f)) {
            // An invalid byte is escaped alone and decoding restarts at the next one; U+0085 is
            // valid, so both its bytes go together as \xc2\x85.
            for (std::size_t k = 0; k < (len ? len : 1); ++k) append_escape(&out, s[i + k]);
            i += len ? len : 1;
        } else if (code == '\\') {
            out += "\\\\";
            ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

std::size_t utf8_char(const std::string& text, std::size_t pos, unsigned* code) {
    // utf8_length reads its first byte unconditionally, so at least one must remain.
    if (pos >= text.size()) return 0;
    return utf8_length(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos, code);
}
