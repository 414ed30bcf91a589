#include "host/idle/autostart.h"

#include "host/idle/watcher_lock.h"
#include "settings/atomic_file.h"
#include "platform/kits/translation.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a watcher asked to end may take to let go of its lock: it ends
// its show first, which takes well under a second.
constexpr auto kStopWait = std::chrono::seconds(10);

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
    int err = 0;
    if (!make_folders(folder_of(path), &err)) {
        *error = with_values(_("cannot make the folder of {1}: {2}"), {path, std::strerror(err)});
        return false;
    }
    struct stat st {};
    const bool exists = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    FileFailure failure;
    if (!replace_file_atomically(path, autostart_entry_text(program), exists ? &st : nullptr, &failure)) {
        *error = with_values(_("cannot write {1}: {2}: {3}"), {path, failure.what, failure.why});
        return false;
    }
    return true;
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
        if (fork() != 0) _exit(0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const char* argv[] = {program.c_str(), "--idle", nullptr};
        execv(program.c_str(), const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

bool stop_idle_watcher() {
    const pid_t pid = running_watcher();
    if (pid == 0) return true;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (running_watcher() != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
