// The host's command line: which X window the show goes into, the speed
// override, the module to load, and the standard options XScreenSaver's
// hacks take (-fps, -delay, -display, -geometry and the harmless visual and
// colormap ones).
#ifndef QUINDLE_HOST_OPTIONS_H
#define QUINDLE_HOST_OPTIONS_H

#include "settings/rots_setting.h"
#include "platform/kits/defs.h"

#include <string>
#include <vector>

enum class ShowMode {
    Window,      // a 1024 x 768 managed window of our own (the default)
    Fullscreen,  // an override-redirect window covering the screen
    Root,        // $XSCREENSAVER_WINDOW, else the root window
    WindowId,    // the window given by --window-id
};

// The rotation speed when neither the command line nor the stored settings
// give one: the module's own default, and the default of the slider in
// XScreenSaver's description (data/quindle.xml).
constexpr int32 kRotsDefault = rots_setting::kDefault;

// The largest --delay, in microseconds (10 s between frames).
constexpr bigtime_t kDelayMax = 10000000;

// The longest --timeout of --idle, in seconds (a day).
constexpr unsigned kIdleTimeoutMax = 86400;

// -geometry WxH or WxH+X+Y (X and Y may also be given as -X / -Y: that far
// from the right / bottom edge of the screen, as X11 geometry strings have it).
struct Geometry {
    int width = 0, height = 0;
    bool has_position = false;
    int x = 0, y = 0;
    bool x_from_right = false, y_from_bottom = false;
};

// Multisampling of the show's picture: --antialias, --no-antialias, or
// neither (on with a GPU, off on a software renderer).
enum class Antialias { Auto, On, Off };

struct Options {
    ShowMode mode = ShowMode::Window;
    unsigned long window_id = 0;  // --window-id, or $XSCREENSAVER_WINDOW for --root
    bool root_from_env = false;   // --root found $XSCREENSAVER_WINDOW set: XScreenSaver runs us
    int32 rots = 0;               // --rots, 0 when not given
    std::string module_path;      // --module, empty when not given
    bool help = false;
    bool version = false;
    bool config = false;          // --config: the settings panel instead of the show
    bool idle = false;            // --idle: wait for idleness and show then, again and again
    unsigned idle_timeout = 0;    // --timeout in seconds, 0 when not given
    bool fps = false;             // --fps (the last of --fps / --no-fps wins)
    bigtime_t delay_us = 0;       // --delay: extra microseconds between frames, 0 for none
    std::string display;          // --display, empty when not given ($DISPLAY)
    bool x11 = false;             // --x11: X11 (XWayland) even where $WAYLAND_DISPLAY is set
    Antialias antialias = Antialias::Auto;  // the last of --antialias / --no-antialias
    bool has_geometry = false;    // --geometry given (used by the --window mode only)
    Geometry geometry;
};

// Parses argv (argv[0] is the program) and, for --root, the value of
// $XSCREENSAVER_WINDOW (xscreensaver_window, null when unset).  Every option
// takes one dash or two, its value as the next argument or after '=', and
// may be shortened to any unambiguous prefix.  On bad input returns false
// with *error set to one line naming the value and what was expected.
// Touches no display and no environment.
bool parse_options(int argc, const char* const* argv, const char* xscreensaver_window, Options* out,
                   std::string* error);

// Reads a window id in hex (0x...) or decimal; false unless the whole text
// is such a number from 1 to 0xffffffff (no spaces, no signs).
bool parse_window_id(const std::string& text, unsigned long* id);

// Reads WxH or WxH{+-}X{+-}Y; false unless the whole text is such a string
// with sizes from 1 to 32767 and offsets from 0 to 32767.
bool parse_geometry(const std::string& text, Geometry* out);

// The text printed by --help: every line at most 80 columns.
std::string usage_text();

// One option of the command line, as --help and the manual list it.
struct OptionName {
    std::string name;        // without dashes: "rots"
    std::string value;       // its value's placeholder ("N"), empty for a switch
    std::string short_name;  // its one-letter form ("h" for -h), empty for none
    bool with_previous;      // listed on the line of the option before it
};

// Every option the command line takes, in the order --help lists them.
std::vector<OptionName> option_names();

#endif
