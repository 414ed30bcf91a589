// The idle watcher: waits for the desktop to say the user has been quiet
// for the delay, runs the show as a child process until it ends (on the
// first input), and waits again; never while something inhibits idleness.
#ifndef QUINDLE_HOST_IDLE_WATCHER_H
#define QUINDLE_HOST_IDLE_WATCHER_H

#include <string>

struct WatcherOptions {
    std::string program;      // the quindle program the show runs
    unsigned delay_ms = 0;    // the quiet time before the show starts
    // The stored idle settings (idle_settings.h) whose delay the watcher
    // follows while it runs; "" when the delay was given on the command
    // line.
    std::string settings_file;
};

// Runs the watcher until SIGTERM, SIGINT or SIGHUP (status 0, any running
// show ended first) or until the desktop goes away or offers no way to
// watch it (one line on standard error, status 1).  The signals must be
// blocked in the calling thread, and no other thread may run yet.
int run_watcher(const WatcherOptions& options);

#endif
