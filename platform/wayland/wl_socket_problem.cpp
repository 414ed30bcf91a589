/*
 * Finds why a Wayland socket cannot be reached by trying it, from the cheapest check to a real
 * connection. wayland_socket_problem() takes the path from wayland_socket_path(), checks its
 * length and what lies there, then connects; the first step that fails supplies the message.
 */
#include "platform/wayland/wl_socket_problem.h"

#include "platform/kits/text.h"
#include "platform/kits/translation.h"
#include "platform/posix/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

// What a file of mode `mode` is, for "... is X, not a socket".
const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return _("a folder");
    if (S_ISFIFO(mode)) return _("a FIFO");
    if (S_ISREG(mode)) return _("a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return _("a device");
    if (S_ISLNK(mode)) return _("a symbolic link");
    return _("not a file of a known kind");
}

}  // namespace

std::string wayland_socket_path(const std::string& name, const char* runtime_dir) {
    if (!name.empty() && name[0] == '/') return name;
    if (!runtime_dir || !*runtime_dir) return "";
    return std::string(runtime_dir) + "/" + name;
}

std::string wayland_socket_problem(const std::string& name, const char* runtime_dir) {
    const std::string path = wayland_socket_path(name, runtime_dir);
    if (path.empty()) return _("$XDG_RUNTIME_DIR is not set (expected the folder that holds the compositor's socket)");
    // For messages only; the system calls below take the path unchanged.
    const std::string shown = "\"" + printable(path) + "\"";
    // One byte is kept for the terminating null: Linux's sun_path has 108, so 107 fit, and the
    // memcpy of size() + 1 bytes below stays inside the array.
    constexpr size_t kMaxPath = sizeof(sockaddr_un::sun_path) - 1;
    if (path.size() > kMaxPath)
        return with_values(_("its socket path {1} is {2} bytes long (expected at most {3})"),
                           {shown, std::to_string(path.size()), std::to_string(kMaxPath)});
    struct stat st;
    // stat() follows symbolic links, so a link to a socket passes and a dangling one ends here
    // with ENOENT.
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;  // before the catalogue is read
        return with_values(_("cannot reach its socket {1}: {2}"), {shown, std::strerror(err)});
    }
    if (!S_ISSOCK(st.st_mode)) return with_values(_("{1} is {2}, not a socket"), {shown, file_kind(st.st_mode)});

    // Non-blocking, so that connect() returns EAGAIN at a full backlog instead of holding up the
    // caller.
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        const int err = errno;
        return with_values(_("cannot make a socket: {1}"), {std::strerror(err)});
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int ok = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    // A full backlog (EAGAIN) is a compositor that is there but busy.
    if (ok == 0 || err == EAGAIN || err == EINPROGRESS) return "";
    return with_values(_("its socket {1} refuses the connection: {2}"), {shown, std::strerror(err)});
}
