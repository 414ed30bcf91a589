#include "host/idle/x11_suspensions.h"

#include <X11/extensions/XRes.h>
#include <X11/extensions/record.h>
#include <chrono>
#include <glib-unix.h>
#include <glib.h>
#include <iterator>
#include <poll.h>
#include <set>

namespace {

// MIT-SCREEN-SAVER's Suspend request: its minor opcode, and where its
// 32-bit "suspend" field lies (non-zero in either byte order to suspend).
constexpr unsigned char kSuspendMinor = 5;
constexpr unsigned long kSuspendFieldAt = 4;
// How long the server may take to start the recording.
constexpr auto kStartBudget = std::chrono::seconds(10);

// Either connection broke: the server is gone.
void on_lost(Display*, void* self) { static_cast<X11Suspensions*>(self)->lost(); }

}  // namespace

X11Suspensions::X11Suspensions(const std::string& display_name, int saver_opcode, std::function<void()> lost)
    : saver_opcode_(saver_opcode), lost_(std::move(lost)) {
    control_ = XOpenDisplay(display_name.c_str());
    if (!control_) return;
    XSetIOErrorExitHandler(control_, on_lost, this);
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(control_, &major, &minor)) return;
    XRecordRange* range = XRecordAllocRange();
    if (!range) return;
    range->ext_requests.ext_major.first = range->ext_requests.ext_major.last = (unsigned char)saver_opcode;
    range->ext_requests.ext_minor.first = range->ext_requests.ext_minor.last = kSuspendMinor;
    // Without X-Resource to ask which clients are left, their ends are
    // recorded too.
    int event_base = 0, error_base = 0;
    clients_known_ = XResQueryExtension(control_, &event_base, &error_base);
    range->client_died = clients_known_ ? False : True;
    XRecordClientSpec clients = XRecordAllClients;
    context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control_, False);
    if (!context_) return;
    data_ = XOpenDisplay(display_name.c_str());
    if (!data_) return;
    XSetIOErrorExitHandler(data_, on_lost, this);
    const auto intercepted = [](XPointer self, XRecordInterceptData* d) {
        static_cast<X11Suspensions*>(static_cast<void*>(self))
            ->on_record(d->category, d->id_base, d->data, d->data_len * 4ul);
        XRecordFreeData(d);
    };
    if (!XRecordEnableContextAsync(data_, context_, intercepted, reinterpret_cast<XPointer>(this))) {
        XCloseDisplay(data_);
        data_ = nullptr;
        return;
    }
    XFlush(data_);
    // Recording from here on: whatever a client suspends after the
    // watcher has started is seen.
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    while (!started_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd connection{ConnectionNumber(data_), POLLIN, 0};
        if (::poll(&connection, 1, int(left.count()) + 1) > 0) read();
    }
    watch_ = g_unix_fd_add(
        ConnectionNumber(data_), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer self) -> gboolean {
            static_cast<X11Suspensions*>(self)->read();
            return G_SOURCE_CONTINUE;
        },
        this);
}

X11Suspensions::~X11Suspensions() {
    if (watch_) g_source_remove(watch_);
    if (control_ && context_) {
        XRecordDisableContext(control_, context_);
        XRecordFreeContext(control_, context_);
        XSync(control_, False);
    }
    if (data_) XCloseDisplay(data_);
    if (control_) XCloseDisplay(control_);
}

bool X11Suspensions::any() {
    if (held_.empty() || !clients_known_) return !held_.empty();
    int count = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(control_, &count, &clients)) return !held_.empty();
    std::set<unsigned long> alive;
    for (int i = 0; i < count; ++i) alive.insert(clients[i].resource_base);
    if (clients) XFree(clients);
    for (auto it = held_.begin(); it != held_.end();)
        it = alive.count(it->first) ? std::next(it) : held_.erase(it);
    return !held_.empty();
}

void X11Suspensions::read() {
    // XRecordProcessReplies reads only what is queued: read the socket first.
    XEventsQueued(data_, QueuedAfterReading);
    XRecordProcessReplies(data_);
}

void X11Suspensions::on_record(int category, unsigned long client, const unsigned char* data, unsigned long length) {
    if (category == XRecordStartOfData) started_ = true;
    if (category == XRecordClientDied) {
        held_.erase(client);
        return;
    }
    if (category != XRecordFromClient || length < kSuspendFieldAt + 4 || data[0] != saver_opcode_ ||
        data[1] != kSuspendMinor)
        return;
    const bool suspend = data[kSuspendFieldAt] | data[kSuspendFieldAt + 1] | data[kSuspendFieldAt + 2] |
                         data[kSuspendFieldAt + 3];
    // The server counts each client's suspensions, and ignores a release
    // from one that holds none.
    if (suspend) {
        ++held_[client];
    } else {
        const auto it = held_.find(client);
        if (it != held_.end() && --it->second == 0) held_.erase(it);
    }
}
