#include "host/options.h"

#include "host/module_loader.h"
#include "host/settings.h"

#include <cerrno>
#include <cstdlib>

namespace {

// What an option does with the command line.
enum class Action { Mode, WindowId, Rots, Module, Config, Help, Version };

struct OptionRow {
    const char* name;       // the long form
    const char* alt;        // the single-dash form XScreenSaver passes, or null
    Action action;
    ShowMode mode;          // for Action::Mode
    const char* expected;   // what its value must be, null for a flag
    const char* help;
};

constexpr OptionRow kOptions[] = {
    {"--window",     nullptr,      Action::Mode,     ShowMode::Window,     nullptr,
     "show in a 1024x768 window (the default); q, Escape or closing it ends the show"},
    {"--fullscreen", nullptr,      Action::Mode,     ShowMode::Fullscreen, nullptr,
     "cover the screen; any key, button or pointer motion ends the show"},
    {"--root",       "-root",      Action::Mode,     ShowMode::Root,       nullptr,
     "draw on $XSCREENSAVER_WINDOW when set, else on the root window"},
    {"--window-id",  "-window-id", Action::WindowId, ShowMode::WindowId,
     "an X window id, hex 0x... or decimal", "draw into the X window ID"},
    {"--rots",       nullptr,      Action::Rots,     ShowMode::Window,
     "a whole number from 1 to 10", "rotation speed for this run, 1 (slowest) to 10 (fastest)"},
    {"--module",     nullptr,      Action::Module,   ShowMode::Window,
     "the path of the module file quindle.so", "load the screen-saver module from PATH"},
    {"--config",     nullptr,      Action::Config,   ShowMode::Window,     nullptr,
     "open the settings panel (rotation speed); changes are saved at once"},
    {"--help",       "-h",         Action::Help,     ShowMode::Window,     nullptr, "show this help and exit"},
    {"--version",    nullptr,      Action::Version,  ShowMode::Window,     nullptr, "show the version and exit"},
};
static_assert(sizeof(kOptions) / sizeof(kOptions[0]) == 9, "one row per option");

// Placeholder shown for an option's value in the help text.
const char* value_name(Action action) {
    switch (action) {
        case Action::WindowId: return " ID";
        case Action::Rots: return " N";
        case Action::Module: return " PATH";
        default: return "";
    }
}

// The row whose long or single-dash form is `name`, or null.
const OptionRow* find_option(const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name || (row.alt && name == row.alt)) return &row;
    return nullptr;
}

// Reads a whole decimal number from `text` into *value; false unless the
// text is nothing but such a number within int32.
bool parse_int32(const std::string& text, int32* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int32(v);
    return true;
}

// One line naming the bad value of `option` and what it expected.
std::string bad_value(const std::string& value, const char* where, const char* expected) {
    return "bad value \"" + value + "\" for " + where + ": expected " + expected;
}

}  // namespace

bool parse_window_id(const std::string& text, unsigned long* id) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || end == text.c_str() + (hex ? 2 : 0)) return false;
    if (v == 0 || v > 0xffffffffULL) return false;
    *id = (unsigned long)v;
    return true;
}

bool parse_options(int argc, const char* const* argv, const char* xscreensaver_window, Options* out,
                   std::string* error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool has_value = false;
        const std::string::size_type eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        const OptionRow* row = find_option(arg);
        if (!row) {
            *error = "unknown option \"" + std::string(argv[i]) + "\": expected one of the options of --help";
            return false;
        }
        if (row->expected && !has_value) {
            if (i + 1 >= argc) {
                *error = "missing value for " + arg + ": expected " + row->expected;
                return false;
            }
            value = argv[++i];
        } else if (!row->expected && has_value) {
            *error = bad_value(value, row->name, "no value (the option is a switch)");
            return false;
        }
        switch (row->action) {
            case Action::Mode:
                o.mode = row->mode;
                break;
            case Action::WindowId:
                if (!parse_window_id(value, &o.window_id)) {
                    *error = bad_value(value, row->name, row->expected);
                    return false;
                }
                o.mode = ShowMode::WindowId;
                break;
            case Action::Rots:
                if (!parse_int32(value, &o.rots) || o.rots < kRotsMin || o.rots > kRotsMax) {
                    *error = bad_value(value, row->name, row->expected);
                    return false;
                }
                break;
            case Action::Module:
                if (value.empty()) {
                    *error = bad_value(value, row->name, row->expected);
                    return false;
                }
                o.module_path = value;
                break;
            case Action::Config:
                o.config = true;
                break;
            case Action::Help:
                o.help = true;
                break;
            case Action::Version:
                o.version = true;
                break;
        }
    }
    if (o.mode == ShowMode::Root && xscreensaver_window && *xscreensaver_window) {
        if (!parse_window_id(xscreensaver_window, &o.window_id)) {
            *error = bad_value(xscreensaver_window, "$XSCREENSAVER_WINDOW",
                               "an X window id, hex 0x... or decimal");
            return false;
        }
        o.root_from_env = true;
    }
    *out = o;
    return true;
}

std::string usage_text() {
    std::string text =
        "Usage: quindle [OPTION]...\n"
        "Shows a colour cube puzzle that scrambles and solves itself, as a screen saver.\n\n";
    for (const OptionRow& row : kOptions) {
        std::string names = std::string("  ") + row.name + value_name(row.action);
        if (row.alt) names += std::string(", ") + row.alt + value_name(row.action);
        if (names.size() < 30) names.resize(30, ' ');
        else names += "\n" + std::string(30, ' ');
        text += names + row.help + "\n";
    }
    text +=
        "\nSettings are read from $XDG_CONFIG_HOME/quindle/settings "
        "(default ~/.config/quindle/settings).\n";
    text += module_location_text();
    return text;
}
