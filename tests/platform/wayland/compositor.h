// Test support: a private headless Wayland compositor that lives as long as
// the object -- sway 1.7 (run as an unprivileged user: it refuses root) or
// weston 10 -- with its screenshots, keys and outputs.
#ifndef QUINDLE_TESTS_WAYLAND_COMPOSITOR_H
#define QUINDLE_TESTS_WAYLAND_COMPOSITOR_H

#include "image.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

enum class CompositorKind { Sway, Weston };

struct CompositorSetup {
    int width = 1920, height = 1080;  // the first output's size
    bool xwayland = false;            // sway: start XWayland for X clients
};

class HeadlessCompositor {
public:
    // True when the compositor and its tools (grim, swaymsg and wtype for
    // sway; weston-screenshooter for weston) are installed.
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
    // A screenshot of one output (sway: by name; weston: its one output).
    // Empty when it cannot be taken.
    Image screenshot(const std::string& output = std::string()) const;
    // sway: types the key named by its keysym name ("q", "Escape") on a
    // virtual keyboard.
    bool key(const std::string& keysym_name) const;
    // sway: gives the seat a keyboard that stays (a virtual one held open)
    // and waits until the seat has it, so that a client has its keyboard
    // before key() types: each key() makes a keyboard of its own, whose
    // first key reaches only the clients that had a keyboard already.
    bool hold_keyboard();

    // Ends the compositor at once, as a crash would.
    void kill_now();

private:
    // Runs a tool as a client of this compositor; its exit status (-1 when
    // it did not run).  Its standard output goes to *output when given.
    int run_tool(const std::vector<std::string>& argv, std::string* output = nullptr) const;
    // Starts a tool as a client of this compositor and returns its pid.
    pid_t spawn_tool(const std::vector<std::string>& argv, int stdout_fd = -1) const;
    bool wait_ready();

    CompositorKind kind_;
    CompositorSetup setup_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string runtime_dir_;
    std::string socket_;
    std::string sway_socket_;
    pid_t keyboard_pid_ = -1;  // hold_keyboard's tool
};

#endif
