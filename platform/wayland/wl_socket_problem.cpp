#include "platform/wayland/wl_socket_problem.h"

#include "platform/kits/text.h"
#include "platform/posix/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

// What a file of mode `mode` is, for "... is X, not a socket".
const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a file of a known kind";
}

}  // namespace

std::string wayland_socket_path(const std::string& name, const char* runtime_dir) {
    if (!name.empty() && name[0] == '/') return name;
    if (!runtime_dir || !*runtime_dir) return "";
    return std::string(runtime_dir) + "/" + name;
}

std::string wayland_socket_problem(const std::string& name, const char* runtime_dir) {
    const std::string path = wayland_socket_path(name, runtime_dir);
    if (path.empty()) return "$XDG_RUNTIME_DIR is not set (expected the folder that holds the compositor's socket)";
    const std::string shown = "\"" + printable(path) + "\"";
    constexpr size_t kMaxPath = sizeof(sockaddr_un::sun_path) - 1;
    if (path.size() > kMaxPath)
        return "its socket path " + shown + " is " + std::to_string(path.size()) + " bytes long (expected at most " +
               std::to_string(kMaxPath) + ")";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "cannot reach its socket " + shown + ": " + std::strerror(errno);
    if (!S_ISSOCK(st.st_mode)) return shown + " is " + file_kind(st.st_mode) + ", not a socket";

    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int ok = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    // A full backlog (EAGAIN) is a compositor that is there but busy.
    if (ok == 0 || err == EAGAIN || err == EINPROGRESS) return "";
    return "its socket " + shown + " refuses the connection: " + std::strerror(err);
}
