// A desktop OpenGL context through EGL on a Wayland connection, drawing on
// one wl_surface through a wl_egl_window.
//
// Threads: EGL's current API is per thread, so MakeCurrent binds
// desktop OpenGL on the calling thread each time.  Only the thread that
// holds the context (see the GL window's hand-over) calls MakeCurrent,
// Swap, Resize and Release.
#ifndef QUINDLE_PLATFORM_WAYLAND_EGL_CONTEXT_H
#define QUINDLE_PLATFORM_WAYLAND_EGL_CONTEXT_H

#include <atomic>
#include <string>

struct wl_display;
struct wl_egl_window;
struct wl_surface;

class EglContext {
public:
    EglContext() = default;
    // Destroys the surface, the context and the EGL display.  Not current
    // on any thread any more.
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Creates the context (see choose_egl_config for `preferred` and
    // `samples`, the samples a pixel wanted, 0 for none) and its window
    // surface on `surface`, width x height pixels, in place of those of an
    // earlier call.  False with *error set to one line when EGL, desktop
    // OpenGL or a configuration is missing.
    bool create(wl_display* display, wl_surface* surface, int width, int height, bool preferred, int samples,
                std::string* error);
    bool valid() const { return context_ != nullptr; }
    // The renderer's name as GL_RENDERER gives it, read with the context
    // current on no surface (EGL_KHR_surfaceless_context) and released
    // again; "" without a context or that extension.  No thread may hold
    // the context.
    std::string RendererName();

    // Makes the context current on the calling thread; false on failure.
    bool MakeCurrent();
    // Leaves the calling thread without a current context.
    void Release();
    // Shows the frame drawn.  Never waits for the compositor (swap interval
    // 0, set on the first swap): pacing is the caller's.
    bool Swap();
    // The drawable's new size, for the next frame.  Any thread.
    void Resize(int width, int height);
    // True when a Resize came between the frame before the last swap and
    // that swap: the frame shown may have been drawn in a buffer of the
    // size before (EGL takes a new size at a buffer of its choosing) and
    // is to be drawn again.
    bool LastSwapAfterResize() const { return !swapped_.load(); }
    // The age of the back buffer the next frame is drawn on (GLBackend's
    // BufferAge): EGL_EXT_buffer_age's where EGL offers it, else 1 after a
    // swap on a surface that keeps its back buffer; 0 after Resize.
    int BufferAge();

private:
    void* display_ = nullptr;  // EGLDisplay
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface
    wl_egl_window* window_ = nullptr;
    bool interval_set_ = false;
    int age_extension_ = -1;  // EGL_EXT_buffer_age: -1 not yet asked
    std::atomic<bool> swapped_{false};  // a swap since create or Resize
    std::atomic<bool> resized_{false};  // a Resize since the last swap
};

#endif
