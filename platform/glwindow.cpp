// BDirectGLWindow: what every display back end shares (the context's
// hand-over between threads, the pacing of shown frames, the overlay's
// figures, the view that the render loop waits on, the frame and the quit
// request on a loss), over a GLBackend that does the rest.
#include "platform/glwindow.h"

#include "platform/gl/context_handover.h"
#include "platform/gl/frame_overlay.h"
#include "platform/gl/frame_pacer.h"
#include "platform/gl/gl_backend.h"
#include "platform/gl/gl_strings.h"
#include "platform/gl/multisample.h"
#include "platform/kits/kernel.h"
#include "platform/gl/visibility.h"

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
          software_override(options.software_renderer < 0 ? -1 : options.software_renderer != 0),
          antialias(options.antialias) {}

    BDirectGLWindow* w;
    std::unique_ptr<GLBackend> backend;
    ContextHandover handover;
    FramePacer pacer;
    FrameFigures figures;
    VisibilityState view;
    std::atomic<uint64> swaps{0};
    std::atomic<bool> quit_posted{false};
    // -1: GL_RENDERER decides whether the renderer is software; 0 or 1: the
    // options say so (tests).
    const int software_override;
    // GLWindowOptions::antialias: 1, 0, or -1 for the renderer's choice.
    const int antialias;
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
    : BWindow(frame, title, look, feel, flags, workspace), impl_(new Impl(this, options)) {
    impl_->backend = make_gl_backend(*impl_, options);
    impl_->backend->Open(frame, title, options);
}

BDirectGLWindow::~BDirectGLWindow() {
    impl_->handover.Abort();
    impl_->backend.reset();
    delete impl_;
}

status_t BDirectGLWindow::InitializeGL(uint32 preferred, uint32, uint32, uint32, uint32) {
    Impl& x = *impl_;
    if (x.antialias >= 0) return x.backend->CreateContext(preferred != 0, x.antialias ? kAntialiasSamples : 0);
    // The renderer decides, and only a context can tell which it is: a
    // plain one first, then, on a GPU, a multisampled one in its place.
    const status_t plain = x.backend->CreateContext(preferred != 0, 0);
    if (plain != B_OK || is_software_renderer(x.backend->RendererName().c_str())) return plain;
    // Without a multisampled context the plain one does, made again.
    if (x.backend->CreateContext(preferred != 0, kAntialiasSamples) == B_OK) return B_OK;
    return x.backend->CreateContext(preferred != 0, 0);
}

void BDirectGLWindow::MakeCurrent() {
    // The event thread gives up waiting when the window is quitting, so
    // that a hook it runs (FrameResized) cannot hold up the quit.
    impl_->handover.MakeCurrent(impl_->backend->OnEventThread());
}

void BDirectGLWindow::ReleaseCurrent() { impl_->handover.ReleaseCurrent(); }

void BDirectGLWindow::YieldCurrent() { impl_->handover.YieldCurrent(); }

void BDirectGLWindow::SwapBuffers() {
    Impl& x = *impl_;
    if (x.backend->SwapBuffers()) {
        x.swaps.fetch_add(1);
        if (x.backend->OverlayOn() && x.figures.FrameShown(system_time(), process_cpu_time))
            x.backend->ShowOverlay(x.figures.Line(0), x.figures.Line(1));
    }
    x.pacer.Pace();
}

void BDirectGLWindow::Show() {
    impl_->backend->Show();
    BWindow::Show();
}

void BDirectGLWindow::Hide() {
    impl_->backend->Hide();
    BWindow::Hide();
}

void BDirectGLWindow::Sync() { impl_->backend->Sync(); }

BRect BDirectGLWindow::Bounds() const {
    std::lock_guard<std::mutex> g(impl_->geom_mutex);
    return BRect(0, 0, frame_.Width(), frame_.Height());
}

BRect BDirectGLWindow::Frame() const {
    std::lock_guard<std::mutex> g(impl_->geom_mutex);
    return frame_;
}

void BDirectGLWindow::Quit() {
    if (impl_->backend->OnEventThread()) {
        // The event thread cannot wait for itself: the window is deleted
        // once it has left its loop.
        impl_->handover.Abort();
        impl_->backend->StopEventsFromEventThread();
        return;
    }
    // No hook may run on the event thread while the subclass goes away.
    impl_->handover.Abort();
    impl_->backend->StopEvents();
    BWindow::Quit();
}

bool BDirectGLWindow::QuitRequested() { return true; }

unsigned long BDirectGLWindow::NativeWindowId() const { return impl_->backend->NativeWindowId(); }

bool BDirectGLWindow::IsDisconnected() const { return impl_->backend->Lost(); }

uint64 BDirectGLWindow::SwapCount() const { return impl_->swaps.load(); }

void BDirectGLWindow::StopPacing() {
    impl_->pacer.Stop();
    impl_->view.Stop();
}

bool BDirectGLWindow::HoldsContext() const { return impl_->handover.HeldByCaller(); }

int BDirectGLWindow::BufferAge() { return impl_->handover.HeldByCaller() ? impl_->backend->BufferAge() : 0; }

BDirectGLWindow::View BDirectGLWindow::CurrentView() const { return impl_->view.Now(); }

BDirectGLWindow::View BDirectGLWindow::WaitForView(const View& known, bigtime_t deadline) const {
    return impl_->view.WaitForChange(known, deadline);
}

void BDirectGLWindow::SetPowerLevelSource(std::function<int()> level) {
    impl_->backend->SetPowerLevelSource(std::move(level));
}

BRect BDirectGLWindow::SetDrawableFrame(BRect r) { return impl_->backend->SetDrawableFrame(r); }

bigtime_t BDirectGLWindow::FramePeriod() const { return impl_->pacer.Period(); }

std::string BDirectGLWindow::OverlayText() const { return impl_->figures.Text(); }
