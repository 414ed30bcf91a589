#include "host/x11/x_server_probe.h"

#include "platform/kits/kernel.h"
#include "platform/kits/translation.h"
#include "platform/posix/file_descriptor.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// The first byte of a connection's answer: success and the demand to
// authenticate (a refusal is 0).
constexpr unsigned char kSuccess = 1, kAuthenticate = 2;
// The fixed part of a successful answer's setup, after its first 8 bytes.
constexpr size_t kSetupFixedBytes = 32;

// What the wait for one step ended with.
enum class Step { Done, Late, Failed };

// Waits until `fd` is ready for `events` or `deadline` (system_time) passes.
Step wait_for(int fd, short events, bigtime_t deadline) {
    for (;;) {
        const bigtime_t left = deadline - system_time();
        if (left <= 0) return Step::Late;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int((left + 999) / 1000));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Step::Failed;
        if (n > 0) return (p.revents & events) ? Step::Done : Step::Failed;
    }
}

// Connects the non-blocking socket `fd` to `addr` by `deadline`.
Step connect_by(int fd, const sockaddr* addr, socklen_t len, bigtime_t deadline) {
    if (::connect(fd, addr, len) == 0) return Step::Done;
    if (errno != EINPROGRESS && errno != EAGAIN) return Step::Failed;
    const Step s = wait_for(fd, POLLOUT, deadline);
    if (s != Step::Done) return s;
    int err = 0;
    socklen_t n = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) == 0 && err == 0 ? Step::Done : Step::Failed;
}

// A connected socket to local display `number`: its abstract socket, else
// its file under /tmp/.X11-unix; -1 when neither takes the connection.
int connect_local(int number, bigtime_t deadline, bool* late) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (bool abstract : {true, false}) {
        FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (fd.get() < 0) return -1;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const size_t at = abstract ? 1 : 0;
        std::memcpy(addr.sun_path + at, path.c_str(), path.size());
        const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
        const Step s = connect_by(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len, deadline);
        if (s == Step::Late) *late = true;
        if (s == Step::Done) return ::dup(fd.get());
        if (s == Step::Late) return -1;
    }
    return -1;
}

// A connected socket to display `number` of the TCP host `host`; -1 when
// none of its addresses takes the connection.
int connect_tcp(const std::string& host, int number, bigtime_t deadline, bool* late) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0) return -1;
    int out = -1;
    for (addrinfo* a = found; a && out < 0 && !*late; a = a->ai_next) {
        FileDescriptor fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (fd.get() < 0) continue;
        const Step s = connect_by(fd.get(), a->ai_addr, a->ai_addrlen, deadline);
        if (s == Step::Late) *late = true;
        if (s == Step::Done) out = ::dup(fd.get());
    }
    ::freeaddrinfo(found);
    return out;
}

// Reads exactly `len` bytes into `buf` by `deadline`.
Step read_by(int fd, unsigned char* buf, size_t len, bigtime_t deadline) {
    size_t got = 0;
    while (got < len) {
        const Step s = wait_for(fd, POLLIN, deadline);
        if (s != Step::Done) return s;
        const ssize_t n = ::recv(fd, buf + got, len - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Step::Failed;
        got += size_t(n);
    }
    return Step::Done;
}

// Discards `len` bytes by `deadline`.
Step skip_by(int fd, size_t len, bigtime_t deadline) {
    unsigned char buf[4096];
    while (len > 0) {
        const size_t part = len < sizeof buf ? len : sizeof buf;
        const Step s = read_by(fd, buf, part, deadline);
        if (s != Step::Done) return s;
        len -= part;
    }
    return Step::Done;
}

}  // namespace

XAnswer x_server_answer(const char* name, bigtime_t budget) {
    if (!name || !*name) return XAnswer::Answered;
    char* host = nullptr;
    int number = 0, screen = 0;
    if (!xcb_parse_display(name, &host, &number, &screen)) return XAnswer::Answered;
    const std::string host_name = host ? host : "";
    std::free(host);
    // Other transports ("tcp/host", DECnet's "host::") are Xlib's alone.
    if (host_name.find('/') != std::string::npos || host_name.find(':') != std::string::npos) return XAnswer::Answered;

    const bigtime_t deadline = system_time() + budget;
    bool late = false;
    const bool local = host_name.empty() || host_name == "unix";
    FileDescriptor fd(local ? connect_local(number, deadline, &late) : connect_tcp(host_name, number, deadline, &late));
    if (fd.get() < 0) return late ? XAnswer::Late : XAnswer::Answered;

    // The connection's opening in our byte order: protocol 11.0, no
    // authorisation (a server that wants one answers with its refusal,
    // which is an answer).
    const uint16_t one = 1;
    unsigned char opening[12] = {};
    opening[0] = *reinterpret_cast<const unsigned char*>(&one) ? 'l' : 'B';
    const uint16_t major = 11;
    std::memcpy(opening + 2, &major, sizeof major);
    if (::send(fd.get(), opening, sizeof opening, MSG_NOSIGNAL) != ssize_t(sizeof opening)) return XAnswer::Answered;

    // The reply's first 8 bytes give the length of the rest in 4-byte units.
    unsigned char head[8];
    Step s = read_by(fd.get(), head, sizeof head, deadline);
    uint16_t units = 0;
    if (s == Step::Done) {
        std::memcpy(&units, head + 6, sizeof units);
        s = skip_by(fd.get(), size_t(units) * 4, deadline);
    }
    if (s == Step::Late) return XAnswer::Late;
    // An answer is a refusal (0), a success (1) whose setup holds at least
    // its fixed part, or a demand to authenticate (2); anything else is not
    // an X server's, whatever follows it.
    if (s == Step::Done && (head[0] > kAuthenticate || (head[0] == kSuccess && size_t(units) * 4 < kSetupFixedBytes)))
        return XAnswer::Garbled;
    // A server says nothing more until asked: bytes already waiting mean
    // one that floods.
    unsigned char more;
    if (s == Step::Done && ::recv(fd.get(), &more, 1, MSG_DONTWAIT | MSG_PEEK) == 1) return XAnswer::Garbled;
    return XAnswer::Answered;
}

std::string x_answer_failure(XAnswer answer, const std::string& shown, const char* source) {
    if (answer == XAnswer::Garbled)
        return with_values(_("the X server of the display \"{1}\" named by {2} sent something other than an answer "
                             "to a connection (expected an X server's answer alone)"),
                           {shown, source});
    return with_values(_("the X server of the display \"{1}\" named by {2} did not answer within {3} seconds "
                         "(expected a server that answers at once)"),
                       {shown, source, std::to_string(kXAnswerBudget / 1000000)});
}
