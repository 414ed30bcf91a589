#include "compositor.h"

#include "picture_files.h"

#include <wayland-client.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The unprivileged user that sway runs as when the tests run as root.
constexpr const char* kSwayUser = "quindle-wl";
// How long the compositor may take to come up on a busy machine (it is
// ready in about 0.1 s on an idle one).
constexpr auto kStartBudget = std::chrono::seconds(60);
// How long a compositor may take to end after SIGTERM before SIGKILL.
constexpr auto kEndGrace = std::chrono::seconds(5);

bool executable(const char* path) { return access(path, X_OK) == 0; }

// The whole content of a file, "" when it cannot be read.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removes a folder and the files directly in it.
void remove_folder(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            unlink((dir + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// The user sway runs as: made once (tests may race to make it).
bool sway_user(uid_t* uid, gid_t* gid) {
    passwd* pw = getpwnam(kSwayUser);
    if (!pw) {
        const std::string cmd = std::string("useradd --system --no-create-home --home-dir /nonexistent "
                                            "--shell /usr/sbin/nologin ") + kSwayUser + " >/dev/null 2>&1";
        (void)!std::system(cmd.c_str());
        pw = getpwnam(kSwayUser);
    }
    if (!pw) return false;
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    return true;
}

// True when a client can connect to the socket and see an output.
bool has_output(const std::string& socket_path) {
    wl_display* d = wl_display_connect(socket_path.c_str());
    if (!d) return false;
    struct Seen {
        bool output = false;
    } seen;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "wl_output") == 0) static_cast<Seen*>(data)->output = true;
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* r = wl_display_get_registry(d);
    wl_registry_add_listener(r, &listener, &seen);
    wl_display_roundtrip(d);
    wl_registry_destroy(r);
    wl_display_disconnect(d);
    return seen.output;
}

// The sway IPC socket in the runtime folder, "" before sway made it.
std::string find_sway_socket(const std::string& dir) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strncmp(e->d_name, "sway-ipc.", 9) == 0) found = dir + "/" + e->d_name;
        closedir(d);
    }
    return found;
}

// The newest file in `dir` whose name starts with `prefix`, "" when none.
std::string newest_file(const std::string& dir, const std::string& prefix) {
    std::string best;
    time_t best_time = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
            struct stat st;
            const std::string path = dir + "/" + e->d_name;
            if (stat(path.c_str(), &st) == 0 && (best.empty() || st.st_mtime >= best_time)) {
                best = path;
                best_time = st.st_mtime;
            }
        }
        closedir(d);
    }
    return best;
}

}  // namespace

bool HeadlessCompositor::installed(CompositorKind kind) {
    if (kind == CompositorKind::Sway)
        return executable("/usr/bin/sway") && executable("/usr/bin/swaymsg") && executable("/usr/bin/grim") &&
               executable("/usr/bin/wtype");
    return executable("/usr/bin/weston") && executable("/usr/bin/weston-screenshooter");
}

const char* HeadlessCompositor::name(CompositorKind kind) {
    return kind == CompositorKind::Sway ? "sway (with swaymsg, grim and wtype)" : "weston (with weston-screenshooter)";
}

HeadlessCompositor::HeadlessCompositor(CompositorKind kind, CompositorSetup setup) : kind_(kind), setup_(setup) {
    char templ[] = "/tmp/quindle-wl-XXXXXX";
    if (!mkdtemp(templ)) return;
    runtime_dir_ = templ;
    chmod(runtime_dir_.c_str(), 0700);
    const std::string log_path = runtime_dir_ + "/compositor.log";
    uid_t uid = getuid();
    gid_t gid = getgid();
    const bool as_user = kind == CompositorKind::Sway && geteuid() == 0;
    if (as_user && (!sway_user(&uid, &gid) || chown(runtime_dir_.c_str(), uid, gid) != 0)) return;

    std::vector<std::string> argv, env;
    if (kind == CompositorKind::Sway) {
        socket_ = "wayland-1";
        const std::string config = runtime_dir_ + "/config";
        {
            std::ofstream out(config);
            out << "output HEADLESS-1 resolution " << setup.width << "x" << setup.height << " position 0 0\n"
                << "xwayland " << (setup.xwayland ? "enable" : "disable") << "\n"
                << "default_border none\n"
                << "focus_follows_mouse no\n";
        }
        if (as_user && chown(config.c_str(), uid, gid) != 0) return;
        argv = {"/usr/bin/sway", "-c", config};
        env = {"PATH=/usr/bin:/bin", "HOME=" + runtime_dir_, "XDG_RUNTIME_DIR=" + runtime_dir_,
               "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"};
    } else {
        socket_ = "quindle-weston";
        argv = {"/usr/bin/weston", "--backend=headless-backend.so", "--use-gl", "--idle-time=0", "--debug",
                "--socket=" + socket_, "--width=" + std::to_string(setup.width),
                "--height=" + std::to_string(setup.height)};
        env = {"PATH=/usr/bin:/bin", "HOME=" + runtime_dir_, "XDG_RUNTIME_DIR=" + runtime_dir_};
    }
    pid_ = fork();
    if (pid_ == 0) {
        const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        if (chdir(runtime_dir_.c_str()) != 0) _exit(126);
        if (as_user && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        std::vector<char*> a, e;
        for (std::string& s : argv) a.push_back(s.data());
        for (std::string& s : env) e.push_back(s.data());
        a.push_back(nullptr);
        e.push_back(nullptr);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    if (pid_ > 0) ready_ = wait_ready();
}

bool HeadlessCompositor::wait_ready() {
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    const std::string path = runtime_dir_ + "/" + socket_;
    while (std::chrono::steady_clock::now() < deadline) {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (kind_ == CompositorKind::Sway && sway_socket_.empty()) sway_socket_ = find_sway_socket(runtime_dir_);
        const bool ipc = kind_ != CompositorKind::Sway || !sway_socket_.empty();
        if (ipc && access(path.c_str(), F_OK) == 0 && has_output(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

HeadlessCompositor::~HeadlessCompositor() {
    if (keyboard_pid_ > 0) {
        kill(keyboard_pid_, SIGKILL);
        waitpid(keyboard_pid_, nullptr, 0);
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
        int st = 0;
        while (waitpid(pid_, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &st, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!runtime_dir_.empty()) remove_folder(runtime_dir_);
}

void HeadlessCompositor::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::map<std::string, std::string> HeadlessCompositor::client_env() const {
    return {{"XDG_RUNTIME_DIR", runtime_dir_}, {"WAYLAND_DISPLAY", socket_}, {"DISPLAY", ""}};
}

std::string HeadlessCompositor::log() const { return read_text(runtime_dir_ + "/compositor.log"); }

pid_t HeadlessCompositor::spawn_tool(const std::vector<std::string>& argv, int stdout_fd) const {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& [k, v] : client_env()) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
    }
    if (!sway_socket_.empty()) setenv("SWAYSOCK", sway_socket_.c_str(), 1);
    // The system's tools run as they are, without a sanitizer run's
    // preloaded runtime (whose leak report would change their status).
    unsetenv("LD_PRELOAD");
    const int null = open("/dev/null", O_RDWR);
    dup2(stdout_fd >= 0 ? stdout_fd : null, 1);
    if (null >= 0) dup2(null, 2);
    if (chdir(runtime_dir_.c_str()) != 0) _exit(126);
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
}

int HeadlessCompositor::run_tool(const std::vector<std::string>& argv, std::string* output) const {
    int pipe_fds[2] = {-1, -1};
    if (output && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawn_tool(argv, output ? pipe_fds[1] : -1);
    if (output) {
        close(pipe_fds[1]);
        output->clear();
        char buf[65536];
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) output->append(buf, size_t(n));
        close(pipe_fds[0]);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool HeadlessCompositor::hold_keyboard() {
    if (kind_ != CompositorKind::Sway) return false;
    if (keyboard_pid_ < 0) keyboard_pid_ = spawn_tool({"wtype", "-s", "86400000"});
    // The seat's capabilities: 2 is the keyboard's bit.
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string seats = sway_query("get_seats");
        const size_t at = seats.find("\"capabilities\": ");
        if (at != std::string::npos && (std::atoi(seats.c_str() + at + 16) & 2)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool HeadlessCompositor::swaymsg(const std::string& command, std::string* output) const {
    std::string out;
    const int status = run_tool({"swaymsg", command}, &out);
    if (output) *output = out;
    return status == 0 && out.find("\"success\": false") == std::string::npos;
}

std::string HeadlessCompositor::sway_query(const std::string& type) const {
    std::string out;
    if (kind_ != CompositorKind::Sway || run_tool({"swaymsg", "-t", type, "-r"}, &out) != 0) return std::string();
    return out;
}

std::vector<std::string> HeadlessCompositor::outputs() const {
    std::vector<std::string> names;
    if (kind_ != CompositorKind::Sway) return {"headless"};
    const std::string out = sway_query("get_outputs");
    // Each output's object has "name": "HEADLESS-n".
    for (size_t at = 0; (at = out.find("\"name\": \"", at)) != std::string::npos;) {
        at += 9;
        const size_t end = out.find('"', at);
        if (end == std::string::npos) break;
        names.push_back(out.substr(at, end - at));
        at = end;
    }
    return names;
}

Image HeadlessCompositor::screenshot(const std::string& output) const {
    if (kind_ == CompositorKind::Sway) {
        std::string ppm;
        std::vector<std::string> argv = {"grim", "-t", "ppm"};
        if (!output.empty()) argv.insert(argv.end(), {"-o", output});
        argv.push_back("-");
        if (run_tool(argv, &ppm) != 0) return Image();
        return parse_ppm(ppm);
    }
    // weston-screenshooter writes wayland-screenshot-<time>.png into the
    // folder it runs in.
    const std::string before = newest_file(runtime_dir_, "wayland-screenshot-");
    if (!before.empty()) unlink(before.c_str());
    if (run_tool({"weston-screenshooter"}) != 0) return Image();
    const std::string path = newest_file(runtime_dir_, "wayland-screenshot-");
    Image img = read_png(path);
    unlink(path.c_str());
    return img;
}

bool HeadlessCompositor::key(const std::string& keysym_name) const {
    return kind_ == CompositorKind::Sway && run_tool({"wtype", "-k", keysym_name}) == 0;
}
