// The one place that knows which GL back ends this build has.
#include "platform/gl/gl_backend.h"
#include "platform/offscreen/offscreen_gl_backend.h"
#include "platform/x11/x11_gl_backend.h"
#if QUINDLE_HAS_WAYLAND
#include "platform/wayland/wl_gl_backend.h"
#endif

std::unique_ptr<GLBackend> make_gl_backend(GLBackendClient& client, const GLWindowOptions& options) {
    if (options.offscreen) return make_offscreen_gl_backend(client, options.offscreen);
#if QUINDLE_HAS_WAYLAND
    if (options.wayland) return make_wayland_gl_backend(client);
#endif
    return make_x11_gl_backend(client);
}
