#include "host/idle/child_show.h"

#include "platform/kits/translation.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <glib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a show asked to end may take before it is killed: a clean end
// takes well under a second even on a busy machine.
constexpr auto kStopGrace = std::chrono::seconds(5);

}  // namespace

ChildShow::ChildShow(std::string program, std::function<void(int)> ended)
    : program_(std::move(program)), ended_(std::move(ended)) {}

ChildShow::~ChildShow() { stop(); }

bool ChildShow::start(std::string* error) {
    if (running()) return true;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const std::string why = std::strerror(errno);  // before the catalogue is read
        *error = with_values(_("cannot start the show: {1}"), {why});
        return false;
    }
    if (pid == 0) {
        // The child gets every signal open, as a program started from a
        // shell has them; nothing but async-signal-safe calls from here.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The show goes with the watcher, however it ends (this thread,
        // the main loop's, lives as long as the watcher does); a watcher
        // gone before this was asked leaves the child with another parent.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        const char* argv[] = {program_.c_str(), "--fullscreen", nullptr};
        execv(program_.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    pid_ = pid;
    watch_ = g_child_watch_add(
        pid,
        [](GPid child, gint status, gpointer data) {
            auto* self = static_cast<ChildShow*>(data);
            g_spawn_close_pid(child);
            if (self->pid_ != child) return;
            self->pid_ = -1;
            self->watch_ = 0;
            self->ended_(status);
        },
        this);
    return true;
}

void ChildShow::stop() {
    if (!running()) return;
    if (watch_) g_source_remove(watch_);
    watch_ = 0;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_ || (got < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}
