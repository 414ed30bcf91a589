/*
 * Runs one of several Wayland compositors without a screen, as child processes in a fresh folder
 * under /tmp, and lets tests take pictures of it, send it input and ask about its windows. The
 * constructor writes the configuration, starts buses and helpers where the kind needs them, starts
 * the compositor and then polls until a client can see an output. After that, each request takes
 * the way its kind offers: command line tools run with client_env(), D-Bus calls on the private
 * session bus, or a helper process spoken to in lines over pipes. Input on KWin, mutter and
 * gnome-shell needs hold_input() first, because it opens the helper or session that later events
 * go through. The destructor ends the processes and removes the folder last, as sockets, logs and
 * settings lie in it.
 */
#include "compositor.h"

#include "picture_files.h"
#include "wait.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    // A file that cannot be opened leaves the string stream empty, so a missing file and an empty
    // one look the same to the caller.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removes a folder and everything in it (KWin fills a home of its own).
void remove_folder(const std::string& dir) {
    // FTW_DEPTH visits a folder's content before the folder, which remove() needs to find empty.
    // FTW_PHYS keeps the walk from following links, so the links that hide_decoration_plugins()
    // makes are removed and not the system's plug-ins behind them. The callback returns 0 even
    // when a removal fails, since another value would end the walk there.
    nftw(
        dir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path) == 0 ? 0 : 0; }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// Copies the file `from` to a new executable `to` (without the original's
// file capabilities, which a container's bounding set may refuse).
bool copy_executable(const std::string& from, const std::string& to) {
    // Copying the bytes through streams leaves the capabilities behind, as they are kept in the
    // file's extended attributes and not in its content.
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    // Closing writes out what is still buffered, so a full disk shows in the state of `out` tested
    // next. It also ends the writing before the file is run, as Linux refuses to execute a file
    // that is open for writing.
    out.close();
    return in && out && chmod(to.c_str(), 0755) == 0;
}

// Qt's folders on this system, where a qt.conf beside a program moves them.
constexpr const char* kQtPlugins = "/usr/lib/x86_64-linux-gnu/qt5/plugins";
// With a qt.conf present, Qt takes paths that are not listed relative to the program's own folder,
// so the system's are spelled out. The lines continue the [Paths] section that
// hide_decoration_plugins() begins with its Plugins entry.
constexpr const char* kQtPaths = "Prefix=/usr\n"
                                 "Libraries=/usr/lib/x86_64-linux-gnu\n"
                                 "LibraryExecutables=/usr/lib/qt5/libexec\n"
                                 "ArchData=/usr/lib/x86_64-linux-gnu/qt5\n"
                                 "Qml2Imports=/usr/lib/x86_64-linux-gnu/qt5/qml\n"
                                 "Data=/usr/share/qt5\n"
                                 "Translations=/usr/share/qt5/translations\n";
// The window decorations' plug-in folder (Breeze's and the others').
constexpr const char* kDecorationPlugins = "org.kde.kdecoration2";

// Writes `text` to a new file at `path`, making its folders.
bool write_file(const std::string& path, const std::string& text) {
    // For /tmp/x/home/.config/rc this makes /tmp, /tmp/x, /tmp/x/home and /tmp/x/home/.config; the
    // search starts at 1 to pass over the leading slash. Results are ignored because folders often
    // exist already, and one that could not be made shows when the file fails to open.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        mkdir(path.substr(0, at).c_str(), 0700);
    std::ofstream out(path);
    out << text;
    return bool(out);
}

// The user sway runs as: made once (tests may race to make it).
bool sway_user(uid_t* uid, gid_t* gid) {
    // Needs the rights to add a user when the account does not exist yet; the constructor calls
    // this only with an effective user id of 0.
    passwd* pw = getpwnam(kSwayUser);
    if (!pw) {
        const std::string cmd = std::string("useradd --system --no-create-home --home-dir /nonexistent "
                                            "--shell /usr/sbin/nologin ") + kSwayUser + " >/dev/null 2>&1";
        (void)!std::system(cmd.c_str());
        // The second lookup decides, not the status of useradd: a process that lost the race gets
        // an error from useradd but finds the account the other one made.
        pw = getpwnam(kSwayUser);
    }
    if (!pw) return false;
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    return true;
}

// A compositor that accepted a client may still never answer it (a
// gnome-shell stuck in its start was seen so under load): how long one
// look at its outputs may wait.
constexpr auto kAnswerBudget = std::chrono::seconds(5);

// Sends a sync to `d` and dispatches its events until the compositor has
// answered it; false when it has not within `budget` or the connection
// failed.
bool roundtrip_within(wl_display* d, std::chrono::milliseconds budget) {
    // The listener writes here through its data pointer, so this variable must outlive the
    // callback object.
    bool done = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    // The server handles requests in order, so by the time the answer to this sync arrives, the
    // events caused by earlier requests have arrived too. has_output() relies on this to have seen
    // the globals.
    wl_callback* sync = wl_display_sync(d);
    wl_callback_add_listener(sync, &listener, &done);
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (!done) {
        // libwayland refuses to prepare a read while events are still queued, so these are
        // dispatched first; one of them may be the awaited answer.
        while (wl_display_prepare_read(d) != 0)
            if (wl_display_dispatch_pending(d) < 0) break;
        // EAGAIN means that the socket's buffer is full, not that the connection is broken; the
        // rest goes out on a later pass.
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            break;
        }
        // Rounded down to whole milliseconds, so with less than one left the count is 0 and the
        // wait ends.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            // A prepared read has to be ended by reading or by cancelling. After a timeout or an
            // interrupted poll the loop goes round once more, and the time left then decides
            // whether to stop.
            wl_display_cancel_read(d);
            if (left.count() <= 0) break;
            continue;
        }
        if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) break;
    }
    // Without this, an answer that came after the budget could still be dispatched and written to
    // `done` when the function has long returned.
    wl_callback_destroy(sync);
    return done;
}

// True when a client can connect to the socket and see an output within
// kAnswerBudget.
bool has_output(const std::string& socket_path) {
    // An absolute path is used as it is, so the caller's own XDG_RUNTIME_DIR plays no part.
    wl_display* d = wl_display_connect(socket_path.c_str());
    if (!d) return false;
    struct Seen {
        bool output = false;
    } seen;
    // The handler for removed globals does nothing but must be there: libwayland aborts the
    // program when an event arrives for which the listener has no function.
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "wl_output") == 0) static_cast<Seen*>(data)->output = true;
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* r = wl_display_get_registry(d);
    wl_registry_add_listener(r, &listener, &seen);
    const bool answered = roundtrip_within(d, kAnswerBudget);
    wl_registry_destroy(r);
    wl_display_disconnect(d);
    // An output seen without the final answer does not count, as the compositor may have got stuck
    // halfway.
    return answered && seen.output;
}

// True when a client can connect to the Unix socket at `path`.
bool accepts(const std::string& path) {
    sockaddr_un addr{};
    // sun_path holds 108 bytes on Linux and the terminating zero needs one, so the longest path
    // that passes has 107 characters.
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The socket's file can exist before a server listens on it, and connecting is then refused;
    // hence a real connection instead of a look at the file.
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Waits until PipeWire (process `pid`) accepts clients on its socket in
// `runtime_dir`; false when it ended or did not within the start budget.
bool pipewire_ready(pid_t pid, const std::string& runtime_dir) {
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checking for the process's end on each pass makes a crash at start show within about 20
        // ms instead of after the whole budget.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        if (accepts(runtime_dir + "/pipewire-0")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The sway IPC socket in the runtime folder, "" before sway made it.
std::string find_sway_socket(const std::string& dir) {
    // The rest of the socket's name is made by sway while it runs and is not known here, so the
    // first nine characters have to do. If several match, the last one listed is taken.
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
            // Times are compared in whole seconds, so files of the same second tie and the one
            // listed later wins. The test for an empty `best` lets the first readable file in
            // whatever its time.
            if (stat(path.c_str(), &st) == 0 && (best.empty() || st.st_mtime >= best_time)) {
                best = path;
                best_time = st.st_mtime;
            }
        }
        closedir(d);
    }
    return best;
}

// A client connection to the message bus at `address`; null when it cannot
// be made.
GDBusConnection* open_bus(const std::string& address) {
    GError* error = nullptr;
    // This makes a connection of the caller's own, not GLib's shared one, so closing it ends
    // nothing but what was made through it. The message bus flag makes GLib register with the bus
    // first, which must happen before other calls. The caller has to release the result.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return bus;
}

}  // namespace

// Asks for the compositor together with the programs that its start, its screenshots or its input
// need here. A kind that gets a new tool needs it added both here and in the text of name().
bool HeadlessCompositor::installed(CompositorKind kind) {
    if (kind == CompositorKind::Sway)
        return executable("/usr/bin/sway") && executable("/usr/bin/swaymsg") && executable("/usr/bin/grim") &&
               executable("/usr/bin/wtype");
    if (kind == CompositorKind::KWin) return executable("/usr/bin/kwin_wayland") && executable("/usr/bin/dbus-daemon");
    if (kind == CompositorKind::Mutter || kind == CompositorKind::GnomeShell)
        return executable(kind == CompositorKind::Mutter ? "/usr/bin/mutter" : "/usr/bin/gnome-shell") && executable("/usr/bin/dbus-daemon") && executable("/usr/bin/pipewire") &&
               executable("/usr/bin/wireplumber") && executable("/usr/bin/gst-launch-1.0");
    return executable("/usr/bin/weston") && executable("/usr/bin/weston-screenshooter");
}

const char* HeadlessCompositor::name(CompositorKind kind) {
    switch (kind) {
    case CompositorKind::Sway: return "sway (with swaymsg, grim and wtype)";
    case CompositorKind::Weston: return "weston (with weston-screenshooter)";
    case CompositorKind::KWin: return "KWin (kwin_wayland, with dbus-daemon)";
    case CompositorKind::Mutter: return "mutter (with dbus-daemon, pipewire, wireplumber and gst-launch-1.0)";
    case CompositorKind::GnomeShell:
        return "gnome-shell (with dbus-daemon, pipewire, wireplumber and gst-launch-1.0)";
    }
    // Reached only with a value outside the enumeration.
    return "?";
}

// Writes a configuration into the runtime folder, starts dbus-daemon with it and learns the
// daemon's pid through a pipe. The session bus leaves its address in bus_address_, which the
// compositor's environment and open_bus() use; for the system bus only the pid is kept, and the
// constructor builds its address again from the same path.
bool HeadlessCompositor::start_bus(bool as_user, uid_t uid, gid_t gid, bool system) {
    const std::string address = "unix:path=" + runtime_dir_ + (system ? "/system_bus" : "/bus");
    // A session bus that the tests (root, when the session is another
    // user's) may use too.
    const std::string config = runtime_dir_ + (system ? "/system_bus.conf" : "/bus.conf");
    if (!write_file(config, std::string("<busconfig><type>") + (system ? "system" : "session") + "</type><listen>" +
                                address +
                                "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                "<allow own=\"*\"/></policy></busconfig>\n"))
        return false;
    std::string out;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        // The pipe's own descriptors close on exec, but the copy made by dup2 does not, so the
        // daemon's standard output stays connected to the reader.
        dup2(pipe_fds[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        unsetenv("LD_PRELOAD");
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Leaving out setgroups would let the daemon keep root's extra groups.
        if (as_user && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        execl("/usr/bin/dbus-daemon", "dbus-daemon", ("--config-file=" + config).c_str(), "--fork", "--print-pid",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The loop below reads until end of file, which never comes while this process itself holds a
    // writing end.
    close(pipe_fds[1]);
    // The daemon forks away and prints its own pid; the first process ends.
    char buf[64];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(pipe_fds[0]);
    int st = 0;
    // This collects the first process only. The daemon is not a child of the tests, so the
    // destructor can signal it but not wait for it.
    if (pid > 0) waitpid(pid, &st, 0);
    // Output such as "4711" and a newline gives 4711. When the daemon failed there is no output,
    // atol gives 0, the function returns false and the destructor skips the pid.
    const pid_t daemon = pid_t(std::atol(out.c_str()));
    if (system) {
        system_bus_pid_ = daemon;
    } else {
        bus_pid_ = daemon;
        bus_address_ = address;
    }
    return daemon > 0;
}

// Gives the Qt program in `folder` Qt's plug-ins but the window
// decorations': a folder of links to all the others, which a qt.conf
// beside the program names.  False when it cannot be made.
bool hide_decoration_plugins(const std::string& folder) {
    const std::string plugins = folder + "/qt-plugins";
    // The decorations' own folder is made too but left empty, so a search there finds no plug-in.
    if (mkdir(plugins.c_str(), 0755) != 0 || mkdir((plugins + "/" + kDecorationPlugins).c_str(), 0755) != 0)
        return false;
    DIR* d = opendir(kQtPlugins);
    if (!d) return false;
    bool ok = true;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == kDecorationPlugins) continue;
        // After a first failure no more links are made, while the loop still runs on to the end of
        // the folder.
        ok = ok && symlink((std::string(kQtPlugins) + "/" + name).c_str(), (plugins + "/" + name).c_str()) == 0;
    }
    closedir(d);
    // Qt looks for qt.conf in the folder of the running program, so this works only for a program
    // that lies in `folder` itself, as the constructor's copy of kwin_wayland does.
    return ok && write_file(folder + "/qt.conf", "[Paths]\nPlugins=" + plugins + "\n" + kQtPaths);
}

// Works in stages and returns early when one fails, before ready_ is assigned. The object still
// counts as constructed then, so its destructor runs and ends whatever was started up to that
// point. For this to work, each process's pid has to be stored in a member before the next step
// that may fail.
HeadlessCompositor::HeadlessCompositor(CompositorKind kind, CompositorSetup setup) : kind_(kind), setup_(setup) {
    // mkdtemp replaces the six X in place, which needs an array that can be written. When it
    // fails, runtime_dir_ stays empty and the destructor removes nothing.
    char templ[] = "/tmp/quindle-wl-XXXXXX";
    if (!mkdtemp(templ)) return;
    runtime_dir_ = templ;
    chmod(runtime_dir_.c_str(), 0700);
    const std::string log_path = runtime_dir_ + "/compositor.log";
    uid_t uid = getuid();
    gid_t gid = getgid();
    // sway refuses root; mutter's session wants a user of its own.
    const bool as_user = (kind == CompositorKind::Sway || kind == CompositorKind::Mutter ||
                          kind == CompositorKind::GnomeShell) &&
                         geteuid() == 0;
    // The folder must belong to the user the compositor runs as, because it creates its sockets
    // there. uid and gid change here from the caller's to that user's and go on to each process of
    // this session.
    if (as_user && (!sway_user(&uid, &gid) || chown(runtime_dir_.c_str(), uid, gid) != 0)) return;

    // `env` becomes the compositor's whole environment, not an addition to the tests' one: a
    // variable that a kind needs has to be listed.
    std::vector<std::string> argv, env;
    if (kind == CompositorKind::Sway) {
        // No argument tells sway its socket's name, unlike the other kinds, so this has to be the
        // name it picks by itself in a fresh runtime folder.
        socket_ = "wayland-1";
        const std::string config = runtime_dir_ + "/config";
        {
            // The surrounding block closes the file, and so writes it out, before sway is started
            // to read it.
            std::ofstream out(config);
            out << "output HEADLESS-1 resolution " << setup.width << "x" << setup.height << " position 0 0\n"
                << "xwayland " << (setup.xwayland ? "enable" : "disable") << "\n"
                << "default_border none\n"
                << "focus_follows_mouse no\n";
        }
        if (as_user && chown(config.c_str(), uid, gid) != 0) return;
        argv = {"/usr/bin/sway", "-c", config};
        // The headless backend needs no display and pixman draws on the CPU, so no graphics device
        // is needed; the last variable lets sway start without input devices.
        env = {"PATH=/usr/bin:/bin", "HOME=" + runtime_dir_, "XDG_RUNTIME_DIR=" + runtime_dir_,
               "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"};
    } else if (kind == CompositorKind::KWin) {
        socket_ = "quindle-kwin";
        // KWin runs from a copy in the runtime folder so that a qt.conf can be put beside it and
        // so that the copy has no file capabilities.
        const std::string home = runtime_dir_ + "/home", binary = runtime_dir_ + "/kwin_wayland";
        // KWin locks the session itself after 5 idle minutes: not here.
        if (!copy_executable("/usr/bin/kwin_wayland", binary) ||
            !write_file(home + "/.config/kscreenlockerrc", "[Daemon]\nAutolock=false\n") || !start_bus(false, 0, 0))
            return;
        // Has to happen before the start, because Qt reads qt.conf when the program comes up.
        if (setup.no_decoration_plugin && !hide_decoration_plugins(runtime_dir_)) return;
        char scale[32];
        // Gives the shortest form: 1 for a scale of 1.0 and 1.5 for 1.5.
        std::snprintf(scale, sizeof scale, "%g", setup.scale);
        argv = {binary, "--virtual", "--width", std::to_string(setup.width), "--height", std::to_string(setup.height),
                "--scale", scale, "--socket", socket_};
        if (setup.second_output) argv.insert(argv.end(), {"--output-count", "2"});
        // The two permission variables open KWin's screenshot interface and its restricted Wayland
        // interfaces to ordinary clients; kwin_screenshot() depends on the first.
        env = {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime_dir_,
               "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
               "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1",
               // Scripts' print() (kwin_windows) goes to its log.
               "QT_LOGGING_RULES=kwin_scripting.debug=true"};
    } else if (kind == CompositorKind::Weston) {
        socket_ = "quindle-weston";
        // The debug option is what lets an ordinary client such as weston-screenshooter take
        // pictures, and an idle time of 0 keeps the output from being switched off.
        argv = {"/usr/bin/weston", "--backend=headless-backend.so", "--use-gl", "--idle-time=0", "--debug",
                "--socket=" + socket_, "--width=" + std::to_string(setup.width),
                "--height=" + std::to_string(setup.height)};
        env = {"PATH=/usr/bin:/bin", "HOME=" + runtime_dir_, "XDG_RUNTIME_DIR=" + runtime_dir_};
    }
    if (kind == CompositorKind::Mutter || kind == CompositorKind::GnomeShell) {
        // Its screen casts (the screenshots) go through PipeWire, which
        // runs beside it with its session manager, on its session bus.
        if (!start_bus(as_user, uid, gid)) return;
        const std::vector<std::string> session_env = {"PATH=/usr/bin:/bin", "HOME=" + runtime_dir_,
                                                      "XDG_RUNTIME_DIR=" + runtime_dir_,
                                                      "DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
        // The session manager gives up at once when PipeWire does not
        // answer yet (and the casts then never get a frame): it starts
        // once PipeWire's socket accepts.
        for (const char* helper : {"/usr/bin/pipewire", "/usr/bin/wireplumber"}) {
            // Adding 9 skips "/usr/bin/", so the logs are called pipewire.log and wireplumber.log.
            const pid_t pid = start_process({helper}, session_env, runtime_dir_ + "/" + (helper + 9) + ".log",
                                            as_user, uid, gid);
            if (pid <= 0) return;
            // Stored before the wait below, so that the destructor ends the helper also when it
            // never gets ready. A size of 1 marks PipeWire, the first in the list; the order of
            // the two names therefore matters.
            helpers_.push_back(pid);
            if (helpers_.size() == 1 && !pipewire_ready(pid, runtime_dir_)) return;
        }
        const bool shell = kind == CompositorKind::GnomeShell;
        socket_ = shell ? "quindle-gnome-shell" : "quindle-mutter";
        argv = {shell ? "/usr/bin/gnome-shell" : "/usr/bin/mutter", "--headless", "--wayland", "--no-x11",
                "--virtual-monitor", std::to_string(setup.width) + "x" + std::to_string(setup.height)};
        // Each --virtual-monitor adds one more output; the second has a size of its own, whatever
        // the setup's width and height.
        if (setup.second_output) argv.insert(argv.end(), {"--virtual-monitor", "1280x1024"});
        argv.insert(argv.end(), {"--wayland-display", socket_});
        env = session_env;
        env.push_back("XDG_SESSION_TYPE=wayland");
        if (shell) {
            // Without a system bus the Shell dies in its login manager.
            if (!start_bus(as_user, uid, gid, true)) return;
            env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + runtime_dir_ + "/system_bus");
            env.push_back("XDG_CURRENT_DESKTOP=GNOME");
        }
    }
    pid_ = start_process(argv, env, log_path, as_user, uid, gid);
    if (pid_ > 0) ready_ = wait_ready();
    // Mutter and gnome-shell get their scale over D-Bus once they run, and a failure there makes
    // the whole start fail. KWin got it as an argument; for sway and weston setup.scale is not
    // used.
    if (ready_ && setup.scale != 1 && (kind == CompositorKind::Mutter || kind == CompositorKind::GnomeShell))
        ready_ = mutter_scale(setup.scale);
}

// Forks and, in the child, replaces the program with argv[0], its output going to log_path. The
// parent gets the pid, or -1 when the fork failed. A program that cannot be run still gives a
// valid pid: the child then ends with 127, or 126 when the folder or the user could not be set,
// and whoever waits for it notices.
pid_t HeadlessCompositor::start_process(std::vector<std::string> argv, std::vector<std::string> env,
                                        const std::string& log_path, bool as_user, uid_t uid, gid_t gid) const {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Opened before the change of user, so the log belongs to the caller and the new user's
    // process writes through the inherited descriptor.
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
    // execve wants arrays of pointers ended by a null. They point into this child's own copies of
    // the strings, which stay alive until the program is replaced.
    for (std::string& s : argv) a.push_back(s.data());
    for (std::string& s : env) e.push_back(s.data());
    a.push_back(nullptr);
    e.push_back(nullptr);
    // No PATH search happens here, so argv[0] has to be a full path.
    execve(a[0], a.data(), e.data());
    _exit(127);
}

// Polls about every 20 ms until a client can really use the compositor: its socket exists, it
// answers and it shows an output, and for sway the IPC socket has been found as well.
bool HeadlessCompositor::wait_ready() {
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    const std::string path = runtime_dir_ + "/" + socket_;
    while (std::chrono::steady_clock::now() < deadline) {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            // The process has been collected, so its number may be given to another one; resetting
            // it keeps the destructor from signalling a stranger.
            pid_ = -1;
            return false;
        }
        if (kind_ == CompositorKind::Sway && sway_socket_.empty()) sway_socket_ = find_sway_socket(runtime_dir_);
        const bool ipc = kind_ != CompositorKind::Sway || !sway_socket_.empty();
        // The cheap checks come first, as has_output() may block for kAnswerBudget. A look that
        // begins just before the deadline can thus stretch the wait from 60 to about 65 seconds.
        if (ipc && access(path.c_str(), F_OK) == 0 && has_output(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Ends the compositor before PipeWire, its session manager and the buses it talks to, so that it
// does not lose them while shutting down. The folder goes last.
HeadlessCompositor::~HeadlessCompositor() {
    if (keyboard_pid_ > 0) {
        kill(keyboard_pid_, SIGKILL);
        waitpid(keyboard_pid_, nullptr, 0);
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
        int st = 0;
        // waitpid gives 0 while the compositor runs. Its pid ends the loop, and so does -1 when
        // there is nothing to wait for.
        while (waitpid(pid_, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &st, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (fake_input_pid_ > 0) {
        // The helper ends when its input closes.
        close(fake_input_to_);
        close(fake_input_from_);
        kill(fake_input_pid_, SIGTERM);
        waitpid(fake_input_pid_, nullptr, 0);
    }
    if (input_bus_) {
        GDBusConnection* bus = static_cast<GDBusConnection*>(input_bus_);
        // Closing the connection also ends the remote desktop session that hold_input() made on
        // it.
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    for (pid_t helper : helpers_) {
        kill(helper, SIGTERM);
        waitpid(helper, nullptr, 0);
    }
    // The daemons are not children of this process, so there is no waitpid for them.
    if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
    if (system_bus_pid_ > 0) kill(system_bus_pid_, SIGTERM);
    if (!runtime_dir_.empty()) remove_folder(runtime_dir_);
}

// Ends the compositor without a chance to clean up. Buses, helpers and the folder stay until the
// destructor, so log() can still be read afterwards; pid_ is reset so that the destructor does not
// signal it again.
void HeadlessCompositor::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// An empty value means that the variable is to be unset, which spawn_tool() and hold_input() do.
// DISPLAY is listed that way so that a client cannot end up on an X server from the tests' own
// environment.
std::map<std::string, std::string> HeadlessCompositor::client_env() const {
    std::map<std::string, std::string> env = {
        {"XDG_RUNTIME_DIR", runtime_dir_}, {"WAYLAND_DISPLAY", socket_}, {"DISPLAY", ""}};
    // The GNOME session's programs know their desktop and its bus.
    if (kind_ == CompositorKind::GnomeShell) {
        env["XDG_CURRENT_DESKTOP"] = "GNOME";
        env["DBUS_SESSION_BUS_ADDRESS"] = bus_address_;
    }
    return env;
}


std::string HeadlessCompositor::log() const { return read_text(runtime_dir_ + "/compositor.log"); }

// Unlike start_process(), the tool keeps the tests' user and environment, with just the session's
// variables changed. Returns at once with the pid, which the caller has to wait for or kill.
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
    // Without a descriptor from the caller the tool's output is dropped. The pipe from run_tool()
    // closes on exec, so this copy is the one the tool keeps.
    dup2(stdout_fd >= 0 ? stdout_fd : null, 1);
    if (null >= 0) dup2(null, 2);
    // The folder is part of the contract: weston-screenshooter writes its picture into the current
    // one, and screenshot() looks for it here.
    if (chdir(runtime_dir_.c_str()) != 0) _exit(126);
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    // Searches PATH, so tools are given by their bare names. A tool that is not found shows as
    // status 127.
    execvp(a[0], a.data());
    _exit(127);
}

// Gives the tool's exit status, or -1 when it could not be started or was ended by a signal. With
// an `output` it collects the standard output byte for byte, so binary data such as grim's picture
// passes through.
int HeadlessCompositor::run_tool(const std::vector<std::string>& argv, std::string* output) const {
    int pipe_fds[2] = {-1, -1};
    if (output && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawn_tool(argv, output ? pipe_fds[1] : -1);
    if (output) {
        // As long as this process holds a writing end, the read loop cannot reach end of file.
        close(pipe_fds[1]);
        output->clear();
        char buf[65536];
        // Reads to the end before waiting. The other way round, a tool with more output than the
        // pipe holds would block in its write while this process blocks in waitpid.
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) output->append(buf, size_t(n));
        close(pipe_fds[0]);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool HeadlessCompositor::hold_keyboard() {
    if (kind_ != CompositorKind::Sway) return false;
    // wtype sleeps for 86400000 ms, which is 24 hours, and its virtual keyboard exists for as long
    // as it runs. A second call keeps the running one, and the destructor kills it.
    if (keyboard_pid_ < 0) keyboard_pid_ = spawn_tool({"wtype", "-s", "86400000"});
    // The seat's capabilities: 2 is the keyboard's bit.
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string seats = sway_query("get_seats");
        const size_t at = seats.find("\"capabilities\": ");
        // The searched text is 16 characters long, so the number starts right after it. Pointer
        // and keyboard together give 3, and 3 & 2 is not 0; a seat with just a pointer gives 1 and
        // the wait goes on. Only the first seat in the answer is looked at.
        if (at != std::string::npos && (std::atoi(seats.c_str() + at + 16) & 2)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool HeadlessCompositor::swaymsg(const std::string& command, std::string* output) const {
    std::string out;
    const int status = run_tool({"swaymsg", command}, &out);
    // Handed over also when the command failed, so that a test can show sway's message.
    if (output) *output = out;
    // One message can hold several commands, each with its own result in the answer; a single
    // failed one makes the whole call fail. The search depends on the exact spacing that swaymsg
    // prints.
    return status == 0 && out.find("\"success\": false") == std::string::npos;
}

// An empty string stands for a failed query as well as for a compositor other than sway.
std::string HeadlessCompositor::sway_query(const std::string& type) const {
    std::string out;
    if (kind_ != CompositorKind::Sway || run_tool({"swaymsg", "-t", type, "-r"}, &out) != 0) return std::string();
    return out;
}

std::vector<std::string> HeadlessCompositor::outputs() const {
    std::vector<std::string> names;
    // For the other kinds this is a fixed word, not a name asked of the compositor.
    if (kind_ != CompositorKind::Sway) return {"headless"};
    const std::string out = sway_query("get_outputs");
    // Each output's object has "name": "HEADLESS-n".
    for (size_t at = 0; (at = out.find("\"name\": \"", at)) != std::string::npos;) {
        // Skips the nine characters of the searched text, so that `at` stands on the name's first
        // letter: from "name": "HEADLESS-1" the part up to the next quote is HEADLESS-1.
        at += 9;
        const size_t end = out.find('"', at);
        if (end == std::string::npos) break;
        names.push_back(out.substr(at, end - at));
        at = end;
    }
    return names;
}

Image HeadlessCompositor::kwin_screenshot(const std::string& output) const {
    GDBusConnection* bus = open_bus(bus_address_);
    if (!bus) return Image();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        g_object_unref(bus);
        return Image();
    }
    GUnixFDList* list = g_unix_fd_list_new_from_array(&fds[1], 1);  // owns the writing end
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // The output's physical pixels, whatever its scale.
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    // The 0 for "h" is not a descriptor but an index into the list sent along, whose one entry is
    // the pipe's writing end. Without an output the method without a name argument is called.
    GVariant* args = output.empty() ? g_variant_new("(a{sv}h)", &options, 0)
                                    : g_variant_new("(sa{sv}h)", output.c_str(), &options, 0);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        output.empty() ? "CaptureActiveScreen" : "CaptureScreen", args, G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, 20000, list, nullptr, nullptr, &error);
    // Drops this process's hold on the writing end. If the list lived on, the read below would
    // wait for an end of file that KWin's closing alone could not bring.
    g_object_unref(list);
    std::string data;
    if (reply) {
        // KWin writes the picture after its answer and then closes the pipe.
        char buf[65536];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) data.append(buf, size_t(n));
    }
    close(fds[0]);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return Image();
    }
    GVariant* results = g_variant_get_child_value(reply, 0);
    guint32 width = 0, height = 0, stride = 0, format = 0;
    g_variant_lookup(results, "width", "u", &width);
    g_variant_lookup(results, "height", "u", &height);
    g_variant_lookup(results, "stride", "u", &stride);
    g_variant_lookup(results, "format", "u", &format);
    g_variant_unref(results);
    g_variant_unref(reply);
    // QImage's 32-bit formats (RGB32, ARGB32 and its premultiplied form:
    // opaque pixels alike), B, G, R, A in memory.
    if (width == 0 || height == 0 || stride < width * 4 || data.size() < size_t(stride) * height ||
        (format != 4 && format != 5 && format != 6))
        return Image();
    Image img;
    img.width = int(width);
    img.height = int(height);
    img.pixels.resize(size_t(width) * height);
    for (guint32 y = 0; y < height; ++y)
        for (guint32 x = 0; x < width; ++x) {
            // Rows begin a stride apart, which may be more than width * 4 when they are padded.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + size_t(y) * stride + x * 4;
            // The bytes 10, 20, 30, 255 become red 30, green 20 and blue 10; the fourth byte is
            // dropped.
            img.pixels[size_t(y) * width + x] = Rgb{p[2], p[1], p[0]};
        }
    return img;
}

namespace {

// A call on `bus` waiting for its answer; null (the error dropped) when it
// fails.
GVariant* call(GDBusConnection* bus, const char* dest, const char* path, const char* interface, const char* method,
               GVariant* args, const char* reply_type) {
    GError* error = nullptr;
    // Takes over `args` when they are freshly made, also if the call fails, so callers do not
    // release them. A null reply_type accepts whatever answer comes. The wait ends after 20
    // seconds, and a returned reply belongs to the caller.
    GVariant* reply = g_dbus_connection_call_sync(bus, dest, path, interface, method, args,
                                                  reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
    g_clear_error(&error);
    return reply;
}

// The object path a call answers with, "" when it fails.
std::string call_for_path(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                          GVariant* args) {
    GVariant* reply = call(bus, "org.gnome.Mutter.ScreenCast", path, interface, method, args, "(o)");
    if (!reply) return std::string();
    const gchar* object = nullptr;
    g_variant_get(reply, "(&o)", &object);
    // "&o" only points into the reply, so the text is copied before the reply is released.
    std::string out = object ? object : "";
    g_variant_unref(reply);
    return out;
}

// Waits until `name` has an owner on `bus` (a busy compositor takes its
// names some time after its socket is there); false when it never does.
bool wait_for_name(GDBusConnection* bus, const char* name) {
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    while (std::chrono::steady_clock::now() < deadline) {
        // The bus itself answers this question, so it works before the compositor has registered.
        // A call that fails counts as no owner yet and is tried again.
        GVariant* reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", g_variant_new("(s)", name), "(b)");
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        if (owned) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// Reads the current monitors over D-Bus and sends back a layout in which each has the wanted
// scale. The constructor uses it after wait_ready().
bool HeadlessCompositor::mutter_scale(double scale) const {
    GDBusConnection* bus = open_bus(bus_address_);
    if (!bus) return false;
    constexpr const char* kName = "org.gnome.Mutter.DisplayConfig";
    constexpr const char* kPath = "/org/gnome/Mutter/DisplayConfig";
    GVariant* state = wait_for_name(bus, kName) ? call(bus, kName, kPath, kName, "GetCurrentState", nullptr,
                                                       "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")
                                                : nullptr;
    bool ok = false;
    if (state) {
        guint32 serial = 0;
        GVariantIter* monitors = nullptr;
        // The serial names the state that was read. It goes back with the new layout, so that
        // Mutter can refuse one built on a state that has changed since.
        g_variant_get(state, "(ua((ssss)a(siiddada{sv})a{sv})@a(iiduba(ssss)a{sv})@a{sv})", &serial, &monitors,
                      nullptr, nullptr);
        // Each monitor at its current mode and the scale, side by side in
        // the layout's (physical) pixels.
        GVariantBuilder logical;
        g_variant_builder_init(&logical, G_VARIANT_TYPE("a(iiduba(ssa{sv}))"));
        int x = 0;
        const gchar* connector = nullptr;
        GVariantIter* modes = nullptr;
        while (g_variant_iter_next(monitors, "((&ssss)a(siiddada{sv})@a{sv})", &connector, nullptr, nullptr, nullptr,
                                   &modes, nullptr)) {
            const gchar* id = nullptr;
            gint32 width = 0, current_width = 0;
            std::string current;
            GVariant* props = nullptr;
            while (g_variant_iter_next(modes, "(&siiddad@a{sv})", &id, &width, nullptr, nullptr, nullptr, nullptr,
                                       &props)) {
                gboolean is_current = FALSE;
                if (g_variant_lookup(props, "is-current", "b", &is_current) && is_current) {
                    // Copied, since `id` moves on with the next mode.
                    current = id;
                    current_width = width;
                }
                // Each pass hands out a new reference to the properties, which must be dropped
                // before the next one overwrites the pointer.
                g_variant_unref(props);
            }
            g_variant_iter_free(modes);
            // A monitor without a current mode has nothing to be shown in, so it is left out and
            // takes up no room in the row.
            if (current.empty()) continue;
            GVariantBuilder one;
            g_variant_builder_init(&one, G_VARIANT_TYPE("a(ssa{sv})"));
            g_variant_builder_add(&one, "(ss@a{sv})", connector, current.c_str(),
                                  g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
            // The first monitor, at x 0, becomes the primary one. With widths of 1920 and 1280 the
            // monitors stand at 0 and 1920, whatever the scale.
            g_variant_builder_add(&logical, "(iidub@a(ssa{sv}))", x, 0, scale, 0u, x == 0, g_variant_builder_end(&one));
            x += current_width;
        }
        g_variant_iter_free(monitors);
        GVariant* applied = call(bus, kName, kPath, kName, "ApplyMonitorsConfig",
                                 g_variant_new("(uu@a(iiduba(ssa{sv}))@a{sv})", serial, 1u,
                                               g_variant_builder_end(&logical),
                                               g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                 nullptr);
        ok = applied != nullptr;
        if (applied) g_variant_unref(applied);
        // Released last, because `connector` points into this value while the layout is being
        // built.
        g_variant_unref(state);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return ok;
}

// Makes a screen cast session, records one monitor in it and waits for the signal that carries the
// PipeWire node's number. GStreamer then writes one frame of that node to a PNG file, which is
// read back. Each step depends on the one before, and a failure leads past the rest to the cleanup
// and an empty picture.
Image HeadlessCompositor::mutter_screenshot(const std::string& monitor) const {
    // The screen cast lives as long as the connection that made it: one
    // connection for the whole shot, its signals on a context of its own.
    GMainContext* context = g_main_context_new();
    // GLib delivers a signal on the context that was the thread's default at the time of
    // subscribing, so this must come before the subscription. It must be undone on the same thread
    // at the end.
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = open_bus(bus_address_);
    Image img;
    if (bus) {
        const std::string session =
            call_for_path(bus, "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast", "CreateSession",
                          g_variant_new_parsed("(@a{sv} {},)"));
        const std::string stream =
            session.empty() ? std::string()
                            : call_for_path(bus, session.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                                            "RecordMonitor", g_variant_new("(s@a{sv})", monitor.c_str(),
                                                                           g_variant_new_parsed("@a{sv} {}")));
        guint32 node = 0;
        bool added = false;
        guint subscription = 0;
        if (!stream.empty()) {
            struct Seen {
                guint32* node;
                bool* added;
            } seen{&node, &added};
            // Subscribed before Start is called, because the signal may follow at once and would
            // otherwise be missed.
            subscription = g_dbus_connection_signal_subscribe(
                bus, nullptr, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", stream.c_str(), nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                   gpointer data) {
                    Seen* s = static_cast<Seen*>(data);
                    g_variant_get(params, "(u)", s->node);
                    *s->added = true;
                },
                &seen, nullptr);
            GVariant* started =
                call(bus, "org.gnome.Mutter.ScreenCast", session.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                     "Start", nullptr, nullptr);
            if (started) {
                g_variant_unref(started);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!added && std::chrono::steady_clock::now() < deadline) {
                    // The callback runs inside this call, on this thread, so `node` and `added`
                    // need no lock. Not blocking here lets the loop check its deadline.
                    if (!g_main_context_iteration(context, FALSE))
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            // The callback holds pointers to local variables, so the subscription has to end
            // before `seen` goes out of scope.
            g_dbus_connection_signal_unsubscribe(bus, subscription);
        }
        if (added) {
            // One buffer: a still screen sends only one frame.
            const std::string path = runtime_dir_ + "/cast.png";
            // Removes a leftover, so that an older picture cannot pass for the new one.
            unlink(path.c_str());
            // A stream that never sends a frame must not hold the shot up.
            if (run_tool({"timeout", "20", "gst-launch-1.0", "-q", "pipewiresrc", "path=" + std::to_string(node),
                          "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!", "filesink", "location=" + path}) == 0)
                img = read_png(path);
            unlink(path.c_str());
        }
        if (!session.empty()) {
            GVariant* stopped = call(bus, "org.gnome.Mutter.ScreenCast", session.c_str(),
                                     "org.gnome.Mutter.ScreenCast.Session", "Stop", nullptr, nullptr);
            if (stopped) g_variant_unref(stopped);
        }
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return img;
}

// Takes the picture by the way the kind offers; an empty picture means failure. An empty `output`
// leaves the choice to KWin or grim and means Meta-0, the first virtual monitor, on mutter and
// gnome-shell. Weston's tool takes no output, so the name has no effect there.
Image HeadlessCompositor::screenshot(const std::string& output) const {
    if (kind_ == CompositorKind::KWin) return kwin_screenshot(output);
    if (kind_ == CompositorKind::Mutter || kind_ == CompositorKind::GnomeShell)
        return mutter_screenshot(output.empty() ? "Meta-0" : output);
    if (kind_ == CompositorKind::Sway) {
        std::string ppm;
        std::vector<std::string> argv = {"grim", "-t", "ppm"};
        if (!output.empty()) argv.insert(argv.end(), {"-o", output});
        // The dash sends the picture to standard output, where run_tool() collects it.
        argv.push_back("-");
        if (run_tool(argv, &ppm) != 0) return Image();
        return parse_ppm(ppm);
    }
    // weston-screenshooter writes wayland-screenshot-<time>.png into the
    // folder it runs in.
    const std::string before = newest_file(runtime_dir_, "wayland-screenshot-");
    // Clears away an earlier picture, as the search after the shot could not tell two files of the
    // same second apart.
    if (!before.empty()) unlink(before.c_str());
    if (run_tool({"weston-screenshooter"}) != 0) return Image();
    const std::string path = newest_file(runtime_dir_, "wayland-screenshot-");
    Image img = read_png(path);
    unlink(path.c_str());
    return img;
}

// wtype presses and releases the key through a virtual keyboard of its own. For the other kinds
// this is false, and input_key() is the way.
bool HeadlessCompositor::key(const std::string& keysym_name) const {
    return kind_ == CompositorKind::Sway && run_tool({"wtype", "-k", keysym_name}) == 0;
}

// Gives false also when the Shell cannot be asked, so false alone does not prove that the overview
// is closed; close_overview() therefore looks at its own call's result too.
bool HeadlessCompositor::overview_active() const {
    GDBusConnection* bus = open_bus(bus_address_);
    if (!bus) return false;
    GVariant* reply = call(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"), "(v)");
    bool active = false;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        active = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        if (value) g_variant_unref(value);
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return active;
}

bool HeadlessCompositor::close_overview() const {
    GDBusConnection* bus = open_bus(bus_address_);
    if (!bus) return false;
    GVariant* reply = call(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                           g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive", g_variant_new_boolean(FALSE)),
                           nullptr);
    if (reply) g_variant_unref(reply);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    // The answer to Set does not tell when the overview is gone, so the property is read again
    // until it says so.
    while (overview_active()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The reply has been released by now; the pointer is merely compared with null, to tell
    // whether the Set call succeeded.
    return reply != nullptr;
}

// Calls a method of the input session that hold_input() opened. `args` is a freshly made GVariant,
// or null, and is used up in either case, so callers can build it in place.
bool HeadlessCompositor::remote_desktop(const char* method, void* args) const {
    if (!input_bus_ || input_session_.empty()) {
        // A new GVariant is floating and has no owner. With no call to take it over, it is first
        // claimed and then released, which frees it.
        if (args) g_variant_unref(g_variant_ref_sink(static_cast<GVariant*>(args)));
        return false;
    }
    GVariant* reply = call(static_cast<GDBusConnection*>(input_bus_), "org.gnome.Mutter.RemoteDesktop",
                           input_session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", method,
                           static_cast<GVariant*>(args), nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
}

// Gives the helper's next line without its newline, or an empty string when the helper has ended
// or the start budget has run out.
std::string HeadlessCompositor::fake_input_line() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fake_input_from_, POLLIN, 0};
        // Waits in steps of 100 ms, so that the deadline is checked even when the helper stays
        // silent.
        if (poll(&p, 1, 100) <= 0) continue;
        // One byte at a time, so that nothing of a following line is taken and lost between calls.
        if (read(fake_input_from_, &c, 1) != 1) return std::string();
        if (c == '\n') return line;
        line += c;
    }
    return std::string();
}

// Sends one command and waits for its answer, so commands and answers stay in step: "motion 5 5"
// goes out and "ok" must come back before the next is sent.
bool HeadlessCompositor::fake_input(const std::string& command) {
    if (fake_input_pid_ <= 0) return false;
    const std::string line = command + "\n";
    if (write(fake_input_to_, line.data(), line.size()) != ssize_t(line.size())) return false;
    return fake_input_line() == "ok";
}

namespace {

// The Linux key codes (linux/input-event-codes.h) of the keys the tests
// type on KWin, by keysym name; 0 for another.
unsigned linux_key_code(const std::string& keysym_name) {
    // These are the kernel's codes, not XKB's, which are 8 higher. A test that types another key
    // on KWin needs an entry here, as input_key() treats 0 as a failure.
    static const std::map<std::string, unsigned> codes = {
        {"Escape", 1}, {"q", 16}, {"a", 30}, {"Shift_L", 42}, {"space", 57}};
    const auto it = codes.find(keysym_name);
    return it == codes.end() ? 0 : it->second;
}

}  // namespace

// Makes a keyboard and pointer available for the input functions: a sleeping wtype on sway, a
// helper process on KWin, a remote desktop session on mutter and gnome-shell. On the last three,
// input fails without it. A build without QUINDLE_FAKE_INPUT gives false for KWin, and weston has
// no input here.
bool HeadlessCompositor::hold_input() {
    if (kind_ == CompositorKind::Sway) return hold_keyboard();
#ifdef QUINDLE_FAKE_INPUT
    if (kind_ == CompositorKind::KWin) {
        if (fake_input_pid_ > 0) return true;
        int to[2], from[2];
        if (pipe2(to, O_CLOEXEC) != 0) return false;
        if (pipe2(from, O_CLOEXEC) != 0) {
            close(to[0]);
            close(to[1]);
            return false;
        }
        fake_input_pid_ = fork();
        if (fake_input_pid_ == 0) {
            for (const auto& [k, v] : client_env()) {
                if (v.empty()) unsetenv(k.c_str());
                else setenv(k.c_str(), v.c_str(), 1);
            }
            unsetenv("LD_PRELOAD");
            // The helper takes commands on its standard input and answers on its standard output;
            // these copies survive the exec, while the pipes' own descriptors close.
            dup2(to[0], 0);
            dup2(from[1], 1);
            execl(QUINDLE_FAKE_INPUT, QUINDLE_FAKE_INPUT, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to[0]);
        // With this copy closed, the end of the helper shows as end of file in fake_input_line()
        // instead of as silence up to the deadline.
        close(from[1]);
        fake_input_to_ = to[1];
        fake_input_from_ = from[0];
        if (fake_input_pid_ < 0 || fake_input_line() != "ready") return false;
        // The harmless first events, which the new devices lose.
        return fake_input("key 42") && fake_input("motion 1 1");
    }
#endif
    if (kind_ != CompositorKind::Mutter && kind_ != CompositorKind::GnomeShell) return false;
    if (input_bus_) return true;
    GDBusConnection* bus = open_bus(bus_address_);
    if (!bus) return false;
    // Stored before the steps that may fail, so that the destructor closes the connection whatever
    // happens next.
    input_bus_ = bus;
    if (!wait_for_name(bus, "org.gnome.Mutter.RemoteDesktop")) return false;
    // The session lives as long as this connection.
    GVariant* reply = call(bus, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                           "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, "(o)");
    if (!reply) return false;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // Copied before the reply is released, as `path` points into it.
    input_session_ = path ? path : "";
    g_variant_unref(reply);
    if (!remote_desktop("Start", nullptr)) return false;
    // The harmless first events, which the new devices lose: the virtual
    // keyboard and pointer appear with them.
    return input_key("Shift_L") &&
           remote_desktop("NotifyPointerMotionRelative", g_variant_new("(dd)", 1.0, 1.0));
}

bool HeadlessCompositor::input_key(const std::string& keysym_name) {
    if (kind_ == CompositorKind::Sway) return key(keysym_name);
    if (kind_ == CompositorKind::KWin) {
        // On KWin one command stands for the key: Escape is sent as "key 1". A key that is not in
        // the table fails before anything is sent.
        const unsigned code = linux_key_code(keysym_name);
        return code != 0 && fake_input("key " + std::to_string(code));
    }
    // Names are case-sensitive, as in Shift_L; an unknown one gives NoSymbol and no event is sent.
    const xkb_keysym_t sym = xkb_keysym_from_name(keysym_name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) return false;
    // TRUE is the press and FALSE the release. When the press fails, no release is sent.
    return remote_desktop("NotifyKeyboardKeysym", g_variant_new("(ub)", guint32(sym), TRUE)) &&
           remote_desktop("NotifyKeyboardKeysym", g_variant_new("(ub)", guint32(sym), FALSE));
}

bool HeadlessCompositor::input_motion() {
    // Moves the pointer by 10 and 10 from where it is; mutter and gnome-shell get the same
    // distance as two moves of 5 and 5.
    if (kind_ == CompositorKind::Sway) return swaymsg("seat seat0 cursor move 10 10");
    if (kind_ == CompositorKind::KWin) return fake_input("motion 5 5") && fake_input("motion 5 5");
    // A mouse's move is a stream of events: the Shell gives the pointer's
    // focus to a surface mapped under it only with the first of them.
    return remote_desktop("NotifyPointerMotionRelative", g_variant_new("(dd)", 5.0, 5.0)) &&
           remote_desktop("NotifyPointerMotionRelative", g_variant_new("(dd)", 5.0, 5.0));
}

// Clicks the left button wherever the pointer is at the moment, so a test has to place the pointer
// first.
bool HeadlessCompositor::input_button() {
    // BTN_LEFT of linux/input-event-codes.h.
    constexpr gint32 kLeftButton = 0x110;
    if (kind_ == CompositorKind::Sway) return swaymsg("seat seat0 cursor press button1") &&
                                              swaymsg("seat seat0 cursor release button1");
    // 0x110 is 272 in decimal, so the helper gets "button 272".
    if (kind_ == CompositorKind::KWin) return fake_input("button " + std::to_string(kLeftButton));
    return remote_desktop("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, TRUE)) &&
           remote_desktop("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, FALSE));
}

// Gives one line for each window, with caption, class, desktop file name and geometry. A script
// run inside KWin prints them to the compositor's log, from which they are read back. An empty
// string means no windows or a failure.
std::string HeadlessCompositor::kwin_windows() const {
    if (kind_ != CompositorKind::KWin) return std::string();
    // Shared by all compositors of the process and counted up on each call. The number makes the
    // script's name and markers new each time, so that an earlier call's lines in the same log are
    // not taken for this one's.
    static int runs = 0;
    const std::string marker = "quindle-windows-" + std::to_string(++runs);
    const std::string script = runtime_dir_ + "/" + marker + ".js";
    // print() goes to KWin's log, between the marker's lines.
    if (!write_file(script, "print('" + marker + "-begin');\n"
                            "workspace.clientList().forEach(function (c) {\n"
                            "    var f = c.frameGeometry;\n"
                            "    print('window:' + c.caption + '|' + c.resourceClass + '|' + c.desktopFileName +\n"
                            "          '|' + f.x + ',' + f.y + ' ' + f.width + 'x' + f.height);\n"
                            "});\n"
                            "print('" + marker + "-end');\n"))
        return std::string();
    GDBusConnection* bus = open_bus(bus_address_);
    if (!bus) return std::string();
    GVariant* reply = call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                           g_variant_new("(ss)", script.c_str(), marker.c_str()), "(i)");
    bool ran = false;
    if (reply) {
        g_variant_unref(reply);
        // start() runs the scripts loaded and not yet running.
        GVariant* run = call(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start", nullptr, nullptr);
        if (run) g_variant_unref(run);
        ran = run != nullptr;
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (!ran) return std::string();
    // The lines come once the script has run.
    const auto deadline = std::chrono::steady_clock::now() + kStartBudget;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = log();
        const size_t begin = text.find(marker + "-begin"), end = text.find(marker + "-end");
        // Both markers are needed: with just the first one, the script may still be printing and
        // the list would be cut short.
        if (begin != std::string::npos && end != std::string::npos) {
            std::string lines;
            std::istringstream in(text.substr(begin, end - begin));
            for (std::string line; std::getline(in, line);) {
                // The log may put text before the message, so the prefix is searched for anywhere
                // in the line and cut off with its 7 characters: "window:Notes|notes|notes|0,0
                // 640x480" gives "Notes|notes|notes|0,0 640x480".
                const size_t at = line.find("window:");
                if (at != std::string::npos) lines += line.substr(at + 7) + "\n";
            }
            return lines;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

// Takes a screenshot about every 50 ms until the whole picture has the colour, and returns how
// many pixels of the last one differ: 0 is success, the largest size_t means that no picture could
// be taken. `shot` must not be null and keeps the last picture, for a test to save or examine.
size_t wait_for_colour(HeadlessCompositor& compositor, const std::string& output, unsigned rgb,
                       std::chrono::milliseconds budget, Image* shot) {
    size_t other = size_t(-1);
    wait_until(
        [&] {
            *shot = compositor.screenshot(output);
            // A colour of 0x336699 is split into 51, 102 and 153, and count_near gets 8 as its
            // tolerance. If 9990 pixels of a 100x100 picture match, 10 remain and the wait goes
            // on.
            other = shot->width > 0 ? size_t(shot->width * shot->height) -
                                          count_near(*shot, int(rgb >> 16), int((rgb >> 8) & 0xff), int(rgb & 0xff), 8)
                                    : size_t(-1);
            return other == 0;
        },
        budget, std::chrono::milliseconds(50));
    return other;
}
