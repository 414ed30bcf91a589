// A pipe that wakes a thread waiting in poll(): Wake() from any thread
// makes fd() readable until the waiter drains it.
#ifndef QUINDLE_PLATFORM_POSIX_WAKE_PIPE_H
#define QUINDLE_PLATFORM_POSIX_WAKE_PIPE_H

class WakePipe {
public:
    // Opens the pipe (both ends non-blocking); fd() is -1 when it could not.
    WakePipe();
    // Closes both ends.
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // The end to poll for reading.
    int fd() const { return fds_[0]; }
    // Makes fd() readable; any thread.
    void Wake();
    // Reads every byte waiting, so that fd() is quiet again.
    void Drain();

private:
    int fds_[2] = {-1, -1};
};

#endif
