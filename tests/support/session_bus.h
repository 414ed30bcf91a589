// Test support: a D-Bus session bus of the test's own (a dbus-daemon in a
// process group of its own), so that a GTK program under test neither
// starts a bus of its own that outlives the test (GLib's X11 autolaunch)
// nor leaves the accessibility services it starts on the bus running.
#ifndef QUINDLE_TESTS_SESSION_BUS_H
#define QUINDLE_TESTS_SESSION_BUS_H

#include <string>
#include <sys/types.h>

class PrivateSessionBus {
public:
    // Starts the daemon for the clients of X display `display` (what the
    // bus starts is told that display: the accessibility bus names its
    // socket after it) and waits for its address; ok() tells whether it
    // did.
    explicit PrivateSessionBus(const std::string& display);
    // Ends the daemon and everything the bus started (all of its process
    // group), and waits until they are gone.
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool ok() const { return pid_ > 0 && !address_.empty(); }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }
    // Whether anything the bus started still runs.
    bool anything_running() const;

private:
    pid_t pid_ = -1;
    std::string address_;
};

#endif
