// quindle: loads the screen-saver module and runs its show in a window, on
// the whole screen, or in a window it is given (for XScreenSaver).
#include "host/host_window.h"
#include "host/module_loader.h"
#include "host/monitors.h"
#include "host/options.h"
#include "host/saver_host.h"
#include "host/settings.h"
#include "host/wayland_show.h"
#include "host/x_target.h"
#include "platform/glwindow.h"
#include "platform/kernel.h"
#include "platform/looper.h"
#include "platform/message.h"
#include "platform/screensaver.h"
#include "platform/text.h"
#include "quindle_version.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <dirent.h>
#include <fstream>
#include <pthread.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

constexpr const char* kVersionText = "quindle " QUINDLE_VERSION "\n";
constexpr const char* kSignature = "application/x-vnd.quindle";
constexpr const char* kRotsName = "Rots";
// The longest the loop waits before it looks at X events again.
constexpr bigtime_t kEventPoll = 20000;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Not an exit status: the full-screen show ends its current form because
// the monitor layout asks for the other one (one show in this process, or
// one process a monitor).
constexpr int kRelayout = -1;
// How often the full-screen show asks for the monitors when no layout
// event says they changed (Xinerama sends none).
constexpr bigtime_t kLayoutCheck = 1000000;

// Prints "quindle: <line>" on standard error and returns status.
int fail(int status, const std::string& line) {
    std::fprintf(stderr, "quindle: %s\n", line.c_str());
    return status;
}

// The signals that end the show, and the watcher's own wake-up.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kWakeSignal = SIGUSR1;
// How long the show has to end by itself after an ending signal before the
// watcher ends the process (a clean end usually takes 10-30 ms): the whole
// end stays within 100 ms even when the machine is busy.
constexpr auto kSignalDeadline = std::chrono::milliseconds(40);

sigset_t watched_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndSignals) sigaddset(&set, sig);
    sigaddset(&set, kWakeSignal);
    return set;
}

// Blocks the watched signals for the whole process before anything else of
// it runs: the executable's pre-initialisers run before any shared library's
// or static object's initialiser, so no thread (Mesa's, GTK's, Xlib's) can
// ever start with them open.  Only the dynamic loader's own work comes
// before this.
void block_signals_at_start(int, char**, char**) {
    sigset_t set = watched_signals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}
__attribute__((section(".preinit_array"), used)) void (*const kBlockSignalsAtStart)(int, char**, char**) =
    block_signals_at_start;

// Ends this process's children (the shows on other monitors, already asked
// to stop) and reaps them, so that none is left running when the program
// has ended.
void end_child_processes() {
    std::vector<pid_t> children;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(tasks)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/children");
            for (long pid; in >> pid;) children.push_back(pid_t(pid));
        }
        closedir(tasks);
    }
    for (pid_t pid : children) kill(pid, SIGKILL);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
}

// Flushes standard output unless another thread holds it (a stuck write
// must not hold up the exit), then ends the process with `status` at once:
// the system call itself, as a sanitizer's _exit would first check the
// whole heap of a show caught mid-frame.
[[noreturn]] void exit_now(int status) {
    end_child_processes();
    for (FILE* f : {stdout, stderr}) {
        if (ftrylockfile(f) == 0) {
            fflush_unlocked(f);
            funlockfile(f);
        }
    }
    syscall(SYS_exit_group, status);
    _exit(status);
}

// Takes SIGTERM, SIGINT and SIGHUP with sigwait on a thread of its own (the
// signals are blocked in every thread).  The first one asks the attached
// application to quit; if the process has not ended kSignalDeadline later
// -- blocked in a file, in a driver, in a long load -- the watcher ends it
// with status 0 itself.  The X server frees any grab with the connection.
class SignalWatcher {
public:
    // Gives the signals their default action again (ending the process).
    static void unblock_signals() {
        sigset_t set = watched_signals();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    SignalWatcher() : thread_([this] { run(); }) {}
    ~SignalWatcher() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_.store(true);
            app_ = nullptr;
        }
        ended_.notify_all();
        pthread_kill(thread_.native_handle(), kWakeSignal);
        thread_.join();
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // The signal that ended the show, 0 if none.
    int signalled() const { return signalled_.load(); }

    // While it lives, a signal asks `app` to quit.
    class Attach {
    public:
        Attach(SignalWatcher& w, BApplication* app) : w_(w) { w_.set_app(app); }
        ~Attach() { w_.set_app(nullptr); }
        Attach(const Attach&) = delete;
        Attach& operator=(const Attach&) = delete;

    private:
        SignalWatcher& w_;
    };

private:
    void set_app(BApplication* app) {
        std::lock_guard<std::mutex> g(mutex_);
        app_ = app;
    }

    void run() {
        const sigset_t set = watched_signals();
        int sig = 0;
        while (!stop_.load()) {
            if (sigwait(&set, &sig) != 0 || sig == kWakeSignal) continue;
            break;
        }
        if (stop_.load()) return;
        std::unique_lock<std::mutex> g(mutex_);
        signalled_.store(sig);
        // With no application yet there is nothing to end cleanly.
        if (!app_) exit_now(kExitOk);
        app_->PostMessage(B_QUIT_REQUESTED);
        if (!ended_.wait_for(g, kSignalDeadline, [this] { return stop_.load(); })) exit_now(kExitOk);
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    BApplication* app_ = nullptr;  // under mutex_
    std::atomic<bool> stop_{false};
    std::atomic<int> signalled_{0};
    std::thread thread_;
};

// The settings message for the module: under XScreenSaver (its saver
// window or its dialog's preview) the command line alone decides, so that
// the show runs at the speed its settings dialog shows; under every other
// host and mode the stored settings, with --rots (when given) in place of
// a stored "Rots" of whatever type (see host/saver_host.h).
BMessage settings_for(const Options& options) {
    const SpeedChoice choice = choose_speed(options.rots, handed_by_xscreensaver(options));
    BMessage settings;
    if (choice.read_stored) load_settings(settings_path(), &settings);
    if (choice.rots != 0) {
        settings.RemoveName(kRotsName);
        settings.AddInt32(kRotsName, choice.rots);
    }
    return settings;
}

// The ids in `now` that are not in `before`.
std::vector<unsigned long> added(std::vector<unsigned long> before, const std::vector<unsigned long>& now) {
    std::sort(before.begin(), before.end());
    std::vector<unsigned long> out;
    for (unsigned long id : now)
        if (!std::binary_search(before.begin(), before.end(), id)) out.push_back(id);
    return out;
}

// Runs the show until the X side, a signal or the application ends it;
// returns the exit status, or kRelayout when `relayout` (checked after
// every look at the X events) says so.
int run_show(BApplication& app, XTarget& target, BScreenSaver& saver, SignalWatcher& signals,
             const GLWindowOptions& gl_options, const std::function<bool()>& relayout = nullptr) {
    HostWindow* host = new HostWindow(target.width(), target.height());
    if (saver.StartSaver(host->View(), false) != B_OK) {
        delete host;
        return fail(kExitFailure, "the module refused to start");
    }
    // The module's GL window goes inside the target.
    GLWindowOptions inside = gl_options;
    inside.parent_xid = target.window();
    host->SetGLOptions(inside);

    XEnd end = XEnd::Running;
    int32 frame = 0;
    // The X windows the module made inside the target for its show (on
    // frame 0), to tell a window destroyed by someone else from a failed
    // OpenGL start when the module asks to quit.
    std::vector<unsigned long> show_windows;
    bigtime_t next_draw = system_time();
    for (;;) {
        const bigtime_t now = system_time();
        if (now >= next_draw) {
            const std::vector<unsigned long> before = frame == 0 ? target.children() : std::vector<unsigned long>{};
            saver.Draw(host->View(), frame);
            if (frame == 0) show_windows = added(before, target.children());
            frame = frame == INT32_MAX ? 1 : frame + 1;
            next_draw = std::max(next_draw + saver.TickSize(), now);
        }
        bool resized = false;
        end = target.poll(&resized);
        if (resized) host->Resize(target.width(), target.height());
        if (end != XEnd::Running) break;
        if (relayout && relayout()) {
            saver.StopSaver();
            delete host;
            return kRelayout;
        }
        if (!app.RunFor(std::min(kEventPoll, std::max<bigtime_t>(next_draw - system_time(), 0)))) break;
    }
    const bool show_window_lost =
        end == XEnd::Running && !show_windows.empty() && !added(target.children(), show_windows).empty();
    saver.StopSaver();
    delete host;

    if (end != XEnd::Running || signals.signalled()) return kExitOk;
    // The application was asked to quit by the module's window: the given
    // window or the show's own window went away (a clean end), or the
    // window has no OpenGL.
    bool resized = false;
    if (show_window_lost || target.poll(&resized) == XEnd::TargetGone) return kExitOk;
    if (!target.has_glx())
        return fail(kExitFailure, "the X display " + printable(target.display_name()) + " has no GLX: OpenGL is needed");
    return fail(kExitFailure, "the show's window could not start OpenGL on " + printable(target.display_name()));
}

// The full-screen window's monitors as last seen, looked at again on a
// layout event or every kLayoutCheck.
class LayoutWatch {
public:
    explicit LayoutWatch(XTarget& target)
        : target_(target), monitors_(find_monitors(target.display())), next_(system_time() + kLayoutCheck) {}
    // True when the monitors differ from the last seen; then the window is
    // fitted to the screen again.
    bool changed() {
        const bool event = target_.take_layout_change();
        if (!event && system_time() < next_) return false;
        next_ = system_time() + kLayoutCheck;
        std::vector<MonitorRect> now = find_monitors(target_.display());
        if (now == monitors_) return false;
        monitors_ = std::move(now);
        target_.fit_screen();
        return true;
    }
    const std::vector<MonitorRect>& monitors() const { return monitors_; }

private:
    XTarget& target_;
    std::vector<MonitorRect> monitors_;
    bigtime_t next_;
};

// The full screen on several monitors: one show process a monitor (this
// program with `arguments` and --window-id), until input, a signal or a
// show that ends by itself ends them all; returns the exit status, or
// kRelayout when one monitor is left.
int run_monitor_shows(BApplication& app, XTarget& target, SignalWatcher& signals, LayoutWatch& watch,
                      const std::vector<std::string>& arguments) {
    MonitorShows shows(target.display(), target.window(), arguments);
    std::string error;
    if (!shows.layout(watch.monitors(), &error)) return fail(kExitFailure, error);
    for (;;) {
        bool resized = false;
        if (target.poll(&resized) != XEnd::Running) break;
        int status = 0;
        std::string why;
        if (shows.ended_by_itself(&status, &why)) {
            shows.stop();
            return why.empty() ? status : fail(status, why);
        }
        if (watch.changed()) {
            if (watch.monitors().size() <= 1) return kRelayout;
            if (!shows.layout(watch.monitors(), &error)) return fail(kExitFailure, error);
        }
        if (!app.RunFor(0) || signals.signalled()) break;
        // Input ends the shows at once; a signal or a show that ends by
        // itself is seen within kEventPoll.
        if (!target.wait_for_event(kEventPoll)) break;
    }
    return kExitOk;
}

// --fullscreen: one show in this process on one monitor, one process a
// monitor on several, following the layout as it changes.
int run_fullscreen(BApplication& app, XTarget& target, BScreenSaver& saver, SignalWatcher& signals,
                   const GLWindowOptions& gl_options, const std::vector<std::string>& arguments) {
    target.watch_layout();
    LayoutWatch watch(target);
    // Without GLX no show can start: the one in this process says so once.
    const bool split = target.has_glx();
    auto several = [&watch, split] { return split && watch.monitors().size() > 1; };
    for (;;) {
        const int status = several() ? run_monitor_shows(app, target, signals, watch, arguments)
                                     : run_show(app, target, saver, signals, gl_options,
                                                [&watch, &several] { return watch.changed() && several(); });
        if (status != kRelayout) return status;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked already (see block_signals_at_start); again in case the
    // pre-initialiser did not run (a loader that skips it).
    sigset_t watched = watched_signals();
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    // While no other thread runs: the environment the GL driver reads.
    tune_software_renderer();
    Options options;
    std::string error;
    if (!parse_options(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), &options, &error))
        return fail(kExitUsage, error + " (see quindle --help)");
    // --display: every X connection (ours, the GL window's, GTK's) opens the
    // display $DISPLAY names, so we name it there, while no other thread
    // runs that could read the environment at the same time.
    if (!options.display.empty() && setenv("DISPLAY", options.display.c_str(), 1) != 0)
        return fail(kExitFailure, "cannot set $DISPLAY for --display");
    // XScreenSaver's -fps and -delay, for the GL windows the show opens.
    GLWindowOptions gl_options;
    gl_options.frame_rate_overlay = options.fps;
    gl_options.frame_delay_us = options.delay_us;
    if (options.help) {
        std::fputs(usage_text().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::fputs(kVersionText, stdout);
        return kExitOk;
    }
    // The panel saves every change at once: a signal may simply end it.
    // The show has a watcher from here on, whatever it is doing.
    std::optional<SignalWatcher> signals;
    if (options.config)
        SignalWatcher::unblock_signals();
    else
        signals.emplace();

    std::string module_path;
    if (!choose_module(options.module_path, program_path(), &module_path, &error)) return fail(kExitFailure, error);

    LoadedModule module;
    if (!module.load(module_path, &error)) return fail(kExitFailure, error);

    if (options.config) {
        BApplication app(kSignature);
        BMessage settings;
        load_settings(settings_path(), &settings);
        std::unique_ptr<BScreenSaver> saver(module.factory()(&settings, module.image()));
        if (!saver || saver->InitCheck() != B_OK)
            return fail(kExitFailure, "the module " + printable(module.path()) + " failed to start");
        // Said here as the show says it, before the panel and its toolkit
        // are loaded for a display that cannot be opened.
        if (!can_open_display(options, &error)) return fail(kExitFailure, error);
        std::string panel_path;
        if (!find_beside_program(program_path(), kPanelFile, "the settings panel", &panel_path, &error))
            return fail(kExitFailure, error);
        config_panel_func panel = load_config_panel(panel_path, &error);
        if (!panel) return fail(kExitFailure, error);
        return panel(saver.get(), settings_path().c_str());
    }

    // The settings are read before anything is mapped or grabbed, so that
    // no file, however slow, can hold a grabbed screen.
    BMessage settings = settings_for(options);
    if (wayland_show_wanted(options, std::getenv("WAYLAND_DISPLAY"))) {
        BApplication app(kSignature);
        SignalWatcher::Attach attach(*signals, &app);
        error.clear();
        const int shown = run_wayland_show(app, module, settings, options, gl_options,
                                           [&signals] { return signals->signalled() != 0; }, &error);
        return error.empty() ? shown : fail(shown, error);
    }
    XInitThreads();
    install_x_error_handlers();
    XTarget target;
    int status = kExitFailure;
    if (!target.open(options, &error, &status)) return fail(status, error);

    BApplication app(kSignature);
    SignalWatcher::Attach attach(*signals, &app);
    std::unique_ptr<BScreenSaver> saver(module.factory()(&settings, module.image()));
    if (!saver) return fail(kExitFailure, "the module " + printable(module.path()) + " made no screen saver");
    if (saver->InitCheck() != B_OK)
        return fail(kExitFailure, "the module " + printable(module.path()) + " failed to start");
    if (options.mode == ShowMode::Fullscreen)
        return run_fullscreen(app, target, *saver, *signals, gl_options,
                              std::vector<std::string>(argv + 1, argv + argc));
    return run_show(app, target, *saver, *signals, gl_options);
}
