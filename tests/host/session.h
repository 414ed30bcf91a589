// Test support for the host's tests: a private X server with a connection
// of the test's own, and the quindle program run on it.
#ifndef QUINDLE_TESTS_HOST_SESSION_H
#define QUINDLE_TESTS_HOST_SESSION_H

#include "child.h"
#include "image.h"
#include "picture.h"
#include "wait.h"
#include "xvfb.h"

#include <X11/Xlib.h>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// How soon a signal must end the program here.  The program is built to
// end within 100 ms (it forces its exit 40 ms after the signal when the
// show has not ended by then; bench/signals measures it).  This bound is
// far more generous so that it holds with every core busy twice over,
// where ending a process of a score of threads was seen to take over a
// second, and for a sanitizer build, which checks its whole heap on the
// way out.  A show that did not end at all still fails it.
#if defined(__SANITIZE_ADDRESS__)
// A sanitizer build's clean exit checks the whole heap for leaks first:
// with four shows' threads and every core busy that alone was seen to take
// over 3 s.
constexpr auto kSignalBound = 8s;
#else
constexpr auto kSignalBound = 3s;
#endif

class Session {
public:
    // A server of width x height (and the extra Xvfb arguments) and a
    // connection to it; settings are read from an empty folder unless a
    // run's `env` names XDG_CONFIG_HOME.
    explicit Session(int width = 1024, int height = 768, std::vector<std::string> extra = {});
    // A nested server instead: `program` with `args` (Xephyr and its
    // screens), showing them on a private Xvfb of host_width x host_height.
    struct Nested {
        std::string program;
        std::vector<std::string> args;
        int host_width, host_height;
    };
    explicit Session(const Nested& nested);
    ~Session();
    bool ok() const { return server_.ok() && display_ != nullptr; }
    Display* display() const { return display_; }
    const std::string& display_name() const { return server_.name(); }
    // Kills the server at once, as a crash would; the test's connection is
    // dropped unclosed (closing it would end the test program).
    void kill_server() {
        abandon_connection(display_);
        display_ = nullptr;
        server_.kill_now();
    }

    // Stops and resumes the server (see PrivateXServer::freeze).
    void freeze_server() { server_.freeze(); }
    void resume_server() { server_.resume(); }

    // Runs quindle with `args` on this server, with `env` added.
    std::unique_ptr<Child> run(const std::vector<std::string>& args,
                               std::map<std::string, std::string> env = {});

    // A mapped top-level window of the test's own, filled with `rgb`.
    Window make_window(int x, int y, int width, int height, unsigned long rgb);
    // Screenshot of window w (default: the whole screen).
    Image shot(Window w = 0);
    // The first top-level window named `title`, or 0.
    Window find_named(const char* title);
    // The first top-level override-redirect window, or 0.
    Window find_override_redirect();
    // Whether the test's connection may grab the keyboard and the pointer
    // now (nobody else holds a grab); gives both back at once.
    bool can_grab();
    // Sends a synthetic key press of `keysym` to w.
    void send_key(Window w, unsigned long keysym);
    // Sends a synthetic button press to w.
    void send_button(Window w);
    // Sends the window manager's close request to w.
    void send_close(Window w);

private:
    // Opens the test's connection and the settings folder.
    void connect();

    std::unique_ptr<PrivateXServer> host_;  // a nested server's, or null
    PrivateXServer server_;
    Display* display_ = nullptr;
    std::string config_dir_;
};

// Waits until quindle's picture in `w` (0: the screen) shows the cube;
// keeps a PNG of the last picture when it never does.
bool wait_for_cube(Session& s, Window w, const std::string& name, std::chrono::milliseconds timeout = 60s);

#endif
