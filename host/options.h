// The host's command line: which X window the show goes into, the speed
// override and the module to load.
#ifndef QUINDLE_HOST_OPTIONS_H
#define QUINDLE_HOST_OPTIONS_H

#include "platform/defs.h"

#include <string>

enum class ShowMode {
    Window,      // a 1024 x 768 managed window of our own (the default)
    Fullscreen,  // an override-redirect window covering the screen
    Root,        // $XSCREENSAVER_WINDOW, else the root window
    WindowId,    // the window given by --window-id
};

struct Options {
    ShowMode mode = ShowMode::Window;
    unsigned long window_id = 0;  // --window-id, or $XSCREENSAVER_WINDOW for --root
    bool root_from_env = false;   // --root found $XSCREENSAVER_WINDOW set
    int32 rots = 0;               // --rots, 0 when not given
    std::string module_path;      // --module, empty when not given
    bool help = false;
    bool version = false;
    bool config = false;          // --config: the settings panel instead of the show
};

// Parses argv (argv[0] is the program) and, for --root, the value of
// $XSCREENSAVER_WINDOW (xscreensaver_window, null when unset).  On bad input
// returns false with *error set to one line naming the value and what was
// expected.
bool parse_options(int argc, const char* const* argv, const char* xscreensaver_window, Options* out,
                   std::string* error);

// Reads a window id in hex (0x...) or decimal; false unless the whole text
// is such a number from 1 to 0xffffffff.
bool parse_window_id(const std::string& text, unsigned long* id);

// The text printed by --help.
std::string usage_text();

#endif
