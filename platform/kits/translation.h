// The texts a user reads, in the user's language: the message catalogue
// "quindle" (po/ in the source, share/locale once installed), looked up
// through gettext with LANGUAGE, LC_ALL, LC_MESSAGES and LANG.  Without a
// translation a text stays as written, in English.
#ifndef QUINDLE_PLATFORM_KITS_TRANSLATION_H
#define QUINDLE_PLATFORM_KITS_TRANSLATION_H

#include <libintl.h>

#include <initializer_list>
#include <string>

// The catalogue's name.
constexpr const char* kTextDomain = "quindle";

// `text` translated (the keyword xgettext looks for).
#define _(text) dgettext(kTextDomain, text)
// The form of `singular` or `plural` that the language uses for the
// number `n` (the keyword xgettext looks for, with both forms).
#define P_(singular, plural, n) dngettext(kTextDomain, singular, plural, (unsigned long)(n))
// `text` marked for the catalogue where it is written, translated where it
// is used with _().
#define N_(text) text

// `pattern` with {1}, {2}, ... replaced by the values in that order, so
// that a translation may put them where its language wants them.
inline std::string with_values(const std::string& pattern, std::initializer_list<std::string> values) {
    std::string out;
    for (std::string::size_type at = 0; at < pattern.size();) {
        const std::string::size_type open = pattern.find('{', at);
        const std::string::size_type close = open == std::string::npos ? open : pattern.find('}', open);
        if (close == std::string::npos) {
            out += pattern.substr(at);
            break;
        }
        const std::string number = pattern.substr(open + 1, close - open - 1);
        const std::size_t n = number.size() == 1 && number[0] >= '1' && number[0] <= '9' ? std::size_t(number[0] - '0') : 0;
        out += pattern.substr(at, open - at);
        if (n >= 1 && n <= values.size())
            out += *(values.begin() + (n - 1));
        else
            out += pattern.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

#endif
