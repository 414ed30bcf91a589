/*
 * Draws frames into an EGL pbuffer and hands their pixels to a shared OffscreenFrames. Open starts
 * an event thread that sleeps until poke() marks a change, from the frames' listener or from Show
 * and Hide, and then tells the client of a new size or seen state. CreateContext picks a
 * configuration, Bind makes a pbuffer of the current size, and after the client has drawn
 * SwapBuffers reads the picture back and publishes it. mutex_ guards the size and the stop and
 * poke flags, which both sides use; the EGL members have no lock and belong to the thread that
 * holds the context.
 */
#include "platform/offscreen/offscreen_gl_backend.h"

#include "platform/gl/offscreen_frames.h"
#include "platform/kits/translation.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif

// The EGL display to draw on: Mesa's surfaceless platform where EGL offers
// it (no display server at all), else EGL's default display.
EGLDisplay offscreen_egl_display() {
    // Without EGL's client extensions this query gives null, hence the test before strstr; the
    // default display is then used.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (client && std::strstr(client, "EGL_MESA_platform_surfaceless")) {
        auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get) return get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// The client is held by reference and gets calls from the event thread, so it must outlive that
// thread.
class OffscreenGLBackend final : public GLBackend {
public:
    OffscreenGLBackend(GLBackendClient& client, std::shared_ptr<OffscreenFrames> frames)
        : client_(client), frames_(std::move(frames)) {}
    ~OffscreenGLBackend() override {
        // The event thread ends first, since it uses client_, frames_ and the flags; then the
        // listener goes, because it captured `this` and the shared frames may live on.
        StopEvents();
        frames_->Listen(nullptr);
        if (display_ != EGL_NO_DISPLAY) {
            // EGL puts off destroying a surface or context that is still current, so the thread
            // lets go of both first.
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            eglTerminate(display_);
            eglReleaseThread();
        }
    }

    bool Open(BRect frame, const char*, const GLWindowOptions&) override {
        // A BRect's right and bottom edges are inclusive: a frame from 0 to 639 has Width() 639
        // and is 640 pixels wide.
        width_ = int(frame.Width()) + 1;
        height_ = int(frame.Height()) + 1;
        // Nothing is lost if the listener fires before the thread waits: poke() leaves poked_ set,
        // and the wait checks it first.
        frames_->Listen([this] { poke(); });
        events_ = std::thread([this] { run_events(); });
        // The viewer's size and state as they are now.
        poke();
        return true;
    }

    status_t CreateContext(bool preferred, int) override {
        // The display is opened once and kept, so a second call with another `preferred` goes
        // straight to choosing a configuration.
        if (display_ == EGL_NO_DISPLAY) {
            EGLDisplay d = offscreen_egl_display();
            EGLint major = 0, minor = 0;
            if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
                // Said once, though the window asks twice.
                if (!told_no_display_)
                    std::fprintf(stderr, "quindle: %s\n", _("EGL offers no display to draw the preview on"));
                told_no_display_ = true;
                return B_ERROR;
            }
            display_ = d;
        }
        // eglCreateContext makes a context for the API bound on the calling thread, and EGL's
        // default there is OpenGL ES.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            std::fprintf(stderr, "quindle: %s\n", _("EGL offers no desktop OpenGL"));
            return B_ERROR;
        }
        // RGB with a depth buffer; 8 bits a channel when preferred.
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_RED_SIZE, 1, EGL_GREEN_SIZE, 1,
                                 EGL_BLUE_SIZE, 1, EGL_DEPTH_SIZE, 1, EGL_NONE};
        EGLint count = 0;
        // The first call, without an array, asks for the count alone; the second fills the list.
        eglChooseConfig(display_, wanted, nullptr, 0, &count);
        std::vector<EGLConfig> configs(size_t(count > 0 ? count : 0));
        if (count > 0) eglChooseConfig(display_, wanted, configs.data(), count, &count);
        // Stays null when nothing fits, for instance when `preferred` is set and no configuration
        // has exactly 8 bits a channel.
        EGLConfig chosen = nullptr;
        for (EGLConfig c : configs) {
            EGLint r = 0, g = 0, b = 0;
            eglGetConfigAttrib(display_, c, EGL_RED_SIZE, &r);
            eglGetConfigAttrib(display_, c, EGL_GREEN_SIZE, &g);
            eglGetConfigAttrib(display_, c, EGL_BLUE_SIZE, &b);
            // EGL lists configurations with more colour bits first when a minimum is asked for, so
            // a 10-bit one can precede the 8-bit ones. `preferred` skips it; otherwise the first
            // listed is taken.
            if (!preferred || (r == 8 && g == 8 && b == 8)) {
                chosen = c;
                break;
            }
        }
        if (!chosen) return B_ERROR;
        // The old pbuffer was made for the old configuration, so it goes together with the
        // context. Bind sees EGL_NO_SURFACE and makes a new one from config_.
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        surface_ = EGL_NO_SURFACE;
        config_ = chosen;
        context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, nullptr);
        return context_ != EGL_NO_CONTEXT ? B_OK : B_ERROR;
    }
    bool HasContext() const override { return context_ != EGL_NO_CONTEXT; }
    std::string RendererName() override {
        // glGetString needs a current context, so this binds, which may also create the pbuffer,
        // and copies the name before letting go again. The calling thread is left without a
        // current context.
        if (!Bind()) return "";
        const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string renderer = name ? name : "";
        Unbind();
        return renderer;
    }

    bool Bind() override {
        if (context_ == EGL_NO_CONTEXT) return false;
        // The bound API is kept per thread, and the context may be taken up by a thread other than
        // the one that created it.
        eglBindAPI(EGL_OPENGL_API);
        int width, height;
        {
            // The event thread may change the size at any moment; copying both numbers under the
            // lock gives a width and height that belong together.
            std::lock_guard<std::mutex> hold(mutex_);
            width = width_;
            height = height_;
        }
        // A new size gets a new pbuffer.
        if (surface_ == EGL_NO_SURFACE || width != surface_width_ || height != surface_height_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
            const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
            surface_ = eglCreatePbufferSurface(display_, config_, size);
            // surface_ is then EGL_NO_SURFACE, so the next Bind tries again and SwapBuffers
            // refuses to publish.
            if (surface_ == EGL_NO_SURFACE) return false;
            surface_width_ = width;
            surface_height_ = height;
            // Keeps pixels_ exactly as large as the pbuffer, which glReadPixels in SwapBuffers
            // relies on: 640 x 360 gives 230400 values of 4 bytes.
            pixels_.assign(size_t(width) * size_t(height), 0);
        }
        return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
    }
    void Unbind() override {
        if (display_ != EGL_NO_DISPLAY) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    bool SwapBuffers() override {
        // The context must be current on the calling thread, from a Bind that returned true.
        if (surface_ == EGL_NO_SURFACE) return false;
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Each value comes out as 0xAARRGGBB, so opaque red is 0xFFFF0000, and the rows run from
        // the bottom up as OpenGL counts them. The size is the pbuffer's own, not width_ and
        // height_, which may have moved on since Bind.
        glReadPixels(0, 0, surface_width_, surface_height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels_.data());
        frames_->Publish(pixels_.data(), surface_width_, surface_height_);
        return true;
    }

    void Show() override {
        // Stored before the poke, so the event thread it wakes reads the new value.
        shown_.store(true);
        poke();
    }
    void Hide() override {
        shown_.store(false);
        poke();
    }
    void Sync() override {}
    // The pbuffer is the whole picture: the viewer shows every pixel of it.
    BRect SetDrawableFrame(BRect) override {
        std::lock_guard<std::mutex> hold(mutex_);
        return clamp_drawable(false, BRect(), width_, height_);
    }

    bool OverlayOn() const override { return false; }
    void ShowOverlay(const std::string&, const std::string&) override {}
    unsigned long NativeWindowId() const override { return 0; }
    bool Lost() const override { return false; }

    void StopEvents() override {
        {
            // Setting the flag under the lock keeps it from falling between the waiter's check and
            // its sleep, where the notification would be missed.
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        // A thread cannot join itself, so a call from the event thread just leaves the flag for
        // the loop to find. After a join events_ is no longer joinable, which makes a repeated
        // call, such as the destructor's, harmless.
        if (events_.joinable() && !OnEventThread()) events_.join();
    }
    void StopEventsFromEventThread() override {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
        // Tells run_events to detach itself and report its end, as nobody joins it on this path.
        done_from_event_thread_ = true;
        cv_.notify_all();
    }
    bool OnEventThread() const override { return events_.get_id() == std::this_thread::get_id(); }

private:
    // The viewer or the window changed something: the event thread looks.
    void poke() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            poked_ = true;
        }
        cv_.notify_all();
    }
    // The event thread: tells the window of every new size and seen state,
    // sleeping in between.
    void run_events() {
        // `first` makes the first pass report the seen state even when it is false and so equals
        // told_seen.
        bool told_seen = false, first = true;
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(mutex_);
                // The condition covers spurious wake-ups and pokes that came before the wait.
                // Several pokes in a row are served by one pass.
                cv_.wait(hold, [this] { return poked_ || stop_; });
                if (stop_) break;
                // Cleared before the state is read: a change that arrives during this pass sets it
                // again and brings another.
                poked_ = false;
            }
            int width = 0, height = 0;
            bool seen = false;
            frames_->Wanted(&width, &height, &seen);
            // Seen means both that the viewer is seen and that the window is shown; either one
            // alone gives false.
            seen = seen && shown_.load();
            bool resized = false;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                resized = width != width_ || height != height_;
                width_ = width;
                height_ = height;
            }
            // The lock is released by now, so the client may call methods that take mutex_, such
            // as Bind or StopEventsFromEventThread. After a change from 640 x 360 to 800 x 450,
            // the next Bind finds the pbuffer's size different and replaces it.
            if (resized) client_.BackendResized(width, height);
            if (seen != told_seen || first) client_.BackendSeen(seen);
            told_seen = seen;
            first = false;
        }
        bool done;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done = done_from_event_thread_;
        }
        if (done) {
            // Detached before the client is told: destroying a std::thread that is still joinable
            // ends the program. The call after it is the thread's last use of this object, so the
            // client may delete the back end from there.
            events_.detach();
            client_.BackendEventThreadDone();
        }
    }

    GLBackendClient& client_;
    const std::shared_ptr<OffscreenFrames> frames_;
    std::thread events_;
    // Guards the size wanted, the event thread's flags.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int width_ = 1, height_ = 1;
    bool poked_ = false, stop_ = false, done_from_event_thread_ = false;
    std::atomic<bool> shown_{false};
    // The hand-over's holder only.
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
    // The size the pbuffer was made with; it lags behind width_ and height_ until the next Bind.
    int surface_width_ = 0, surface_height_ = 0;
    std::vector<uint32> pixels_;
    bool told_no_display_ = false;
};

}  // namespace

std::unique_ptr<GLBackend> make_offscreen_gl_backend(GLBackendClient& client, std::shared_ptr<OffscreenFrames> frames) {
    return std::unique_ptr<GLBackend>(new OffscreenGLBackend(client, std::move(frames)));
}
