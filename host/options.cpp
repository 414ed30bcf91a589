#include "host/options.h"

#include "host/module_loader.h"
#include "settings/settings.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"

#include <algorithm>
#include <getopt.h>
#include <vector>

namespace {

// getopt's codes for our options, above every character it could return.
enum Code {
    kWindow = 256, kFullscreen, kRoot, kWindowId, kRots, kFps, kNoFps, kDelay, kDisplay, kGeometry,
    kVisual, kInstall, kNoInstall, kMono, kPair, kModule, kConfig, kHelp, kVersion, kX11, kAntialias,
    kNoAntialias, kIdle, kTimeout,
};

struct OptionRow {
    const char* name;      // without dashes
    Code code;
    const char* value;     // placeholder in the help text, null for a switch
    const char* expected;  // what its value must be, null for a switch
    // The help line; null lists the option beside the row above it.
    const char* help;
    const char* short_name = nullptr;  // its one-letter form in the help ("h"), null for none
};

constexpr const char* kWindowIdExpected = N_("an X window id, hex 0x... or decimal");

constexpr OptionRow kOptions[] = {
    {"window", kWindow, nullptr, nullptr,
     N_("show in a 1024x768 window (the default); q, Escape or closing it ends the show")},
    {"fullscreen", kFullscreen, nullptr, nullptr,
     N_("cover the screen, one cube per monitor; any key, button or pointer motion ends the show")},
    {"root", kRoot, nullptr, nullptr, N_("draw on $XSCREENSAVER_WINDOW when set, else on the root window")},
    {"window-id", kWindowId, "ID", kWindowIdExpected, N_("draw into the X window ID")},
    {"rots", kRots, "N", N_("a whole number from 1 to 10"),
     N_("rotation speed, 1 (slowest) to 10 (fastest); see Speed below")},
    {"fps", kFps, nullptr, nullptr, N_("show (or not) frames per second and CPU load in the bottom-left corner")},
    {"no-fps", kNoFps, nullptr, nullptr, nullptr},
    {"delay", kDelay, "US", N_("a whole number of microseconds from 0 to 10000000"),
     N_("wait at least US microseconds between frames (default 0: no extra wait)")},
    {"display", kDisplay, "NAME", N_("an X display name such as :0"), N_("use the X display NAME instead of $DISPLAY")},
    {"x11", kX11, nullptr, nullptr,
     N_("show through X11 ($DISPLAY, XWayland) even on a Wayland desktop ($WAYLAND_DISPLAY set)")},
    {"geometry", kGeometry, "WxH[+X+Y]",
     N_("WxH or WxH+X+Y, sizes 1 to 32767, offsets 0 to 32767"),
     N_("size (and place) of the --window window; ignored in the other modes")},
    {"antialias", kAntialias, nullptr, nullptr,
     N_("smooth (or not) the cube's edges by multisampling; the default is on with a "
     "GPU and off on software OpenGL, where it costs about six times the CPU")},
    {"no-antialias", kNoAntialias, nullptr, nullptr, nullptr},
    {"visual", kVisual, "V", N_("a visual name"),
     N_("accepted for XScreenSaver and ignored: the GL window chooses its own visual and colormap")},
    {"install", kInstall, nullptr, nullptr, nullptr},
    {"noinstall", kNoInstall, nullptr, nullptr, nullptr},
    {"mono", kMono, nullptr, nullptr, nullptr},
    {"pair", kPair, nullptr, nullptr, nullptr},
    {"module", kModule, "PATH", N_("the path of the module file quindle.so"), N_("load the screen-saver module from PATH")},
    {"config", kConfig, nullptr, nullptr, N_("open the settings panel (rotation speed); changes are saved at once")},
    {"idle", kIdle, nullptr, nullptr,
     N_("stay running and show --fullscreen whenever the user has been idle for --timeout")},
    {"timeout", kTimeout, "SECONDS", N_("a whole number of seconds from 1 to 86400"),
     N_("with --idle: the idle time before the show starts (default: the stored delay)")},
    {"help", kHelp, nullptr, nullptr, N_("show this help and exit"), "h"},
    {"version", kVersion, nullptr, nullptr, N_("show the version and exit")},
};
// The width of a terminal the help text fits, and the column its
// explanations start in.
constexpr std::string::size_type kHelpWidth = 80;
constexpr std::string::size_type kHelpColumn = 24;

// `text` broken at spaces into lines of at most kHelpWidth columns, the
// first starting at column `first` (already taken by the caller), every
// further one indented to column `indent`; a word longer than a line is
// left whole.  Ends with a newline.
std::string wrapped(const std::string& text, std::string::size_type first, std::string::size_type indent) {
    std::string out;
    std::string::size_type column = first;
    bool line_empty = true;
    std::string::size_type at = 0;
    while (at < text.size()) {
        const std::string::size_type end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        // Columns, not bytes: a translation's letters may take several.
        std::string::size_type width = 0;
        for (char c : word) width += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        if (!line_empty && column + 1 + width > kHelpWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += width;
        line_empty = false;
    }
    return out + "\n";
}

// Each paragraph of `text` (lines parted by "\n") wrapped from column 0.
std::string wrapped_paragraphs(const std::string& text) {
    std::string out;
    std::string::size_type at = 0;
    while (at < text.size()) {
        const std::string::size_type end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        out += line.empty() ? "\n" : wrapped(line, 0, 0);
        at = end + 1;
    }
    return out;
}

const OptionRow* find_code(int code) {
    for (const OptionRow& row : kOptions)
        if (row.code == code) return &row;
    return nullptr;
}

std::string long_name(const OptionRow& row) { return std::string("--") + row.name; }

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

std::string bad_value(const std::string& value, const std::string& where, const char* expected) {
    return with_values(_("bad value {1} for {2}: expected {3}"), {quoted(value), where, _(expected)});
}

// The edit distance between a and b, compared without case: insertions,
// deletions, substitutions and swaps of two neighbours count one each.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// The options `name` (without dashes and value) is a likely misspelling
// of: those nearest to it, when they are at most one edit away (two for a
// name of five letters or more), as "--a or --b"; "" when none is.
std::string near_options(const std::string& name) {
    constexpr std::size_t kLongName = 5;
    const std::size_t budget = name.size() >= kLongName ? 2 : 1;
    // Longer names than this cannot be within the budget of any option.
    if (name.size() > 32) return "";
    std::size_t best = budget;
    std::string out;
    for (const OptionRow& row : kOptions) {
        const std::size_t d = edit_distance(name, row.name);
        if (d > best) continue;
        if (d < best) out.clear();
        best = d;
        out += (out.empty() ? "" : _(" or ")) + long_name(row);
    }
    return out;
}

// The message for an argument getopt did not take: an unambiguous prefix
// of no option, a prefix of several, or not an option at all (naming the
// option it is probably a misspelling of, if any).
std::string not_an_option(const std::string& arg) {
    std::string name = arg.substr(arg.find_first_not_of('-') == std::string::npos ? arg.size()
                                                                                  : arg.find_first_not_of('-'));
    name = name.substr(0, name.find('='));
    std::string matches;
    int count = 0;
    if (!name.empty() && arg[0] == '-')
        for (const OptionRow& row : kOptions)
            if (std::string(row.name).compare(0, name.size(), name) == 0) {
                matches += (count++ ? ", " : "") + long_name(row);
            }
    if (count > 1) return with_values(_("ambiguous option {1}: expected one of {2}"), {quoted(arg), matches});
    const std::string near = name.empty() ? "" : near_options(name);
    if (!near.empty())
        return with_values(_("unknown option {1} (did you mean {2}?): expected one of the options of --help"),
                           {quoted(arg), near});
    return with_values(_("unknown option {1}: expected one of the options of --help"), {quoted(arg)});
}

// A whole number of decimal digits only (no spaces, signs or other junk)
// from 0 to max.
bool parse_decimal(const std::string& text, unsigned long long max, unsigned long long* value) {
    if (text.empty() || text.size() > 20) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned digit = unsigned(c - '0');
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

// Digits of base 16 only, at most max.
bool parse_hex(const std::string& text, unsigned long long max, unsigned long long* value) {
    if (text.empty() || text.size() > 16) return false;
    unsigned long long v = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return false;
        if (v > (max - digit) / 16) return false;
        v = v * 16 + digit;
    }
    *value = v;
    return true;
}

// Reads the digits at text[*at...] up to the first character in `stops`
// (or the end) as a number from min to max, moving *at past them.
bool read_field(const std::string& text, std::string::size_type* at, const char* stops, int min, int max,
                int* value) {
    const std::string::size_type end = text.find_first_of(stops, *at);
    const std::string digits = text.substr(*at, end == std::string::npos ? std::string::npos : end - *at);
    unsigned long long v = 0;
    if (!parse_decimal(digits, (unsigned long long)max, &v) || v < (unsigned long long)min) return false;
    *value = int(v);
    *at = end == std::string::npos ? text.size() : end;
    return true;
}

}  // namespace

bool parse_window_id(const std::string& text, unsigned long* id) {
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    unsigned long long v = 0;
    if (!(hex ? parse_hex(text.substr(2), 0xffffffffULL, &v) : parse_decimal(text, 0xffffffffULL, &v)) || v == 0)
        return false;
    *id = (unsigned long)v;
    return true;
}

bool parse_geometry(const std::string& text, Geometry* out) {
    constexpr int kMax = 32767;
    Geometry g;
    std::string::size_type at = 0;
    if (!read_field(text, &at, "xX", 1, kMax, &g.width) || at == text.size()) return false;
    ++at;
    if (!read_field(text, &at, "+-", 1, kMax, &g.height)) return false;
    if (at < text.size()) {
        g.has_position = true;
        g.x_from_right = text[at++] == '-';
        if (!read_field(text, &at, "+-", 0, kMax, &g.x) || at == text.size()) return false;
        g.y_from_bottom = text[at++] == '-';
        if (!read_field(text, &at, "+-", 0, kMax, &g.y) || at != text.size()) return false;
    }
    *out = g;
    return true;
}

bool parse_options(int argc, const char* const* argv, const char* xscreensaver_window, Options* out,
                   std::string* error) {
    std::vector<option> table;
    for (const OptionRow& row : kOptions)
        table.push_back({row.name, row.expected ? required_argument : no_argument, nullptr, row.code});
    table.push_back({nullptr, 0, nullptr, 0});

    // '+': stop at the first argument that is not an option (it is an
    // error, below) instead of moving it to the end; ':': a missing value
    // is told apart from an unknown option.  getopt itself prints nothing.
    optind = 0;
    opterr = 0;
    Options o;
    char* const* args = const_cast<char* const*>(argv);
    for (;;) {
        const int at = optind == 0 ? 1 : optind;
        const int code = getopt_long_only(argc, args, "+:", table.data(), nullptr);
        if (code == -1) break;
        const std::string arg = at < argc ? argv[at] : "";
        const OptionRow* row = find_code(code == ':' || code == '?' ? optopt : code);
        if (!row) {
            *error = not_an_option(arg);
            return false;
        }
        if (code == ':') {
            *error = with_values(_("missing value for {1}: expected {2}"), {long_name(*row), _(row->expected)});
            return false;
        }
        if (code == '?') {  // a switch given a value with '='
            *error = bad_value(arg.substr(arg.find('=') + 1), long_name(*row), N_("no value (the option is a switch)"));
            return false;
        }
        const std::string value = row->expected && optarg ? optarg : "";
        unsigned long long number = 0;
        bool good = true;
        switch (row->code) {
            case kWindow: o.mode = ShowMode::Window; break;
            case kFullscreen: o.mode = ShowMode::Fullscreen; break;
            case kRoot: o.mode = ShowMode::Root; break;
            case kWindowId:
                good = parse_window_id(value, &o.window_id);
                o.mode = ShowMode::WindowId;
                break;
            case kRots:
                good = parse_decimal(value, (unsigned long long)kRotsMax, &number) && number >= (unsigned long long)kRotsMin;
                o.rots = int32(number);
                break;
            case kFps: o.fps = true; break;
            case kNoFps: o.fps = false; break;
            case kDelay:
                good = parse_decimal(value, (unsigned long long)kDelayMax, &number);
                o.delay_us = bigtime_t(number);
                break;
            case kDisplay:
                good = !value.empty();
                o.display = value;
                break;
            case kX11: o.x11 = true; break;
            case kAntialias: o.antialias = Antialias::On; break;
            case kNoAntialias: o.antialias = Antialias::Off; break;
            case kGeometry:
                good = parse_geometry(value, &o.geometry);
                o.has_geometry = true;
                break;
            case kVisual:  // the GL window chooses its own visual
            case kInstall:
            case kNoInstall:
            case kMono:
            case kPair:
                break;
            case kModule:
                good = !value.empty();
                o.module_path = value;
                break;
            case kConfig: o.config = true; break;
            case kIdle: o.idle = true; break;
            case kTimeout:
                good = parse_decimal(value, kIdleTimeoutMax, &number) && number >= 1;
                o.idle_timeout = unsigned(number);
                break;
            case kHelp: o.help = true; break;
            case kVersion: o.version = true; break;
        }
        if (!good) {
            *error = bad_value(value, long_name(*row), row->expected);
            return false;
        }
    }
    if (optind < argc) {
        *error = not_an_option(argv[optind]);
        return false;
    }
    if (o.idle_timeout != 0 && !o.idle) {
        *error = _("--timeout is for --idle only: expected --idle beside it");
        return false;
    }
    if (o.mode == ShowMode::Root && xscreensaver_window && *xscreensaver_window) {
        if (!parse_window_id(xscreensaver_window, &o.window_id)) {
            *error = bad_value(xscreensaver_window, "$XSCREENSAVER_WINDOW", kWindowIdExpected);
            return false;
        }
        o.root_from_env = true;
    }
    *out = o;
    return true;
}

std::vector<OptionName> option_names() {
    std::vector<OptionName> out;
    for (const OptionRow& row : kOptions)
        out.push_back({row.name, row.value ? row.value : "", row.short_name ? row.short_name : "", !row.help});
    return out;
}

std::string usage_text() {
    std::string text = _("Usage: quindle [OPTION]...\n"
                         "Shows a colour cube puzzle that scrambles and solves itself, as a screen saver.\n\n");
    const std::size_t n = sizeof(kOptions) / sizeof(kOptions[0]);
    for (std::size_t i = 0; i < n; ++i) {
        const OptionRow& row = kOptions[i];
        std::string names = std::string("  ") + (row.short_name ? std::string("-") + row.short_name + ", " : "") +
                            long_name(row) + (row.value ? std::string(" ") + row.value : "");
        while (i + 1 < n && !kOptions[i + 1].help) {
            const std::string more = ", " + long_name(kOptions[++i]);
            // The names themselves wrap too, under the first name.
            const std::string::size_type line_start = names.rfind('\n') + 1;
            if (names.size() - line_start + more.size() > kHelpWidth) names += ",\n   " + more.substr(2);
            else names += more;
        }
        const std::string::size_type last_line = names.size() - (names.rfind('\n') + 1);
        if (last_line + 1 < kHelpColumn) names.resize(names.size() + (kHelpColumn - last_line), ' ');
        else names += "\n" + std::string(kHelpColumn, ' ');
        text += names + wrapped(_(row.help), kHelpColumn, kHelpColumn);
    }
    text += wrapped_paragraphs(
        std::string("\n") +
        _("Every option also works with one dash (-root, -delay 20000), takes its value "
          "after '=' too (--rots=3), and may be shortened while it stays unambiguous "
          "(-full for --fullscreen).") +
        "\n\n" +
        _("Speed: in a window XScreenSaver hands over (its saver window or its settings "
          "dialog's preview) the command line alone decides: --rots N, else 6, as its "
          "dialog shows. Everywhere else (MATE's screen saver, xsecurelock, the other "
          "modes) --rots N beats the stored setting, which --config edits.") +
        "\n\n" +
        _("Settings are read from $XDG_CONFIG_HOME/quindle/settings "
          "(default ~/.config/quindle/settings).") +
        "\n");
    text += wrapped_paragraphs(module_location_text());
    return text;
}
