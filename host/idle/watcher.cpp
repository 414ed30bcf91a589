#include "host/idle/watcher.h"

#include "host/idle/autostart_locker.h"
#include "host/idle/child_show.h"
#include "host/idle/idle_mutter.h"
#include "settings/idle_settings.h"
#include "host/idle/idle_wayland.h"
#include "host/idle/idle_x11.h"
#include "host/idle/name_wait.h"
#include "host/idle/powerdevil_inhibit.h"
#include "host/idle/screensaver_lock.h"
#include "host/idle/screensaver_service.h"
#include "host/idle/session_lock.h"
#include "host/idle/show_rule.h"
#include "settings/watcher_lock.h"
#include "platform/kits/translation.h"


#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gio/gio.h>
#include <glib-unix.h>
#include <memory>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How long org.freedesktop.ScreenSaver is left to a locker the session
// starts beside the watcher (autostart runs its entries in no order).
constexpr unsigned kLockerWaitSeconds = 30;

// The holders of inhibits and locks, as the show's rule tells them apart.
enum InhibitHolder : unsigned { kServiceInhibit, kPowerDevilInhibit };
enum LockHolder : unsigned { kLogindLock, kGnomeLock, kFreedesktopLock, kServerSaverLock };

// Other screen savers that announce themselves on the session bus; where
// one runs, a second saver would only fight it.
constexpr struct {
    const char* bus_name;
    const char* saver;
} kOtherSavers[] = {
    {"org.mate.ScreenSaver", N_("MATE's screen saver")},
    {"org.xfce.ScreenSaver", N_("Xfce's screen saver")},
};

// Whether `name` has an owner on `bus`.
bool has_owner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// The process's signal file descriptor for the ending signals.
class SignalFd {
public:
    SignalFd() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kEndSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~SignalFd() {
        if (fd_ >= 0) close(fd_);
    }
    SignalFd(const SignalFd&) = delete;
    SignalFd& operator=(const SignalFd&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

class Watcher {
public:
    explicit Watcher(const WatcherOptions& options)
        : options_(options), show_(options.program, [this](int status) { show_ended(status); }) {}

    int run() {
        if (!lock_.held() && lock_.holder() > 0)
            return fail(with_values(_("another quindle --idle runs in this session (pid {1}): one watcher is enough"),
                                    {std::to_string(lock_.holder())}));
        if (!lock_.held()) return fail(lock_.problem());
        loop_ = g_main_loop_new(nullptr, FALSE);
        if (signals_.fd() < 0) return fail(_("cannot watch for signals"));
        const guint signal_watch = g_unix_fd_add(
            signals_.fd(), G_IO_IN,
            [](gint fd, GIOCondition, gpointer data) -> gboolean {
                signalfd_siginfo info;
                while (read(fd, &info, sizeof info) == sizeof info) {
                }
                static_cast<Watcher*>(data)->quit(kExitOk);
                return G_SOURCE_CONTINUE;
            },
            this);
        const int status = watch();
        g_source_remove(signal_watch);
        show_.stop();
        name_wait_.reset();
        powerdevil_.reset();
        for (auto& lock : screensaver_locks_) lock.reset();
        session_lock_.reset();
        service_.reset();
        source_.reset();
        if (bus_) g_object_unref(bus_);
        g_main_loop_unref(loop_);
        return status;
    }

private:
    // Finds the desktop's idle notifications and waits in the main loop.
    int watch() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A lost bus must not end the watcher on its own (GLib's default):
        // the desktop's idle notifications may come from elsewhere.
        if (bus_) g_dbus_connection_set_exit_on_close(bus_, FALSE);
        if (bus_)
            for (const auto& other : kOtherSavers)
                if (has_owner(bus_, other.bus_name))
                    return fail(with_values(_("{1} ({2}) runs in this session: it is the screen saver here, so "
                                              "quindle --idle does not start"),
                                            {_(other.saver), other.bus_name}));
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* x_display = std::getenv("DISPLAY");
        std::string error;
        bool on_x11 = false;
        if (bus_ && has_owner(bus_, MutterIdle::kBusName)) {
            source_.reset(new MutterIdle(bus_));
        } else if (wayland && *wayland) {
            auto source = std::make_unique<WaylandIdle>(&error);
            if (!source->ok()) return fail(error);
            source_ = std::move(source);
        } else if (x_display && *x_display) {
            auto source = std::make_unique<X11Idle>(&error);
            if (!source->ok()) return fail(error);
            const std::string other = source->other_saver();
            if (!other.empty())
                return fail(with_values(_("{1} runs on display \"{2}\": it is the screen saver there, so quindle "
                                          "--idle does not start"),
                                        {other, x_display}));
            source_ = std::move(source);
            on_x11 = true;
        } else {
            return fail(_("neither $WAYLAND_DISPLAY nor $DISPLAY is set: there is no desktop to watch for idleness"));
        }
        IdleEvents events;
        events.idle = [this] { act(rule_.on(ShowRule::Event::Idle)); };
        // The user is back, wherever the desktop saw it: the show ends
        // even where its own window had no input.
        events.active = [this] { act(rule_.on(ShowRule::Event::Active)); };
        // The desktop's own saver started (a locker follows it) or ended.
        events.locked = [this](bool on) { lock_changed(kServerSaverLock, on); };
        // The desktop is gone, and with it what the show would draw on:
        // the show is ended, and the watcher with it, at once (the X
        // connection's exit handler must not return).
        events.lost = [this](const std::string& line) {
            std::fprintf(stderr, "quindle: %s\n", line.c_str());
            show_.stop();
            std::fflush(stderr);
            _exit(kExitFailure);
        };
        if (!source_->start(options_.delay_ms, events, &error)) return fail(error);
        if (bus_) {
            // A locker of the X session (light-locker) may want the
            // screen-saver name and end where it is taken: the name is
            // left to it until it had its time, and kept from it after.
            const AutostartLocker locker = on_x11 ? autostart_locker() : AutostartLocker{};
            if (!locker.locker.empty() && !has_owner(bus_, ScreenSaverService::kBusName))
                name_wait_.reset(new NameWait(bus_, ScreenSaverService::kBusName, kLockerWaitSeconds * 1000u,
                                              [this, locker] { locker_late(locker); }));
            else
                offer_service();
            powerdevil_.reset(new PowerDevilInhibit(
                bus_, [this](bool inhibited) { inhibit_changed(kPowerDevilInhibit, inhibited); }));
            screensaver_locks_[0].reset(new ScreenSaverLock(bus_, ScreenSaverLock::kGnome,
                                                            [this](bool locked) { lock_changed(kGnomeLock, locked); }));
            screensaver_locks_[1].reset(new ScreenSaverLock(
                bus_, ScreenSaverLock::kFreedesktop, [this](bool locked) { lock_changed(kFreedesktopLock, locked); }));
        }
        session_lock_.reset(new SessionLock([this](bool locked) { lock_changed(kLogindLock, locked); }));
        follow_settings();
        g_main_loop_run(loop_);
        if (monitor_) g_object_unref(monitor_);
        return status_;
    }

    // Offers org.freedesktop.ScreenSaver, for video players' inhibits,
    // where nobody owns it.
    void offer_service() {
        service_.reset(new ScreenSaverService(
            bus_, [this](bool inhibited) { inhibit_changed(kServiceInhibit, inhibited); },
            [this] { act(rule_.on(ShowRule::Event::UserActivity)); }));
    }

    // `locker`'s autostart entry did not take the screen-saver name in
    // its time: the watcher offers it after all.
    void locker_late(const AutostartLocker& locker) {
        std::fprintf(stderr, "quindle: %s\n",
                     with_values(_("{1}'s autostart entry \"{2}\" did not take {3} within {4} s: quindle --idle "
                                   "takes it for video players' inhibits"),
                                 {locker.locker, locker.entry, ScreenSaverService::kBusName,
                                  std::to_string(kLockerWaitSeconds)})
                         .c_str());
        offer_service();
    }

    // Follows the stored delay, when the command line gave none: the
    // settings panel changes it while the watcher runs.
    void follow_settings() {
        if (options_.settings_file.empty()) return;
        GFile* file = g_file_new_for_path(options_.settings_file.c_str());
        monitor_ = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        g_object_unref(file);
        if (!monitor_) return;
        g_signal_connect(monitor_, "changed",
                         G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
                             if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT ||
                                 event == G_FILE_MONITOR_EVENT_CREATED || event == G_FILE_MONITOR_EVENT_RENAMED ||
                                 event == G_FILE_MONITOR_EVENT_MOVED_IN)
                                 static_cast<Watcher*>(data)->settings_changed();
                         }),
                         this);
    }

    // The stored delay may have changed: the new one counts from now.
    void settings_changed() {
        const unsigned delay_ms = unsigned(load_idle_settings(options_.settings_file).minutes) * 60000u;
        if (delay_ms == options_.delay_ms) return;
        options_.delay_ms = delay_ms;
        act(rule_.on(ShowRule::Event::DelayChanged));
    }

    // Does what the show's rule called for: ends the show, counts the
    // delay afresh, starts the show.
    void act(unsigned actions) {
        if (actions & ShowRule::kEndShow) {
            show_.stop();
            if (service_) service_->set_active(false);
        }
        if (actions & ShowRule::kRestartDelay) source_->restart(options_.delay_ms);
        if (actions & ShowRule::kStartShow) {
            std::string error;
            if (!show_.start(&error)) {
                std::fprintf(stderr, "quindle: %s\n", error.c_str());
                rule_.on(ShowRule::Event::ShowEnded);
                return;
            }
            if (service_) service_->set_active(true);
        }
    }

    void show_ended(int status) {
        rule_.on(ShowRule::Event::ShowEnded);
        if (service_) service_->set_active(false);
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "quindle: %s\n",
                         with_values(_("the show ended with status {1}; waiting for the next idle time"),
                                     {std::to_string(WEXITSTATUS(status))})
                             .c_str());
        else if (WIFSIGNALED(status))
            std::fprintf(stderr, "quindle: %s\n",
                         with_values(_("the show was ended by signal {1}; waiting for the next idle time"),
                                     {std::to_string(WTERMSIG(status))})
                             .c_str());
    }

    // `holder`'s first inhibit came or its last one ended.  Where the
    // desktop itself holds idleness off for them, it also counts the delay
    // from their end.
    void inhibit_changed(InhibitHolder holder, bool inhibited) {
        const bool before = rule_.inhibited();
        unsigned actions = rule_.on(inhibited ? ShowRule::Event::InhibitOn : ShowRule::Event::InhibitOff, holder);
        if (rule_.inhibited() != before && source_->set_inhibited(rule_.inhibited()))
            actions &= ~unsigned(ShowRule::kRestartDelay);
        act(actions);
    }

    // `holder` says the session is locked, or not any more.
    void lock_changed(LockHolder holder, bool locked) {
        act(rule_.on(locked ? ShowRule::Event::LockOn : ShowRule::Event::LockOff, holder));
    }

    void quit(int status) {
        status_ = status;
        g_main_loop_quit(loop_);
    }

    int fail(const std::string& line) {
        std::fprintf(stderr, "quindle: %s\n", line.c_str());
        return kExitFailure;
    }

    WatcherOptions options_;
    WatcherLock lock_;
    SignalFd signals_;
    GFileMonitor* monitor_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::unique_ptr<IdleSource> source_;
    std::unique_ptr<ScreenSaverService> service_;
    std::unique_ptr<NameWait> name_wait_;  // while the screen-saver name is left to a locker
    std::unique_ptr<PowerDevilInhibit> powerdevil_;
    std::unique_ptr<SessionLock> session_lock_;
    std::unique_ptr<ScreenSaverLock> screensaver_locks_[2];  // GNOME's, and another's freedesktop one
    ShowRule rule_;
    ChildShow show_;
    int status_ = kExitOk;
};

}  // namespace

int run_watcher(const WatcherOptions& options) {
    Watcher watcher(options);
    return watcher.run();
}
