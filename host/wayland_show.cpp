#include "host/wayland_show.h"

#include "host/host_window.h"
#include "platform/kernel.h"
#include "platform/screensaver.h"
#include "platform/text.h"

#if QUINDLE_HAS_WAYLAND
#include "platform/wl_connection.h"
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// The longest the loop waits before it looks at the compositor's events
// again; it also wakes for every screen saver's tick (50 ms by default).
// Every wake-up costs: a show that the compositor does not show uses the
// processor for nothing but these.
constexpr bigtime_t kEventPoll = 100000;
// The --window size when --geometry gives none.
constexpr int kWindowWidth = 1024, kWindowHeight = 768;

}  // namespace

#if !QUINDLE_HAS_WAYLAND

bool wayland_show_wanted(const Options&, const char*) { return false; }

int run_wayland_show(BApplication&, const LoadedModule&, const BMessage&, const Options&, const GLWindowOptions&,
                     const std::function<bool()>&, std::string* error) {
    *error = "this quindle was built without its Wayland back end";
    return kExitFailure;
}

#else

namespace {

// One show: a screen saver of its own with the host window it draws over.
struct Screen {
    std::string output;  // full screen: the output's name
    BMessage settings;   // the saver's settings, as it was made with them
    std::unique_ptr<BScreenSaver> saver;
    HostWindow* host = nullptr;  // the saver's view; deleted after StopSaver
    std::shared_ptr<GLWindowReport> report;
    int32 frame = 0;
    bigtime_t next_draw = 0;
    bool started = false;
};

class WaylandShow {
public:
    WaylandShow(BApplication& app, const LoadedModule& module, const BMessage& settings, const Options& options,
                const GLWindowOptions& gl_options)
        : app_(app), module_(module), settings_(settings), options_(options), gl_options_(gl_options),
          fullscreen_(options.mode == ShowMode::Fullscreen),
          conn_(WlConnection::Handlers{nullptr, [this] { outputs_changed_ = true; }}) {}
    ~WaylandShow() { stop_all(); }

    // The show from start to end: its exit status, with *error the line
    // to say (empty when none is needed).
    int run(const std::function<bool()>& signalled, std::string* error);

private:
    // Makes and starts the show for `output` ("" for the window) of
    // width x height; false with *error set when the module will not.
    bool start(const std::string& output, int width, int height, std::string* error);
    // Stops one show and frees it.
    static void stop(Screen& s);
    void stop_all();
    // Full screen: one show on each output there is, none on an output
    // that has gone.
    bool follow_outputs(std::string* error);
    // Draws every show whose tick is due; the time until the next is due.
    bigtime_t draw_due();
    // The first window report that says `why`, or null.
    const GLWindowReport* report_saying(GLWindowEnd why) const;

    BApplication& app_;
    const LoadedModule& module_;
    const BMessage& settings_;
    const Options& options_;
    const GLWindowOptions gl_options_;
    const bool fullscreen_;
    bool outputs_changed_ = false;
    WlConnection conn_;
    std::vector<std::unique_ptr<Screen>> screens_;
};

bool WaylandShow::start(const std::string& output, int width, int height, std::string* error) {
    auto s = std::make_unique<Screen>();
    s->output = output;
    s->settings = settings_;
    s->saver.reset(module_.factory()(&s->settings, module_.image()));
    if (!s->saver) {
        *error = "the module " + printable(module_.path()) + " made no screen saver";
        return false;
    }
    if (s->saver->InitCheck() != B_OK) {
        *error = "the module " + printable(module_.path()) + " failed to start";
        return false;
    }
    s->host = new HostWindow(width, height);
    if (s->saver->StartSaver(s->host->View(), false) != B_OK) {
        delete s->host;
        s->host = nullptr;
        *error = "the module refused to start";
        return false;
    }
    s->started = true;
    GLWindowOptions gl = gl_options_;
    gl.wayland = true;
    gl.wayland_fullscreen = fullscreen_;
    gl.wayland_output = output;
    gl.report = s->report = std::make_shared<GLWindowReport>();
    s->host->SetGLOptions(gl);
    s->next_draw = system_time();
    screens_.push_back(std::move(s));
    return true;
}

void WaylandShow::stop(Screen& s) {
    if (s.started) s.saver->StopSaver();
    s.started = false;
    delete s.host;
    s.host = nullptr;
}

void WaylandShow::stop_all() {
    for (auto& s : screens_) stop(*s);
    screens_.clear();
}

bool WaylandShow::follow_outputs(std::string* error) {
    const std::vector<WlOutputInfo> outputs = conn_.outputs();
    auto listed = [&outputs](const std::string& name) {
        return std::any_of(outputs.begin(), outputs.end(), [&name](const WlOutputInfo& o) { return o.name == name; });
    };
    for (auto it = screens_.begin(); it != screens_.end();) {
        if (listed((*it)->output)) {
            ++it;
            continue;
        }
        stop(**it);
        it = screens_.erase(it);
    }
    for (const WlOutputInfo& o : outputs) {
        const bool shown = std::any_of(screens_.begin(), screens_.end(),
                                       [&o](const std::unique_ptr<Screen>& s) { return s->output == o.name; });
        if (!shown && !start(o.name, o.width, o.height, error)) return false;
    }
    return true;
}

bigtime_t WaylandShow::draw_due() {
    const bigtime_t now = system_time();
    bigtime_t wait = kEventPoll;
    for (auto& s : screens_) {
        if (now >= s->next_draw) {
            s->saver->Draw(s->host->View(), s->frame);
            s->frame = s->frame == INT32_MAX ? 1 : s->frame + 1;
            s->next_draw = std::max(s->next_draw + s->saver->TickSize(), now);
        }
        wait = std::min(wait, std::max<bigtime_t>(s->next_draw - now, 0));
    }
    return wait;
}

const GLWindowReport* WaylandShow::report_saying(GLWindowEnd why) const {
    for (const auto& s : screens_)
        if (s->report->Why() == why) return s->report.get();
    return nullptr;
}

int WaylandShow::run(const std::function<bool()>& signalled, std::string* error) {
    if (!conn_.open(error)) return kExitFailure;
    if (fullscreen_) {
        outputs_changed_ = false;
        if (!follow_outputs(error)) return kExitFailure;
        if (screens_.empty()) {
            *error = "the Wayland compositor \"" + printable(conn_.name()) + "\" has no output to show on";
            return kExitFailure;
        }
    } else {
        const int width = options_.has_geometry ? options_.geometry.width : kWindowWidth;
        const int height = options_.has_geometry ? options_.geometry.height : kWindowHeight;
        if (!start("", width, height, error)) return kExitFailure;
    }
    for (;;) {
        const bigtime_t wait = draw_due();
        if (!conn_.dispatch(0)) break;
        if (fullscreen_ && outputs_changed_) {
            outputs_changed_ = false;
            if (!follow_outputs(error)) return kExitFailure;
        }
        if (report_saying(GLWindowEnd::Lost)) break;
        if (report_saying(GLWindowEnd::Closed)) {
            // A full-screen surface closes with its output: once the
            // compositor's news of outputs has all come, that show has gone
            // with it.  One closed while its output stays ends the show as a
            // close does.
            if (fullscreen_ && conn_.roundtrip() && !follow_outputs(error)) return kExitFailure;
            if (report_saying(GLWindowEnd::Closed)) break;
        }
        if (!app_.RunFor(wait)) break;
    }
    // What ended the show, before the windows go.
    conn_.dispatch(0);
    const bool host_lost = conn_.failed();
    const GLWindowReport* lost = report_saying(GLWindowEnd::Lost);
    const std::string lost_line = host_lost ? conn_.failure() : lost ? lost->Line() : std::string();
    const bool ended_by_user = report_saying(GLWindowEnd::Input) || report_saying(GLWindowEnd::Closed);
    std::string no_gl;
    for (const auto& s : screens_)
        if (no_gl.empty()) no_gl = s->report->NoGL();
    stop_all();

    if (signalled && signalled()) return kExitOk;
    if (!lost_line.empty()) {
        *error = lost_line;
        return kExitFailure;
    }
    if (ended_by_user) return kExitOk;
    // The module's window asked to quit without a reason of its own: it
    // has no OpenGL.
    *error = "the show's window could not start OpenGL on the Wayland compositor \"" + printable(conn_.name()) +
             "\"" + (no_gl.empty() ? "" : ": " + no_gl);
    return kExitFailure;
}

}  // namespace

bool wayland_show_wanted(const Options& options, const char* wayland_display) {
    const bool mode = options.mode == ShowMode::Window || options.mode == ShowMode::Fullscreen;
    return mode && !options.x11 && wayland_display && *wayland_display;
}

int run_wayland_show(BApplication& app, const LoadedModule& module, const BMessage& settings, const Options& options,
                     const GLWindowOptions& gl_options, const std::function<bool()>& signalled, std::string* error) {
    WaylandShow show(app, module, settings, options, gl_options);
    return show.run(signalled, error);
}

#endif
