/*
 * Both checks walk the bytes from the front and stop at the first offence; terminal_safe decodes
 * UTF-8 by hand and reports an offset, while one_clean_line looks at single bytes and returns the
 * reason as text.
 */
#include "terminal_text.h"

bool terminal_safe(const std::string& text, bool newlines, std::size_t* where) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned cp = s[i];
        std::size_t len = 1;
        if (cp >= 0x80) {
            // Lead byte: the sequence's length and lowest allowed value.
            unsigned lowest;
            if ((cp & 0xe0) == 0xc0) len = 2, cp &= 0x1f, lowest = 0x80;
            else if ((cp & 0xf0) == 0xe0) len = 3, cp &= 0x0f, lowest = 0x800;
            else if ((cp & 0xf8) == 0xf0) len = 4, cp &= 0x07, lowest = 0x10000;
            else len = 0, lowest = 0;
            // A stray continuation byte or invalid lead has len 0 and fails here, so i always
            // advances; a sequence cut off by the end fails before its missing bytes are read.
            bool ok = len != 0 && i + len <= n;
            for (std::size_t k = 1; ok && k < len; ++k) {
                ok = (s[i + k] & 0xc0) == 0x80;
                cp = (cp << 6) | (s[i + k] & 0x3f);
            }
            // C2 9B decodes to (2 << 6) | 0x1b = 0x9b, a C1 control, hence the last test.
            if (!ok || cp < lowest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp <= 0x9f) {
                if (where) *where = i;
                return false;
            }
        } else if ((cp < 0x20 && !(newlines && cp == '\n')) || cp == 0x7f) {
            if (where) *where = i;
            return false;
        }
        i += len;
    }
    return true;
}

std::string one_clean_line(const std::string& text) {
    if (text.empty() || text.back() != '\n') return "not one line ending in a newline";
    // Stops short of the final newline, already checked.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') return "more than one line";
        if (c < 0x20 || c == 0x7f) return "a control byte at " + std::to_string(i);
    }
    return "";
}
