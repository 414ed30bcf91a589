// Threads: the event thread dispatches the connection's default queue (the
// compositor's configures and closes, the seat's input); the thread that
// holds the context draws, swaps and waits for frame callbacks on the
// frame clock's queue; Show, Hide, Sync and SetDrawableFrame may come from
// any thread.
//
// A frame is swapped only once the compositor has asked for the next one
// (the callback of the frame before has come), so a window nobody sees
// stops in SwapBuffers without using the processor.  That wait ends early
// when the event thread needs the context for a size change, when the
// window is hidden and when the connection fails.
#include "platform/wayland/wl_gl_backend.h"

#include "platform/gl/overlay_layout.h"
#include "platform/wayland/wl_overlay_picture.h"
#include "platform/wayland/egl_context.h"
#include "platform/kits/text.h"
#include "platform/posix/wake_pipe.h"
#include "platform/wayland/wl_connection.h"
#include "platform/wayland/wl_frame_clock.h"
#include "platform/wayland/wl_window_surfaces.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

class WlGLBackend final : public GLBackend {
public:
    explicit WlGLBackend(GLBackendClient& client) : client_(client) {}
    ~WlGLBackend() override;

    bool Open(BRect frame, const char* title, const GLWindowOptions& options) override;
    status_t CreateContext(bool preferred, int samples) override;
    bool HasContext() const override { return egl_ && egl_->valid(); }
    std::string RendererName() override { return egl_ ? egl_->RendererName() : ""; }
    bool Bind() override;
    void Unbind() override;
    bool SwapBuffers() override;
    int BufferAge() override;
    void Show() override;
    void Hide() override;
    void Sync() override;
    BRect SetDrawableFrame(BRect frame) override;
    bool OverlayOn() const override { return overlay_on_; }
    void ShowOverlay(const std::string& first, const std::string& second) override;
    unsigned long NativeWindowId() const override { return 0; }
    bool Lost() const override { return lost_.load(); }
    void StopEvents() override;
    void StopEventsFromEventThread() override;
    bool OnEventThread() const override { return events_.get_id() == std::this_thread::get_id(); }

private:
    // The compositor gave the window a new size (event thread).
    void resized(int width, int height);
    // One input event (event thread): handed to the window's maker.
    void input(const WlInput& event);
    // The compositor closed the window (event thread).
    void closed();
    // The keyboard the window takes went to another client, or never
    // came to it (event thread): the maker hears of it as focus lost.
    void focus_lost();
    // The connection failed (event thread): said once, through the report
    // or on standard error, and the window is lost.
    void connection_failed();
    // Ends the show for `why` through the window's close hook.
    void end(GLWindowEnd why);
    // Says a fault: in the report when there is one, else on standard error.
    void say(GLWindowEnd why, const std::string& line);
    // The event thread: dispatches until stopped or the connection fails.
    void event_loop();
    // The drawable's rectangle in the window as it is now (physical
    // pixels, on the scale's grid); geom_mutex_ held.
    BRect drawable_rect() const;

    GLBackendClient& client_;
    GLWindowOptions options_;
    std::unique_ptr<WlConnection> conn_;
    std::unique_ptr<WlWindowSurfaces> surfaces_;
    std::unique_ptr<EglContext> egl_;
    std::unique_ptr<WlFrameClock> clock_;
    bool fullscreen_ = false;
    bool overlay_on_ = false;

    std::atomic<bool> lost_{false};
    std::atomic<bool> said_{false};  // the failure has been told
    std::atomic<bool> hidden_{true};
    // A swap and the window's unmapping, one at a time; withdrawn_: hidden
    // after a Show (swap_mutex_).
    std::mutex swap_mutex_;
    bool withdrawn_ = false;
    bool unbound_after_loss_ = false;  // context holder only

    // The drawable's place (geom_mutex_): the whole window until
    // SetDrawableFrame limits it; its size for EGL once changed by a new
    // window size, applied by the context holder.
    mutable std::mutex geom_mutex_;
    bool limited_ = false;
    BRect limit_;
    bool resize_pending_ = false;

    // The overlay's lines as last shown (overlay_mutex_).
    std::mutex overlay_mutex_;
    std::string overlay_lines_[2];

    std::thread events_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_from_event_thread_{false};
    WakePipe wake_;
};

WlGLBackend::~WlGLBackend() {
    StopEvents();
    // The frame clock's callback and the EGL surface go before the surfaces,
    // the surfaces before the connection.
    clock_.reset();
    egl_.reset();
    surfaces_.reset();
    conn_.reset();
}

bool WlGLBackend::Open(BRect frame, const char* title, const GLWindowOptions& options) {
    options_ = options;
    fullscreen_ = options.wayland_fullscreen;
    overlay_on_ = options.frame_rate_overlay;
    conn_ = std::make_unique<WlConnection>(
        WlConnection::Handlers{[this](const WlInput& event) { input(event); }, nullptr});
    std::string error;
    if (!conn_->open(&error)) {
        say(GLWindowEnd::Lost, error);
        lost_.store(true);
        client_.BackendLost();
        return false;
    }
    WlSurfaceOptions s;
    s.role = fullscreen_ ? WlRole::Fullscreen : WlRole::Window;
    s.title = title ? title : "";
    s.width = int(frame.Width()) + 1;
    s.height = int(frame.Height()) + 1;
    s.keyboard = options.wayland_keyboard;
    if (fullscreen_ && !options.wayland_output.empty()) {
        for (const WlOutputInfo& o : conn_->outputs())
            if (o.name == options.wayland_output) s.output = o.global;
        // The output went while the show started: the compositor places
        // the surface, and the maker, told so, ends this show.
        if (s.output == 0 && options.report) options.report->Record(GLWindowEnd::Closed);
    }
    surfaces_ = std::make_unique<WlWindowSurfaces>(
        *conn_, s,
        WlWindowSurfaces::Handlers{[this](int w, int h) { resized(w, h); }, [this] { closed(); },
                                   [this](bool mapped) { client_.BackendSeen(mapped && !lost_.load()); },
                                   [this] { focus_lost(); }});
    if (!surfaces_->create(&error)) {
        say(GLWindowEnd::Lost, error);
        lost_.store(true);
        client_.BackendLost();
        return false;
    }
    events_ = std::thread([this] { event_loop(); });
    return true;
}

status_t WlGLBackend::CreateContext(bool preferred, int samples) {
    if (!surfaces_ || lost_.load()) return B_ERROR;
    if (!egl_) egl_ = std::make_unique<EglContext>();
    BRect d;
    {
        std::lock_guard<std::mutex> g(geom_mutex_);
        d = drawable_rect();
    }
    std::string error;
    if (!egl_->create(conn_->display(), surfaces_->drawable(), int(d.Width()) + 1, int(d.Height()) + 1, preferred,
                      samples, &error)) {
        if (options_.report) options_.report->RecordNoGL(error);
        return B_ERROR;
    }
    {
        // A new size or scale placed meanwhile (the event thread runs) found
        // no EGL window to resize: the drawable takes it now, or its
        // buffers would keep the size read above for good.
        std::lock_guard<std::mutex> g(geom_mutex_);
        const BRect now = drawable_rect();
        if (now != d) egl_->Resize(int(now.Width()) + 1, int(now.Height()) + 1);
    }
    if (!clock_) clock_ = std::make_unique<WlFrameClock>(conn_->display(), surfaces_->drawable());
    return B_OK;
}

bool WlGLBackend::Bind() {
    if (!HasContext() || lost_.load()) return false;
    return egl_->MakeCurrent();
}

void WlGLBackend::Unbind() {
    if (egl_) egl_->Release();
}

bool WlGLBackend::SwapBuffers() {
    if (!HasContext()) return false;
    if (lost_.load()) {
        if (!unbound_after_loss_) {
            // Nothing reaches the compositor any more: the context lets go
            // of the drawable for good.
            unbound_after_loss_ = true;
            egl_->Release();
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> g(geom_mutex_);
        if (resize_pending_) {
            resize_pending_ = false;
            const BRect d = drawable_rect();
            egl_->Resize(int(d.Width()) + 1, int(d.Height()) + 1);
        }
    }
    // The frame before has not been asked for yet: the compositor is not
    // showing the window.  Wait (no processor used) unless the window is
    // hidden on purpose.
    if (!hidden_.load() && clock_->pending()) {
        const WlFrameClock::Wait why = clock_->wait();
        if (why == WlFrameClock::Wait::Failed) {
            lost_.store(true);
            wake_.Wake();
        }
        // A frame given up for a size change (whose interruption may also
        // come while nobody waits, ending this later wait) is drawn again:
        // a picture that holds still would otherwise keep the old one.
        if (why == WlFrameClock::Wait::Interrupted && !hidden_.load()) client_.BackendDamaged();
        if (why != WlFrameClock::Wait::Frame) return false;
    }
    // Hidden after a Show, the window takes no frame: one committed while
    // it unmaps could stay on the output.
    std::lock_guard<std::mutex> g(swap_mutex_);
    if (withdrawn_) return false;
    clock_->request();
    if (!egl_->Swap()) {
        if (conn_->failed()) {
            lost_.store(true);
            wake_.Wake();
        }
        return false;
    }
    surfaces_->present();
    // A frame drawn while the drawable changed size (the event thread
    // resizes it at a new scale) may have been drawn at the size before:
    // one more frame, drawn at the new size, replaces it, or a picture
    // that holds still would keep it for good.
    if (egl_->LastSwapAfterResize()) client_.BackendDamaged();
    return true;
}

int WlGLBackend::BufferAge() {
    if (!HasContext() || lost_.load()) return 0;
    {
        // A resize not yet handed to EGL makes new buffers.
        std::lock_guard<std::mutex> g(geom_mutex_);
        if (resize_pending_) return 0;
    }
    return egl_->BufferAge();
}

void WlGLBackend::Show() {
    if (!surfaces_ || lost_.load()) return;
    hidden_.store(false);
    {
        std::lock_guard<std::mutex> g(swap_mutex_);
        withdrawn_ = false;
    }
    surfaces_->show();
}

void WlGLBackend::Hide() {
    hidden_.store(true);
    // A wait for a frame the hidden window will never be asked for ends.
    if (clock_) clock_->interrupt();
    std::lock_guard<std::mutex> g(swap_mutex_);
    withdrawn_ = true;
    if (surfaces_ && !lost_.load()) surfaces_->hide();
}

void WlGLBackend::Sync() {
    if (conn_ && !lost_.load()) conn_->sync();
}

// A drawable's rectangle as the surfaces take it.
WlPixelRect pixel_rect(const BRect& d) {
    return WlPixelRect{int(d.left), int(d.top), int(d.Width()) + 1, int(d.Height()) + 1};
}

BRect WlGLBackend::drawable_rect() const {
    int width = 1, height = 1;
    if (surfaces_) surfaces_->size(&width, &height);
    const BRect d = clamp_drawable(limited_, limit_, width, height);
    if (!surfaces_) return d;
    // Grown onto the scale's grid: the caller's viewport follows the
    // rectangle returned, so the picture's pixels stay where they were.
    const WlPixelRect r = surfaces_->snap_drawable(pixel_rect(d));
    return BRect(float(r.x), float(r.y), float(r.x + r.width - 1), float(r.y + r.height - 1));
}


BRect WlGLBackend::SetDrawableFrame(BRect frame) {
    // Placed and sized under the lock: a size change of the event thread's
    // (a new scale) placing the drawable at the same time cannot be undone
    // by a place computed before it.
    std::lock_guard<std::mutex> g(geom_mutex_);
    limited_ = true;
    limit_ = frame;
    const BRect d = drawable_rect();
    resize_pending_ = false;
    if (!surfaces_ || lost_.load()) return d;
    surfaces_->place_drawable(pixel_rect(d));
    // GL finds the drawable at its new size when it draws next.
    if (egl_) egl_->Resize(int(d.Width()) + 1, int(d.Height()) + 1);
    return d;
}

void WlGLBackend::ShowOverlay(const std::string& first, const std::string& second) {
    if (!overlay_on_ || !surfaces_ || lost_.load()) return;
    {
        std::lock_guard<std::mutex> g(overlay_mutex_);
        overlay_lines_[0] = first;
        overlay_lines_[1] = second;
    }
    int width = 1, height = 1;
    surfaces_->size(&width, &height);
    BRect cube;
    bool limited;
    {
        std::lock_guard<std::mutex> g(geom_mutex_);
        cube = drawable_rect();
        limited = limited_;
    }
    // In the bottom-left corner, clear of the cube's drawable.
    const OverlayBox box = overlay_box(width, height, limited ? &cube : nullptr);
    surfaces_->set_overlay(paint_overlay(box.width, box.height, overlay_text_rects(box.scale, first, second)),
                           box.x, box.y);
}

void WlGLBackend::resized(int width, int height) {
    {
        std::lock_guard<std::mutex> g(geom_mutex_);
        resize_pending_ = true;
        const BRect d = drawable_rect();
        if (surfaces_) surfaces_->place_drawable(pixel_rect(d));
    }
    // The window's hook takes the context: a frame wait lets it go.
    if (clock_) clock_->interrupt();
    client_.BackendResized(width, height);
    // At a new scale the physical size may stay: the drawable's new
    // logical size then comes with a frame drawn for it.
    client_.BackendDamaged();
    // The overlay keeps to the corner, clear of the drawable's new place.
    std::string lines[2];
    {
        std::lock_guard<std::mutex> g(overlay_mutex_);
        lines[0] = overlay_lines_[0];
        lines[1] = overlay_lines_[1];
    }
    if (!lines[0].empty()) ShowOverlay(lines[0], lines[1]);
}

void WlGLBackend::input(const WlInput& event) {
    if (!options_.input) return;
    GLInputKind kind = GLInputKind::Key;
    switch (event.kind) {
        case WlInputKind::Key: kind = GLInputKind::Key; break;
        case WlInputKind::Button: kind = GLInputKind::Button; break;
        case WlInputKind::Motion: kind = GLInputKind::Motion; break;
        case WlInputKind::Touch: kind = GLInputKind::Touch; break;
        case WlInputKind::KeyboardLeft:
            // Only the loss of a keyboard taken for the whole output tells
            // of another client (a locker) wanting it; a toplevel's focus
            // moves as the user or the compositor likes.
            if (surfaces_ && surfaces_->takes_keyboard()) focus_lost();
            return;
    }
    options_.input(GLInput{kind, kind == GLInputKind::Key ? event.keysym : 0});
}

void WlGLBackend::focus_lost() {
    if (options_.input) options_.input(GLInput{GLInputKind::FocusLost});
}

void WlGLBackend::closed() {
    if (!fullscreen_) {
        if (!options_.input) {
            end(GLWindowEnd::Closed);
            return;
        }
        if (options_.report) options_.report->Record(GLWindowEnd::Closed);
        options_.input(GLInput{GLInputKind::Close});
        return;
    }
    // A full-screen surface closes with its output: the maker, which
    // follows the outputs, ends that show alone.  Nothing shows it now.
    client_.BackendSeen(false);
    if (options_.report) options_.report->Record(GLWindowEnd::Closed);
}

void WlGLBackend::end(GLWindowEnd why) {
    if (options_.report) options_.report->Record(why);
    client_.BackendCloseRequested();
}

void WlGLBackend::say(GLWindowEnd why, const std::string& line) {
    if (options_.report)
        options_.report->Record(why, line);
    else
        std::fprintf(stderr, "quindle: %s\n", line.c_str());
}

void WlGLBackend::connection_failed() {
    lost_.store(true);
    if (said_.exchange(true)) return;
    say(GLWindowEnd::Lost, conn_->failure());
    if (clock_) clock_->interrupt();
    client_.BackendLost();
}

void WlGLBackend::event_loop() {
    while (!stop_.load()) {
        if (!conn_->dispatch(-1, wake_.fd())) {
            connection_failed();
            break;
        }
        if (lost_.load() && conn_->failed()) {
            connection_failed();
            break;
        }
        wake_.Drain();
    }
    if (done_from_event_thread_.load()) {
        events_.detach();
        client_.BackendEventThreadDone();
    }
}

void WlGLBackend::StopEvents() {
    stop_.store(true);
    wake_.Wake();
    if (events_.joinable() && !OnEventThread()) events_.join();
}

void WlGLBackend::StopEventsFromEventThread() {
    done_from_event_thread_.store(true);
    stop_.store(true);
}

}  // namespace

std::unique_ptr<GLBackend> make_wayland_gl_backend(GLBackendClient& client) {
    return std::unique_ptr<GLBackend>(new WlGLBackend(client));
}
