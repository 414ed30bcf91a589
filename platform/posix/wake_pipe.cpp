/*
 * Wakes a poll() through a non-blocking pipe; a write that finds the pipe full may fail unnoticed,
 * since the waiting bytes keep it readable.
 */
#include "platform/posix/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

WakePipe::WakePipe() {
    if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

WakePipe::~WakePipe() {
    for (int fd : fds_)
        if (fd >= 0) close(fd);
}

void WakePipe::Wake() {
    if (fds_[1] < 0) return;
    const char c = 1;
    (void)!write(fds_[1], &c, 1);
}

void WakePipe::Drain() {
    char buf[16];
    while (fds_[0] >= 0 && read(fds_[0], buf, sizeof buf) > 0) {
    }
}
