/*
 * Creates and drives a desktop OpenGL context for one Wayland surface. create opens the EGL
 * display, describes its configurations for choose_egl_config and builds the context and window
 * surface; it may be called again to replace them. A frame then runs MakeCurrent, BufferAge,
 * drawing, Swap. Resize and Swap share two atomic flags, from which LastSwapAfterResize and
 * BufferAge learn whether the frame just shown can be relied on at the present size.
 */
#include "platform/wayland/egl_context.h"

#include "platform/gl/gl_strings.h"
#include "platform/kits/translation.h"
#include "platform/wayland/egl_config.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <wayland-egl.h>

#include <cstring>
#include <vector>

namespace {

// The configuration's attributes that choose_egl_config weighs.
EglConfigInfo describe(EGLDisplay display, EGLConfig config) {
    auto get = [&](EGLint attribute) {
        // An attribute EGL cannot report stays 0, which makes the configuration look as if it
        // lacked that feature.
        EGLint value = 0;
        eglGetConfigAttrib(display, config, attribute, &value);
        return int(value);
    };
    EglConfigInfo info;
    info.red = get(EGL_RED_SIZE);
    info.green = get(EGL_GREEN_SIZE);
    info.blue = get(EGL_BLUE_SIZE);
    info.alpha = get(EGL_ALPHA_SIZE);
    info.depth = get(EGL_DEPTH_SIZE);
    info.stencil = get(EGL_STENCIL_SIZE);
    info.samples = get(EGL_SAMPLES);
    info.window = (get(EGL_SURFACE_TYPE) & EGL_WINDOW_BIT) != 0;
    info.opengl = (get(EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT) != 0;
    info.rgb = get(EGL_COLOR_BUFFER_TYPE) == EGL_RGB_BUFFER;
    return info;
}

// The EGL display of a Wayland connection: the platform call where EGL 1.5
// or the extension offers it, else the untyped one.
EGLDisplay wayland_egl_display(wl_display* display) {
    // Null where EGL has no client extensions; the untyped call below then serves.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (client && std::strstr(client, "EGL_KHR_platform_wayland")) {
        auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get) return get(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
    }
    return eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
}

}  // namespace

EglContext::~EglContext() {
    if (display_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface_) eglDestroySurface(display_, surface_);
        if (context_) eglDestroyContext(display_, context_);
        eglTerminate(display_);
        eglReleaseThread();
    }
    // The EGL surface draws through this window, so the window goes after it.
    if (window_) wl_egl_window_destroy(window_);
}

bool EglContext::create(wl_display* display, wl_surface* surface, int width, int height, bool preferred,
                        int samples, std::string* error) {
    if (!display_) {
        EGLDisplay d = wayland_egl_display(display);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
            *error = _("EGL cannot use the Wayland connection");
            return false;
        }
        display_ = d;
    }
    // Must precede eglCreateContext, which makes a context for the API bound on this thread.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = _("EGL offers no desktop OpenGL");
        return false;
    }
    EGLint count = 0;
    // Takes the whole list unfiltered, because choose_egl_config does the filtering and ranking
    // itself.
    eglGetConfigs(display_, nullptr, 0, &count);
    std::vector<EGLConfig> configs(size_t(count > 0 ? count : 0));
    if (count > 0) eglGetConfigs(display_, configs.data(), count, &count);
    // The second call may return fewer entries than the first promised; infos must match configs
    // index for index.
    configs.resize(size_t(count > 0 ? count : 0));
    std::vector<EglConfigInfo> infos;
    for (EGLConfig c : configs) infos.push_back(describe(display_, c));
    const int chosen = choose_egl_config(infos, preferred, samples);
    if (chosen < 0) {
        *error = _("EGL has no RGB configuration with a depth buffer for desktop OpenGL windows");
        return false;
    }
    // Made before anything old is given up: a failure up to this point leaves an earlier call's
    // surface and context as they were.
    EGLContext context = eglCreateContext(display_, configs[size_t(chosen)], EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        *error = _("EGL cannot create a desktop OpenGL context");
        return false;
    }
    // A wl_egl_window carries one EGL surface at a time: a second call (the
    // plainer or the multisampled configuration) gives up the first one's.
    if (surface_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(display_, surface_);
        surface_ = nullptr;
    }
    // An earlier call's window is reused. A size of 0 or less becomes 1, since a window without
    // pixels cannot carry a surface.
    wl_egl_window* window = window_ ? window_ : wl_egl_window_create(surface, width > 0 ? width : 1,
                                                                     height > 0 ? height : 1);
    EGLSurface egl_surface =
        window ? eglCreateWindowSurface(display_, configs[size_t(chosen)],
                                        reinterpret_cast<EGLNativeWindowType>(window), nullptr)
               : EGL_NO_SURFACE;
    if (egl_surface == EGL_NO_SURFACE) {
        eglDestroyContext(display_, context);
        // Destroys the window just if this call made it; one from an earlier call still belongs to
        // window_.
        if (window && window != window_) wl_egl_window_destroy(window);
        *error = _("EGL cannot draw on the Wayland surface");
        return false;
    }
    // A second call replaces the first one's context.
    if (context_) eglDestroyContext(display_, context_);
    window_ = window;
    context_ = context;
    surface_ = egl_surface;
    // A new EGL surface starts at swap interval 1, so the next Swap has to set 0 again.
    interval_set_ = false;
    swapped_ = false;
    return true;
}

std::string EglContext::RendererName() {
    if (!context_) return "";
    const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
    // Without this extension a context cannot be made current with no surface.
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) return "";
    eglBindAPI(EGL_OPENGL_API);
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) return "";
    const GLubyte* name = glGetString(GL_RENDERER);
    const std::string out = name ? reinterpret_cast<const char*>(name) : "";
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return out;
}

bool EglContext::MakeCurrent() {
    if (!context_) return false;
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

void EglContext::Release() {
    if (!display_) return;
    eglBindAPI(EGL_OPENGL_API);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool EglContext::Swap() {
    if (!context_) return false;
    if (!interval_set_) {
        // With interval 1 Mesa's swap waits for the compositor's frame
        // callback, for ever once the surface is hidden.
        interval_set_ = true;
        eglSwapInterval(display_, 0);
    }
    // A failed swap leaves resized_ set, so the resize still counts for the next swap that
    // succeeds.
    if (eglSwapBuffers(display_, surface_) != EGL_TRUE) return false;
    // After a resize the next frame gets a buffer of the new size.
    swapped_ = !resized_.exchange(false);
    return true;
}

int EglContext::BufferAge() {
    if (!context_) return 0;
    // Asked once and remembered as 0 or 1. Both extensions answer the same age query.
    if (age_extension_ < 0) {
        const char* list = eglQueryString(display_, EGL_EXTENSIONS);
        age_extension_ = list && (has_extension(list, "EGL_EXT_buffer_age") || has_extension(list, "EGL_KHR_partial_update"));
    }
    if (age_extension_ == 1) {
        // EGL gives the age for a surface current on the calling thread, so MakeCurrent comes
        // first. Age 2 means the buffer holds the frame before the last; 0 means its content is
        // undefined and the whole picture must be drawn.
        EGLint age = 0;
        return eglQuerySurface(display_, surface_, EGL_BUFFER_AGE_EXT, &age) == EGL_TRUE && age > 0 ? int(age) : 0;
    }
    // No swap since create, or a resize since or just before the last one: the back buffer holds
    // nothing to build on.
    if (!swapped_) return 0;
    EGLint behavior = 0;
    return eglQuerySurface(display_, surface_, EGL_SWAP_BEHAVIOR, &behavior) == EGL_TRUE &&
                   behavior == EGL_BUFFER_PRESERVED
               ? 1
               : 0;
}

void EglContext::Resize(int width, int height) {
    // swapped_ falls at once, so BufferAge without the extension gives 0 from here; resized_ makes
    // the next Swap leave it false too, and the swap after that sets it.
    swapped_ = false;
    resized_ = true;
    if (window_) wl_egl_window_resize(window_, width > 0 ? width : 1, height > 0 ? height : 1, 0, 0);
}
