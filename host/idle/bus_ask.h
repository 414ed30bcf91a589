// One question to a service on D-Bus whose answer is a boolean, asked
// without blocking the main loop: the lock and inhibit watchers' calls.
#ifndef QUINDLE_HOST_IDLE_BUS_ASK_H
#define QUINDLE_HOST_IDLE_BUS_ASK_H

#include <functional>
#include <gio/gio.h>

// Calls `method` of `interface` at `path` of `name` on `bus` with `args`
// (may be null) and hands the answer -- a (b), or a (v) holding a b, as
// org.freedesktop.DBus.Properties.Get gives it -- to `answer` from the
// main loop; `answer` is not called when the call fails or `cancel` is
// cancelled first.
void ask_bool(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
              GVariant* args, GCancellable* cancel, std::function<void(bool)> answer);

#endif
