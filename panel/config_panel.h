// `quindle --config`: the settings panel, a GTK window in which the module
// shows its configuration view.  It is built as quindle-panel.so, which the
// program loads only for --config (so that a show never maps GTK); its one
// export is quindle_config_panel, which calls run_config_panel.
#ifndef QUINDLE_PANEL_CONFIG_PANEL_H
#define QUINDLE_PANEL_CONFIG_PANEL_H

#include <string>

class BScreenSaver;

// Shows the module's panel in a window titled "Quindle settings", with the
// program's icon and the show turning below it at the panel's speed, until
// the user closes it (window manager, Escape, Ctrl+W, Ctrl+Q or the Close
// button) or SIGTERM,
// SIGINT or SIGHUP arrives (these must be blocked in every thread; they
// are taken between two saves, never during one).  After every message
// the panel handles, and once more on close, the module's SaveState is
// written to `settings_path` when it differs from what was last stored.
// Returns the exit status: 0, or 1 when there is no display or the last
// settings could not be written.
int run_config_panel(BScreenSaver* saver, const std::string& settings_path);

extern "C" int quindle_config_panel(BScreenSaver* saver, const char* settings_path);

#endif
