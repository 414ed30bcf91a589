// Test support: a private headless Wayland compositor that lives as long as
// the object -- sway 1.7 (run as an unprivileged user: it refuses root),
// weston 10, KDE Plasma's KWin 5.27 (with a session bus of its own for its
// screenshots), GNOME's mutter 43 (as sway's user, with a session bus
// and PipeWire for its screen casts) or gnome-shell 43 on it (with a
// system bus too, and its Overview open at the start) -- with its
// screenshots, keys and outputs.
#ifndef QUINDLE_TESTS_WAYLAND_COMPOSITOR_H
#define QUINDLE_TESTS_WAYLAND_COMPOSITOR_H

#include "image.h"

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

enum class CompositorKind { Sway, Weston, KWin, Mutter, GnomeShell };

struct CompositorSetup {
    int width = 1920, height = 1080;  // the first output's size (KWin: logical, physical / scale)
    bool xwayland = false;            // sway: start XWayland for X clients
    double scale = 1;                 // KWin: the outputs' scale (1.5: fractional); mutter,
                                      // gnome-shell: every monitor's (an integer)
    bool second_output = false;       // mutter, gnome-shell: a 1280x1024 monitor right of the first;
                                      // KWin: a second output of the first's size
    bool no_decoration_plugin = false;  // KWin: its decoration plug-ins (Breeze's) hidden from it
};

class HeadlessCompositor {
public:
    // True when the compositor and its tools (grim, swaymsg and wtype for
    // sway; weston-screenshooter for weston; dbus-daemon for KWin) are
    // installed.
    static bool installed(CompositorKind kind);
    // The name tests print when they skip for want of it.
    static const char* name(CompositorKind kind);

    // Starts the compositor in a fresh runtime folder and waits until a
    // client can connect and its first output is there.  ok() tells
    // whether it did.
    HeadlessCompositor(CompositorKind kind, CompositorSetup setup = CompositorSetup());
    // Ends the compositor (SIGKILL after a grace) and removes its folder.
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    bool ok() const { return pid_ > 0 && ready_; }
    CompositorKind kind() const { return kind_; }
    pid_t pid() const { return pid_; }
    // The environment of a client of this compositor alone: its runtime
    // folder and socket, no X display (so that nothing can fall back to X11).
    std::map<std::string, std::string> client_env() const;
    // What the compositor printed so far (for a failing case).
    std::string log() const;

    // sway: runs `swaymsg <command>`; true when sway reports success.
    bool swaymsg(const std::string& command, std::string* output = nullptr) const;
    // sway: the answer to `swaymsg -t <type> -r` (get_tree, get_outputs).
    std::string sway_query(const std::string& type) const;
    // The names of the outputs (sway: from its IPC; weston: its one).
    std::vector<std::string> outputs() const;
    // A screenshot of one output (sway and KWin: by name, "" the first or
    // the active one; mutter: "Meta-0"; weston: its one output), in the
    // output's physical pixels.  Empty when it cannot be taken.
    Image screenshot(const std::string& output = std::string()) const;
    // sway: types the key named by its keysym name ("q", "Escape") on a
    // virtual keyboard.
    bool key(const std::string& keysym_name) const;
    // sway: gives the seat a keyboard that stays (a virtual one held open)
    // and waits until the seat has it, so that a client has its keyboard
    // before key() types: each key() makes a keyboard of its own, whose
    // first key reaches only the clients that had a keyboard already.
    bool hold_keyboard();

    // Input that stays for the compositor's seat, so that a client started
    // after it has its keyboard and pointer: mutter's and gnome-shell's
    // remote-desktop session (held by this object), KWin's fake input
    // (a helper client); false where the compositor has neither.  The
    // first event after the devices appear is lost: a Shift is sent.
    bool hold_input();
    // After hold_input(): a key pressed and released (by its keysym
    // name, "a"), the pointer moved by a few pixels, the left button
    // clicked.  True when the compositor took it.
    bool input_key(const std::string& keysym_name);
    bool input_motion();
    bool input_button();

    // KWin: one line per window, "caption|resource class|desktop file
    // name|X,Y WxH" (its frame's place and size in logical pixels), from
    // a script run in KWin; "" when it cannot be run.
    std::string kwin_windows() const;

    // gnome-shell: whether its Overview is open; false when it cannot be
    // asked.
    bool overview_active() const;
    // gnome-shell: closes its Overview and waits until it has; false when
    // it cannot be asked or stays open.
    bool close_overview() const;

    // Ends the compositor at once, as a crash would.
    void kill_now();

    // KWin, mutter, gnome-shell: the address of the session bus the
    // compositor runs on ("" for the others).
    const std::string& session_bus() const { return bus_address_; }

private:
    // Runs a tool as a client of this compositor; its exit status (-1 when
    // it did not run).  Its standard output goes to *output when given.
    int run_tool(const std::vector<std::string>& argv, std::string* output = nullptr) const;
    // Starts a tool as a client of this compositor and returns its pid.
    pid_t spawn_tool(const std::vector<std::string>& argv, int stdout_fd = -1) const;
    bool wait_ready();
    // Starts the compositor's session bus, or a system bus (as uid:gid
    // when as_user); false when it does not start.
    bool start_bus(bool as_user, uid_t uid, gid_t gid, bool system = false);
    // Starts a process of the compositor's session with its output in
    // `log_path`, as uid:gid when as_user; its pid.
    pid_t start_process(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log_path,
                        bool as_user, uid_t uid, gid_t gid) const;
    // mutter, gnome-shell: a monitor's picture ("Meta-0", "Meta-1")
    // through a screen cast of it.
    Image mutter_screenshot(const std::string& monitor) const;
    // mutter, gnome-shell: gives every monitor `scale` through its
    // display configuration; false when it refuses.
    bool mutter_scale(double scale) const;
    // KWin: an output's picture ("" the active one) through its
    // ScreenShot2 interface.
    Image kwin_screenshot(const std::string& output) const;

    CompositorKind kind_;
    CompositorSetup setup_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string runtime_dir_;
    std::string socket_;
    std::string sway_socket_;
    pid_t keyboard_pid_ = -1;  // hold_keyboard's tool
    pid_t bus_pid_ = -1;       // KWin's and mutter's session bus
    std::vector<pid_t> helpers_;  // mutter's PipeWire and its session manager
    std::string bus_address_;
    pid_t system_bus_pid_ = -1;  // gnome-shell's system bus
    // mutter's remote-desktop session: its connection (a GDBusConnection)
    // and object path, for as long as this object lives.
    void* input_bus_ = nullptr;
    std::string input_session_;
    // Calls a method of the remote-desktop session; true when it answered.
    bool remote_desktop(const char* method, void* args) const;
    // KWin's fake-input helper: its pid, the pipe to its commands and the
    // one from its answers.
    pid_t fake_input_pid_ = -1;
    int fake_input_to_ = -1, fake_input_from_ = -1;
    // Sends one command to the fake-input helper; true when it says "ok".
    bool fake_input(const std::string& command);
    // The helper's next line (without its newline), "" on a timeout or end.
    std::string fake_input_line();
};

// Waits up to `budget` until every pixel of `output` is near the colour
// 0xRRGGBB `rgb` (a locker's, say); the number of pixels that are not when
// the wait ends (size_t(-1): no screenshot), the last screenshot in *shot.
size_t wait_for_colour(HeadlessCompositor& compositor, const std::string& output, unsigned rgb,
                       std::chrono::milliseconds budget, Image* shot);

#endif
