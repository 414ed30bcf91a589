#include "host/wayland/wayland_show.h"

#include "host/show.h"
#include "host/show_input.h"
#include "platform/kits/kernel.h"
#include "platform/kits/looper.h"
#include "platform/kits/screensaver.h"
#include "platform/kits/text.h"
#include "platform/kits/translation.h"

#if QUINDLE_HAS_WAYLAND
#include "host/wayland/gnome_overview.h"
#include "platform/wayland/wl_connection.h"
#endif

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// The message that wakes the loop when a GL window records why it ends.
constexpr uint32 kReportRecorded = 0x72707274;  // 'rprt'
// The --window size when --geometry gives none.
constexpr int kWindowWidth = 1024, kWindowHeight = 768;
// How long GNOME Shell may take to close its Overview before the show.
constexpr int kOverviewTimeoutMs = 2000;

}  // namespace

#if !QUINDLE_HAS_WAYLAND

bool wayland_show_wanted(const Options&, const char*) { return false; }

ShowEnd run_wayland_show(BApplication&, const SaverMaker&, const Options&, const GLWindowOptions&,
                         const std::function<bool()>&) {
    return ShowEnd{kExitFailure, "this quindle was built without its Wayland back end"};
}

#else

namespace {

// One show: on an output (full screen) or in the window, with the report
// through which its GL window says why it asked to quit.
struct Screen {
    std::string output;  // full screen: the output's name
    bool keyboard = false;  // its window takes the keyboard
    std::shared_ptr<GLWindowReport> report;
    std::unique_ptr<Show> show;
};

class WaylandShow {
public:
    WaylandShow(BApplication& app, const SaverMaker& make, const Options& options, const GLWindowOptions& gl_options)
        : app_(app), make_(make), options_(options), gl_options_(gl_options),
          fullscreen_(options.mode == ShowMode::Fullscreen),
          conn_(WlConnection::Handlers{nullptr, [this] { outputs_changed_ = true; }}) {}
    ~WaylandShow() { stop_all(); }

    // The show from start to end: its exit status and the line to say.
    ShowEnd run(const std::function<bool()>& signalled);

private:
    // Makes and starts the show for `output` ("" for the window) of
    // width x height; false with *error set when the module will not.
    bool start(const std::string& output, int width, int height, std::string* error);
    void stop_all();
    // Full screen: one show on each output there is, none on an output
    // that has gone.
    bool follow_outputs(std::string* error);
    // Draws every show whose tick is due; the time until the next is due
    // (B_INFINITE_TIMEOUT: none asks for another).
    bigtime_t draw_due();
    // The first window report that says `why`, or null.
    const GLWindowReport* report_saying(GLWindowEnd why) const;

    BApplication& app_;
    const SaverMaker& make_;
    const Options& options_;
    const GLWindowOptions gl_options_;
    const bool fullscreen_;
    bool outputs_changed_ = false;
    // Set (on a window's event thread) by input that ended the show.
    const std::shared_ptr<std::atomic<bool>> ended_by_input_ = std::make_shared<std::atomic<bool>>(false);
    WlConnection conn_;
    std::vector<std::unique_ptr<Screen>> screens_;
};

bool WaylandShow::start(const std::string& output, int width, int height, std::string* error) {
    std::unique_ptr<BScreenSaver> saver = make_(error);
    if (!saver) return false;
    auto s = std::make_unique<Screen>();
    s->output = output;
    GLWindowOptions gl = gl_options_;
    gl.wayland = true;
    gl.wayland_fullscreen = fullscreen_;
    gl.wayland_output = output;
    // One window takes the keyboard, so that its focus stays there until
    // another client (a locker) takes it, which ends the show.
    gl.wayland_keyboard = s->keyboard = std::none_of(
        screens_.begin(), screens_.end(), [](const std::unique_ptr<Screen>& other) { return other->keyboard; });
    gl.report = s->report = std::make_shared<GLWindowReport>();
    // The rule for every show: input that ends one ends them all.  (What
    // the window's threads call holds nothing of this object's.)
    BApplication* app = &app_;
    gl.input = [app, ended = ended_by_input_, fullscreen = fullscreen_](const GLInput& input) {
        if (!input_ends_show(input, fullscreen)) return;
        ended->store(true);
        app->PostMessage(B_QUIT_REQUESTED);
    };
    // A record wakes the loop to read it.
    s->report->SetListener([app] { app->PostMessage(kReportRecorded); });
    s->show = std::make_unique<Show>(std::move(saver), 0, width, height, gl);
    if (!s->show->start()) {
        *error = _("the module refused to start");
        return false;
    }
    screens_.push_back(std::move(s));
    return true;
}

void WaylandShow::stop_all() {
    // Side by side: the time to end does not grow with the outputs.
    std::vector<Show*> stopping;
    for (auto& s : screens_) stopping.push_back(s->show.get());
    stop_side_by_side(stopping);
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
        (*it)->show->stop();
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
    bigtime_t wait = B_INFINITE_TIMEOUT;
    for (auto& s : screens_) {
        s->show->draw(now);
        wait = std::min(wait, std::max<bigtime_t>(s->show->next_draw() - now, 0));
    }
    return wait;
}

const GLWindowReport* WaylandShow::report_saying(GLWindowEnd why) const {
    for (const auto& s : screens_)
        if (s->report->Why() == why) return s->report.get();
    return nullptr;
}

ShowEnd WaylandShow::run(const std::function<bool()>& signalled) {
    ShowEnd end{kExitFailure, ""};
    std::string* error = &end.error;
    if (!conn_.open(error)) return end;
    if (fullscreen_) {
        // In GNOME's Overview the show would be a thumbnail: closed first.
        if (gnome_session()) close_gnome_overview(kOverviewTimeoutMs);
        outputs_changed_ = false;
        if (!follow_outputs(error)) return end;
        if (screens_.empty()) {
            *error = with_values(_("the Wayland compositor \"{1}\" has no output to show on"), {printable(conn_.name())});
            return end;
        }
    } else {
        const int width = options_.has_geometry ? options_.geometry.width : kWindowWidth;
        const int height = options_.has_geometry ? options_.geometry.height : kWindowHeight;
        if (!start("", width, height, error)) return end;
    }
    // Sleeps until the compositor's events, an application message (a
    // signal's, a GL window's) or the next Draw.
    for (;;) {
        const bigtime_t wait = draw_due();
        bool running = true;
        const bool connected = conn_.dispatch_with([&](int fd) {
            bool readable = false;
            running = app_.RunFor(wait, {fd}, &readable);
            return readable;
        });
        if (!connected || !running) break;
        if (fullscreen_ && outputs_changed_) {
            outputs_changed_ = false;
            if (!follow_outputs(error)) return end;
        }
        if (report_saying(GLWindowEnd::Lost)) break;
        if (report_saying(GLWindowEnd::Closed)) {
            // A full-screen surface closes with its output: once the
            // compositor's news of outputs has all come, that show has gone
            // with it.  One closed while its output stays ends the show as a
            // close does.
            if (fullscreen_ && conn_.roundtrip() && !follow_outputs(error)) return end;
            if (report_saying(GLWindowEnd::Closed)) break;
        }
    }
    // What ended the show, before the windows go.
    conn_.dispatch(0);
    const bool host_lost = conn_.failed();
    const GLWindowReport* lost = report_saying(GLWindowEnd::Lost);
    const std::string lost_line = host_lost ? conn_.failure() : lost ? lost->Line() : std::string();
    const bool ended_by_user = ended_by_input_->load() || report_saying(GLWindowEnd::Closed);
    std::string no_gl;
    for (const auto& s : screens_)
        if (no_gl.empty()) no_gl = s->report->NoGL();
    stop_all();

    if ((signalled && signalled()) || (lost_line.empty() && ended_by_user)) return ShowEnd{kExitOk, ""};
    if (!lost_line.empty()) return ShowEnd{kExitFailure, lost_line};
    // The module's window asked to quit without a reason of its own: it
    // has no OpenGL.
    return ShowEnd{kExitFailure, "the show's window could not start OpenGL on the Wayland compositor \"" +
                                     printable(conn_.name()) + "\"" + (no_gl.empty() ? "" : ": " + no_gl)};
}

}  // namespace

bool wayland_show_wanted(const Options& options, const char* wayland_display) {
    const bool mode = options.mode == ShowMode::Window || options.mode == ShowMode::Fullscreen;
    return mode && !options.x11 && wayland_display && *wayland_display;
}

ShowEnd run_wayland_show(BApplication& app, const SaverMaker& make, const Options& options, const GLWindowOptions& gl,
                         const std::function<bool()>& signalled) {
    WaylandShow show(app, make, options, gl);
    return show.run(signalled);
}

#endif
