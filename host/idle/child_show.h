// The show the watcher runs: `quindle --fullscreen` as a child process, so
// that the waiting process never loads GL or the module.
#ifndef QUINDLE_HOST_IDLE_CHILD_SHOW_H
#define QUINDLE_HOST_IDLE_CHILD_SHOW_H

#include <functional>
#include <string>
#include <sys/types.h>

class ChildShow {
public:
    // `program` is the quindle program to run; `ended` is called from the
    // main loop with the child's wait status when a show ends by itself.
    ChildShow(std::string program, std::function<void(int)> ended);
    // Ends a running show (see stop()).
    ~ChildShow();
    ChildShow(const ChildShow&) = delete;
    ChildShow& operator=(const ChildShow&) = delete;

    // Starts the show; false with *error set when it cannot be started.
    bool start(std::string* error);
    bool running() const { return pid_ > 0; }
    // Asks a running show to end (SIGTERM), waits for it, and kills it when
    // it has not ended within a few seconds; `ended` is not called.
    void stop();

private:
    std::string program_;
    std::function<void(int)> ended_;
    pid_t pid_ = -1;
    unsigned watch_ = 0;  // the GLib child watch of pid_
};

#endif
