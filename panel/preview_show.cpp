/*
 * Runs the preview as a child process, at most one at a time for each object. Start ends the
 * previous child, spawns a new one and adds a GLib child watch, which needs a running main loop to
 * report the exit. A child that ends by itself reaches on_exit and the ended callback; one ended
 * by Stop does not.
 */
#include "panel/preview_show.h"

#include "platform/kits/translation.h"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The preview's window: smaller than the show's own default, so that it
// sits beside the panel.
constexpr const char* kPreviewGeometry = "640x480";

// Waits up to `ms` milliseconds for `pid` to end, reaping it; true if it did.
bool reaped_within(pid_t pid, int ms) {
    for (int waited = 0;; waited += 10) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        // ECHILD means there is no such child left to wait for, so it counts as ended.
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (waited >= ms) return false;
        const timespec tick{0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
}

}  // namespace

PreviewShow::PreviewShow(std::string program, std::function<void()> ended)
    : program_(std::move(program)), ended_(std::move(ended)) {}

PreviewShow::~PreviewShow() { Stop(); }

std::string PreviewShow::OwnProgram() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : "";
}

bool PreviewShow::Start(int rots, std::string* error) {
    Stop();
    // Must live until the spawn returns, as argv points into it.
    const std::string speed = std::to_string(rots);
    std::vector<char*> argv = {const_cast<char*>(program_.c_str()), const_cast<char*>("--window"),
                               const_cast<char*>("--geometry"), const_cast<char*>(kPreviewGeometry),
                               const_cast<char*>("--rots"), const_cast<char*>(speed.c_str()), nullptr};
    GError* failure = nullptr;
    GPid pid = 0;
    // The child must stay unreaped by GLib's spawn, or neither the watch nor waitpid could collect
    // its exit.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                       &pid, &failure)) {
        *error = with_values(_("cannot start the preview \"{1}\": {2}"),
                             {program_, failure ? failure->message : _("unknown error")});
        if (failure) g_error_free(failure);
        return false;
    }
    pid_ = pid;
    rots_ = rots;
    watch_ = g_child_watch_add(
        pid,
        +[](GPid child, gint, void* data) {
            g_spawn_close_pid(child);
            static_cast<PreviewShow*>(data)->on_exit();
        },
        this);
    return true;
}

void PreviewShow::Stop() {
    if (pid_ <= 0) return;
    // The watch would reap the show on the main loop; it is waited for here.
    if (watch_) g_source_remove(watch_);
    watch_ = 0;
    kill(pid_, SIGTERM);
    if (!reaped_within(pid_, 2000)) {
        // After about two seconds SIGKILL, which cannot be caught or ignored, lets the blocking
        // wait below finish.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

void PreviewShow::on_exit() {
    // Cleared before the callback, so that it may call Start, and so that a later Stop neither
    // removes a finished watch nor signals a reused pid.
    watch_ = 0;
    pid_ = -1;
    if (ended_) ended_();
}
