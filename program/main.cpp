// quindle: loads the screen-saver module and runs its show in a window, on
// the whole screen, or in a window it is given (for XScreenSaver).
#include "settings/idle_settings.h"
#include "host/module_loader.h"
#include "host/options.h"
#include "host/translations.h"
#include "host/x11/saver_host.h"
#include "settings/settings.h"
#include "host/x11/show_loop.h"
#include "host/wayland/wayland_show.h"
#include "host/x11/x_target.h"
#include "platform/glwindow.h"
#include "platform/kits/kernel.h"
#include "platform/kits/translation.h"
#include "platform/kits/looper.h"
#include "platform/kits/message.h"
#include "platform/kits/screensaver.h"
#include "platform/kits/text.h"
#include "program/signal_watcher.h"
#include "quindle_version.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kVersionText = "quindle " QUINDLE_VERSION "\n";
constexpr const char* kSignature = "application/x-vnd.quindle";

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints "quindle: <line>" on standard error and returns status.
int fail(int status, const std::string& line) {
    std::fprintf(stderr, "quindle: %s\n", line.c_str());
    return status;
}

// The settings message for the module: under XScreenSaver (its saver
// window or its dialog's preview) the command line alone decides, so that
// the show runs at the speed its settings dialog shows; under every other
// host and mode the stored settings, with --rots (when given) in place of
// a stored "Rots" of whatever type (see host/saver_host.h).
BMessage settings_for(const Options& options) {
    const SpeedChoice choice = choose_speed(options.rots, handed_by_xscreensaver(options));
    BMessage settings;
    if (choice.read_stored) load_module_settings(settings_path(), &settings);
    if (choice.rots != 0) {
        settings.RemoveName(rots_setting::kName);
        settings.AddInt32(rots_setting::kName, choice.rots);
    }
    return settings;
}

// The idle watcher's program, beside the module (host/idle/).
constexpr const char* kIdleWatcherFile = "quindle-idle";
// Becomes the idle watcher: execs quindle-idle with this program and the
// delay in milliseconds: --timeout, else the stored delay, which the
// watcher then follows.  Returns only on failure, with the exit status.
int become_idle_watcher(const Options& options) {
    const std::string program = program_path();
    std::string watcher, error;
    if (!find_beside_program(program, kIdleWatcherFile, "the idle watcher", &watcher, &error))
        return fail(kExitFailure, error);
    const std::string stored = options.idle_timeout ? "" : idle_settings_path(settings_path());
    const unsigned long long seconds =
        options.idle_timeout ? options.idle_timeout : 60ULL * unsigned(load_idle_settings(stored).minutes);
    const std::string delay_ms = std::to_string(seconds * 1000ULL);
    const char* argv[] = {watcher.c_str(), program.c_str(), delay_ms.c_str(), stored.empty() ? nullptr : stored.c_str(),
                          nullptr};
    execv(watcher.c_str(), const_cast<char* const*>(argv));
    const std::string why = std::strerror(errno);  // before the catalogue is read
    return fail(kExitFailure, with_values(_("cannot run the idle watcher {1}: {2}"), {printable(watcher), why}));
}

// Writes `text` (--help's, --version's) to standard output; status 0.
int print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

// Readies the process for every mode while no other thread runs: the
// watched signals blocked, the environment the GL driver reads, the
// catalogue, the command line into `options`, and --display's $DISPLAY
// (which every X connection -- ours, the GL window's, GTK's -- opens).
// Returns the exit status when the program must end here, else nothing.
std::optional<int> prepare_process(int argc, char** argv, Options* options) {
    // Blocked already (see block_signals_at_start); again in case the
    // pre-initialiser did not run (a loader that skips it).
    sigset_t watched = watched_signals();
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    tune_software_renderer();
    use_translations(program_path());
    std::string error;
    if (!parse_options(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), options, &error))
        return fail(kExitUsage, error + _(" (see quindle --help)"));
    if (!options->display.empty() && setenv("DISPLAY", options->display.c_str(), 1) != 0)
        return fail(kExitFailure, _("cannot set $DISPLAY for --display"));
    return std::nullopt;
}

// XScreenSaver's -fps and -delay, and --antialias, for the GL windows the
// show opens.
GLWindowOptions gl_options_for(const Options& options) {
    GLWindowOptions gl_options;
    gl_options.frame_rate_overlay = options.fps;
    gl_options.frame_delay_us = options.delay_us;
    gl_options.antialias = options.antialias == Antialias::Auto ? -1 : options.antialias == Antialias::On;
    return gl_options;
}

// Loads the module --module names, else the one beside the program or
// installed; false with the line to say in `error` when it cannot.
bool load_chosen_module(const Options& options, LoadedModule* module, std::string* error) {
    std::string module_path;
    return choose_module(options.module_path, program_path(), &module_path, error) && module->load(module_path, error);
}

// --config: the module's settings panel, where the user is: natively on a
// Wayland session (GTK on $WAYLAND_DISPLAY), else on X11 (--x11,
// --display), where a missing display is said as the show says it.  The
// panel takes the signals itself, between two saves.
int run_settings_panel(const Options& options) {
    SignalWatcher::unblock_wake_signal();
    LoadedModule module;
    std::string error;
    if (!load_chosen_module(options, &module, &error)) return fail(kExitFailure, error);
    // Set while no other thread runs.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool on_wayland = !options.x11 && options.display.empty() && wayland && *wayland;
    if (setenv("GDK_BACKEND", on_wayland ? "wayland" : "x11", 1) != 0)
        return fail(kExitFailure, _("cannot set $GDK_BACKEND for the settings panel"));
    BApplication app(kSignature);
    BMessage settings;
    load_module_settings(settings_path(), &settings);
    std::unique_ptr<BScreenSaver> saver(module.factory()(&settings, module.image()));
    if (!saver || saver->InitCheck() != B_OK)
        return fail(kExitFailure, with_values(_("the module {1} failed to start"), {printable(module.path())}));
    // Said here as the show says it, before the panel and its toolkit
    // are loaded for a display that cannot be opened.
    if (!on_wayland && !can_open_display(options, &error)) return fail(kExitFailure, error);
    std::string panel_path;
    if (!find_beside_program(program_path(), kPanelFile, _("the settings panel"), &panel_path, &error))
        return fail(kExitFailure, error);
    config_panel_func panel = load_config_panel(panel_path, &error);
    if (!panel) return fail(kExitFailure, error);
    return panel(saver.get(), settings_path().c_str());
}

// What a show ended with, as the program's exit status (its line said).
int exit_status(const ShowEnd& end) { return end.error.empty() ? end.status : fail(end.status, end.error); }

// The show on the X server: in a window, on every monitor, or in the
// window it is given.
int show_on_x11(SignalWatcher& signals, const SaverMaker& make_saver, const Options& options) {
    XInitThreads();
    install_x_error_handlers();
    XTarget target;
    std::string error;
    int status = kExitFailure;
    if (!target.open(options, &error, &status)) return fail(status, error);

    BApplication app(kSignature);
    SignalWatcher::Attach attach(signals, &app);
    const auto signalled = [&signals] { return signals.signalled() != 0; };
    const GLWindowOptions gl_options = gl_options_for(options);
    return exit_status(options.mode == ShowMode::Fullscreen
                           ? run_monitor_shows(app, target, make_saver, gl_options, signalled)
                           : run_window_show(app, target, make_saver, gl_options, signalled));
}

// The show natively on the Wayland compositor.
int show_on_wayland(SignalWatcher& signals, const SaverMaker& make_saver, const Options& options) {
    BApplication app(kSignature);
    SignalWatcher::Attach attach(signals, &app);
    const auto signalled = [&signals] { return signals.signalled() != 0; };
    return exit_status(run_wayland_show(app, make_saver, options, gl_options_for(options), signalled));
}

// The show, on Wayland or on X11, with a watcher of the ending signals
// from the start, whatever it is doing.
int run_show(const Options& options) {
    SignalWatcher signals;
    LoadedModule module;
    std::string error;
    if (!load_chosen_module(options, &module, &error)) return fail(kExitFailure, error);
    // The settings are read before anything is mapped or grabbed, so that
    // no file, however slow, can hold a grabbed screen.
    BMessage settings = settings_for(options);
    // One module object a show, each built from the settings read above.
    const SaverMaker make_saver = [&](std::string* why) -> std::unique_ptr<BScreenSaver> {
        std::unique_ptr<BScreenSaver> saver(module.factory()(&settings, module.image()));
        if (!saver)
            *why = with_values(_("the module {1} made no screen saver"), {printable(module.path())});
        else if (saver->InitCheck() != B_OK)
            *why = with_values(_("the module {1} failed to start"), {printable(module.path())});
        else return saver;
        return nullptr;
    };
    if (wayland_show_wanted(options, std::getenv("WAYLAND_DISPLAY")))
        return show_on_wayland(signals, make_saver, options);
    return show_on_x11(signals, make_saver, options);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> ended = prepare_process(argc, argv, &options)) return *ended;
    if (options.help) return print(usage_text());
    if (options.version) return print(kVersionText);
    if (options.idle) return become_idle_watcher(options);
    if (options.config) return run_settings_panel(options);
    return run_show(options);
}
