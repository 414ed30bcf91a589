// BDirectGLWindow: what every display back end shares (the context's
// hand-over between threads, the pacing of shown frames, the overlay's
// figures, the view that the render loop waits on, the frame and the quit
// request on a loss), over a GLBackend that does the rest.
#include "platform/glwindow.h"

#include "platform/context_handover.h"
#include "platform/frame_overlay.h"
#include "platform/frame_pacer.h"
#include "platform/gl_backend.h"
#include "platform/gl_strings.h"
#include "platform/kernel.h"
#include "platform/view_state.h"
#if QUINDLE_HAS_WAYLAND
#include "platform/wl_gl_backend.h"
#endif

#include <GL/gl.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

void tune_software_renderer() { setenv("LP_NUM_THREADS", "0", 0); }

struct BDirectGLWindow::Impl final : GLBackendClient {
    Impl(BDirectGLWindow* owner, const GLWindowOptions& options)
        : w(owner),
          handover([this] { bind(); }, [this] { backend->Unbind(); }),
          pacer(options.frame_delay_us),
          software_override(options.software_renderer < 0 ? -1 : options.software_renderer != 0) {}

    BDirectGLWindow* w;
    std::unique_ptr<GLBackend> backend;
    ContextHandover handover;
    FramePacer pacer;
    FrameFigures figures;
    ViewState view;
    std::atomic<uint64> swaps{0};
    std::atomic<bool> quit_posted{false};
    // -1: GL_RENDERER decides whether the renderer is software; 0 or 1: the
    // options say so (tests).
    const int software_override;
    bool renderer_known = false;  // context holder only
    // Guards the frame (BWindow::frame_), which the event thread changes.
    mutable std::mutex geom_mutex;

    // Makes the context current on the calling thread (the hand-over's
    // bind step); the first time, learns the renderer's pace.
    void bind() {
        if (!backend->Bind() || renderer_known) return;
        renderer_known = true;
        pacer.SetSoftware(software_override >= 0
                              ? software_override != 0
                              : is_software_renderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    }

    void BackendResized(int width, int height) override {
        BRect b;
        {
            std::lock_guard<std::mutex> g(geom_mutex);
            const BRect f = w->frame_;
            if (int(f.Width()) + 1 == width && int(f.Height()) + 1 == height) return;
            w->frame_ = BRect(f.left, f.top, f.left + float(width - 1), f.top + float(height - 1));
            b = BRect(0, 0, float(width - 1), float(height - 1));
        }
        w->FrameResized(b.Width(), b.Height());
        // The picture is drawn again at the new size (FrameResized has set
        // the viewport for it).
        view.Damage();
    }
    void BackendSeen(bool seen) override { view.SetSeen(seen && !backend->Lost()); }
    void BackendDamaged() override { view.Damage(); }
    void BackendCloseRequested() override {
        if (w->QuitRequested()) w->Hide();
    }
    void BackendLost() override {
        view.SetSeen(false);
        if (!quit_posted.exchange(true) && be_app) be_app->PostMessage(B_QUIT_REQUESTED);
    }
    void BackendEventThreadDone() override { delete w; }
};

BDirectGLWindow::BDirectGLWindow(BRect frame, const char* title, int32 look, int32 feel, uint32 flags,
                                 uint32 workspace, const GLWindowOptions& options)
    : BWindow(frame, title, look, feel, flags, workspace), x_(new Impl(this, options)) {
#if QUINDLE_HAS_WAYLAND
    x_->backend = options.wayland ? make_wayland_gl_backend(*x_) : make_x11_gl_backend(*x_);
#else
    x_->backend = make_x11_gl_backend(*x_);
#endif
    x_->backend->Open(frame, title, options);
}

BDirectGLWindow::~BDirectGLWindow() {
    x_->handover.Abort();
    x_->backend.reset();
    delete x_;
}

status_t BDirectGLWindow::InitializeGL(uint32 preferred, uint32, uint32, uint32, uint32) {
    return x_->backend->CreateContext(preferred != 0);
}

void BDirectGLWindow::MakeCurrent() {
    // The event thread gives up waiting when the window is quitting, so
    // that a hook it runs (FrameResized) cannot hold up the quit.
    x_->handover.MakeCurrent(x_->backend->OnEventThread());
}

void BDirectGLWindow::ReleaseCurrent() { x_->handover.ReleaseCurrent(); }

void BDirectGLWindow::YieldCurrent() { x_->handover.YieldCurrent(); }

void BDirectGLWindow::SwapBuffers() {
    Impl& x = *x_;
    if (x.backend->SwapBuffers()) {
        x.swaps.fetch_add(1);
        if (x.backend->OverlayOn() && x.figures.FrameShown(system_time(), process_cpu_time))
            x.backend->ShowOverlay(x.figures.Line(0), x.figures.Line(1));
    }
    x.pacer.Pace();
}

void BDirectGLWindow::Show() {
    x_->backend->Show();
    BWindow::Show();
}

void BDirectGLWindow::Hide() {
    x_->backend->Hide();
    BWindow::Hide();
}

void BDirectGLWindow::Sync() { x_->backend->Sync(); }

BRect BDirectGLWindow::Bounds() const {
    std::lock_guard<std::mutex> g(x_->geom_mutex);
    return BRect(0, 0, frame_.Width(), frame_.Height());
}

BRect BDirectGLWindow::Frame() const {
    std::lock_guard<std::mutex> g(x_->geom_mutex);
    return frame_;
}

void BDirectGLWindow::Quit() {
    if (x_->backend->OnEventThread()) {
        // The event thread cannot wait for itself: the window is deleted
        // once it has left its loop.
        x_->handover.Abort();
        x_->backend->StopEventsFromEventThread();
        return;
    }
    // No hook may run on the event thread while the subclass goes away.
    x_->handover.Abort();
    x_->backend->StopEvents();
    BWindow::Quit();
}

bool BDirectGLWindow::QuitRequested() { return true; }

unsigned long BDirectGLWindow::XWindowId() const { return x_->backend->NativeWindowId(); }

bool BDirectGLWindow::IsDisconnected() const { return x_->backend->Lost(); }

uint64 BDirectGLWindow::SwapCount() const { return x_->swaps.load(); }

void BDirectGLWindow::StopPacing() {
    x_->pacer.Stop();
    x_->view.Stop();
}

bool BDirectGLWindow::HoldsContext() const { return x_->handover.HeldByCaller(); }

int BDirectGLWindow::BufferAge() { return x_->handover.HeldByCaller() ? x_->backend->BufferAge() : 0; }

BDirectGLWindow::View BDirectGLWindow::CurrentView() const { return x_->view.Now(); }

BDirectGLWindow::View BDirectGLWindow::WaitForView(const View& known, bigtime_t deadline) const {
    return x_->view.WaitForChange(known, deadline);
}

void BDirectGLWindow::SetPowerLevelSource(std::function<int()> level) {
    x_->backend->SetPowerLevelSource(std::move(level));
}

BRect BDirectGLWindow::SetDrawableFrame(BRect r) { return x_->backend->SetDrawableFrame(r); }

bigtime_t BDirectGLWindow::FramePeriod() const { return x_->pacer.Period(); }

std::string BDirectGLWindow::OverlayText() const { return x_->figures.Text(); }
