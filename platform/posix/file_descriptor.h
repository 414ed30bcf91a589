// A file descriptor closed when it goes out of scope.
#ifndef QUINDLE_PLATFORM_POSIX_FILE_DESCRIPTOR_H
#define QUINDLE_PLATFORM_POSIX_FILE_DESCRIPTOR_H

#include <unistd.h>

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; the error of close() in errno when it fails.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

#endif
