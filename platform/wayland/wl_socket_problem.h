// Why a client cannot reach a Wayland compositor's socket, told in words a
// user can act on (libwayland itself only says that it failed).
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_SOCKET_PROBLEM_H
#define QUINDLE_PLATFORM_WAYLAND_WL_SOCKET_PROBLEM_H

#include <string>

// The path of the socket that the display `name` means: `name` itself when
// it is absolute, else `runtime_dir`/`name`; "" when it is relative and
// `runtime_dir` is null or empty.
std::string wayland_socket_path(const std::string& name, const char* runtime_dir);

// Why a connection to the display `name` ($WAYLAND_DISPLAY, "wayland-0"
// when unset) with the runtime folder `runtime_dir` ($XDG_RUNTIME_DIR, null
// when unset) cannot be made: $XDG_RUNTIME_DIR unset, a path too long for a
// socket address, a path that cannot be reached, something other than a
// socket there, or the socket's refusal (permission denied, connection
// refused).  One clause for a message, every outside text in it printable;
// "" when a connection to the socket can be made now.
std::string wayland_socket_problem(const std::string& name, const char* runtime_dir);

#endif
