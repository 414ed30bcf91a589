/*
 * Runs a Unix socket server on a thread of its own that handles its clients in one poll loop and
 * treats them all in the same chosen way. The constructor sets up the wake-up pipe and the socket,
 * then starts serve(); the destructor sets a flag, writes to the pipe and joins before it closes
 * what the thread was using. The counters are atomic because the thread updates them while others
 * may read them.
 */
#include "fake_server.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// The pause between two bytes of a drip.
constexpr int kDripMs = 50;

// One accepted client and how far into the answer it is.
struct Client {
    int fd;
    // The value size_t(-1) marks a client that has hung up and is waiting to be closed.
    size_t sent = 0;  // bytes of the answer written (Once: stops at its size)
};

}  // namespace

FakeServer::FakeServer(const std::string& path, FakeAnswer answer, std::string bytes)
    : path_(path), answer_(answer), bytes_(std::move(bytes)) {
    // Drip and Flood take offsets modulo the size of `bytes_`, so an empty answer is refused here
    // and ok() stays false.
    if (answer_ != FakeAnswer::Silent && bytes_.empty()) return;
    sockaddr_un addr{};
    // A path as long as sun_path is refused too, since the copy below needs room for the
    // terminating null.
    if (path_.size() >= sizeof addr.sun_path || pipe2(wake_, O_CLOEXEC) != 0) return;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // bind() fails on a path that already exists, such as a socket left by an earlier run.
    unlink(path_.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return;
    }
    // Set only once the socket listens, and before the thread starts, because serve() reads it.
    listen_fd_ = fd;
    thread_ = std::thread([this] { serve(); });
}

FakeServer::~FakeServer() {
    if (thread_.joinable()) {
        stop_ = true;
        const char byte = 0;
        (void)!write(wake_[1], &byte, 1);
        thread_.join();
    }
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

void FakeServer::serve() {
    std::vector<Client> clients;
    while (!stop_) {
        // Slots 0 and 1 are the pipe and the listening socket, so client i has slot i + 2.
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        for (const Client& c : clients) {
            short events = POLLIN;
            // POLLOUT is asked for only while there is something to send; an idle socket is nearly
            // always writable, and poll would return at once, over and over.
            if (answer_ == FakeAnswer::Flood || (answer_ == FakeAnswer::Once && c.sent < bytes_.size()))
                events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
        }
        const int n = poll(fds.data(), fds.size(), answer_ == FakeAnswer::Drip ? kDripMs : -1);
        if (n < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                clients.push_back({fd});
                ++clients_;
            }
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            // A client accepted in this round has no slot in `fds` yet and waits for the next
            // poll.
            const short revents = i + 2 < fds.size() ? fds[i + 2].revents : 0;
            if (revents & POLLIN) {
                char buf[4096];
                if (read(c.fd, buf, sizeof buf) == 0) c.sent = size_t(-1);  // gone: closed below
            }
            if (c.sent == size_t(-1)) continue;
            const char* data = nullptr;
            size_t len = 0;
            if (answer_ == FakeAnswer::Once && (revents & POLLOUT) && c.sent < bytes_.size()) {
                data = bytes_.data() + c.sent, len = bytes_.size() - c.sent;
            } else if (answer_ == FakeAnswer::Flood && (revents & POLLOUT)) {
                // Starts where the last write stopped within the repeated bytes: with 4 bytes and
                // 10 sent, 10 % 4 = 2, so the last two go next.
                data = bytes_.data() + c.sent % bytes_.size(), len = bytes_.size() - c.sent % bytes_.size();
            } else if (answer_ == FakeAnswer::Drip && n == 0) {
                data = bytes_.data() + c.sent % bytes_.size(), len = 1;
            }
            if (!data) continue;
            // MSG_NOSIGNAL keeps a client that has closed its end from killing the test program
            // with SIGPIPE. A partial write advances `sent` by just what was taken.
            const ssize_t w = send(c.fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w > 0) {
                c.sent += size_t(w);
                written_ += w;
            }
        }
        // Closed clients are erased only after the loop above, which needs the indexes to keep
        // matching `fds`.
        for (auto it = clients.begin(); it != clients.end();) {
            if (it->sent == size_t(-1)) {
                close(it->fd);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Client& c : clients) close(c.fd);
}
