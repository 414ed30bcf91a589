#include "settings/autostart.h"

#include "settings/watcher_lock.h"
#include "settings/atomic_file.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"
#include "platform/posix/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long a watcher asked to end may take to let go of its lock (it ends
// its show first, which takes well under a second), and a new one to take
// it.
constexpr auto kStopWait = std::chrono::seconds(10);
// How often the lock is looked at while waiting for a watcher.
constexpr auto kPoll = std::chrono::milliseconds(10);
// More than the watcher's command line can hold: its two paths and delay.
constexpr size_t kCmdlineMaxBytes = 64 * 1024;

// The user's configuration folder.
std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

}  // namespace

std::string autostart_entry_path() { return config_home() + "/autostart/quindle-idle.desktop"; }

std::string autostart_entry_text(const std::string& program) {
    // A path with spaces or quotes goes in double quotes, with the
    // characters that Exec reserves escaped.
    std::string exec = program;
    if (program.find_first_of(" \t\"'\\$`") != std::string::npos) {
        exec = "\"";
        for (char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') exec += "\\\\";
            exec += c;
        }
        exec += "\"";
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quindle when idle\n"
           "Comment=Shows the Quindle cube when the session has been idle for a while\n"
           "Exec=" + exec + " --idle\n"
           "Icon=quindle\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool write_autostart_entry(const std::string& program, std::string* error) {
    const std::string path = autostart_entry_path();
    // Under the same rules as the settings: never into a folder, nor
    // through a link, that another user could use to change Exec.
    ConfigFolder folder;
    FileFailure failure;
    if (folder.open(path, &failure) && folder.replace(autostart_entry_text(program), &failure)) return true;
    *error = with_values(_("cannot write {1}: {2}: {3}"), {printable(path), failure.what, failure.why});
    return false;
}

bool remove_autostart_entry(std::string* error) {
    const std::string path = autostart_entry_path();
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    const std::string why = std::strerror(errno);  // before the catalogue is read
    *error = with_values(_("cannot remove {1}: {2}"), {path, why});
    return false;
}

bool start_idle_watcher(const std::string& program, std::string* error) {
    if (running_watcher() != 0) return true;
    // The grandchild's pid comes back through the pipe (minus errno when
    // it could not be made).
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        *error = with_values(_("cannot start quindle --idle: {1}"), {why});
        return false;
    }
    FileDescriptor pid_in(pipe_fds[0]), pid_out(pipe_fds[1]);
    const pid_t child = fork();
    if (child < 0) {
        const std::string why = std::strerror(errno);
        *error = with_values(_("cannot start quindle --idle: {1}"), {why});
        return false;
    }
    if (child == 0) {
        // A session of its own, and a grandchild that init adopts: the
        // watcher outlives the panel.  Only async-signal-safe calls here.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            const pid_t sent = grandchild > 0 ? grandchild : -errno;
            if (write(pid_out.get(), &sent, sizeof sent) != ssize_t(sizeof sent)) _exit(1);
            _exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const char* argv[] = {program.c_str(), "--idle", nullptr};
        execv(program.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    pid_out.close();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t watcher = -1;
    ssize_t got;
    while ((got = read(pid_in.get(), &watcher, sizeof watcher)) < 0 && errno == EINTR) {
    }
    if (got != ssize_t(sizeof watcher) || watcher <= 0) {
        const std::string why = std::strerror(got == ssize_t(sizeof watcher) && watcher < 0 ? -watcher : EPIPE);
        *error = with_values(_("cannot start quindle --idle: {1}"), {why});
        return false;
    }
    // The new watcher watches once it holds the lock (or another one
    // that came first does), unless it ended at once.
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (running_watcher() == 0) {
        if (kill(watcher, 0) != 0 && errno == ESRCH) {
            *error = _("quindle --idle ended as soon as it started (its reason is on standard error)");
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *error = _("quindle --idle did not start watching in time");
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

RunningWatcher find_running_watcher() {
    RunningWatcher w;
    w.pid = running_watcher();
    if (w.pid == 0) return w;
    std::string cmdline;
    struct stat st;
    if (read_small_file("/proc/" + std::to_string(w.pid) + "/cmdline", kCmdlineMaxBytes, &cmdline, &st) != 0)
        return w;
    std::vector<std::string> args;
    for (std::string::size_type at = 0; at < cmdline.size();) {
        const std::string::size_type end = std::min(cmdline.find('\0', at), cmdline.size());
        args.push_back(cmdline.substr(at, end - at));
        at = end + 1;
    }
    if (args.size() < 3 || args.size() > 4 || args[2].empty() ||
        args[2].find_first_not_of("0123456789") != std::string::npos || args[2].size() > 9)
        return w;
    w.delay_ms = unsigned(std::stoul(args[2]));
    w.follows_settings = args.size() == 4;
    return w;
}

bool stop_idle_watcher() {
    const pid_t pid = running_watcher();
    if (pid == 0) return true;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (running_watcher() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}
