// Choosing an EGL framebuffer configuration for the GL window: RGB,
// window-renderable, desktop OpenGL, with a depth buffer.
#ifndef QUINDLE_PLATFORM_WAYLAND_EGL_CONFIG_H
#define QUINDLE_PLATFORM_WAYLAND_EGL_CONFIG_H

#include <vector>

// What a configuration offers, as EGL describes it.
struct EglConfigInfo {
    int red = 0, green = 0, blue = 0, alpha = 0;
    int depth = 0, stencil = 0, samples = 0;
    bool window = false;  // EGL_WINDOW_BIT among its surface types
    bool opengl = false;  // EGL_OPENGL_BIT among its renderable types
    bool rgb = true;      // EGL_RGB_BUFFER colour buffer
};

// The index of the configuration to use, -1 when none fits.  preferred
// asks for exactly 8 bits of red, green and blue (Mesa lists its 10-bit
// configurations first; the picture and the cost per frame are those of an
// 8-bit X visual) and at least 24 bits of depth; otherwise any RGB
// configuration with a depth buffer does.  Among those that fit the
// cheapest wins: the samples a pixel nearest `samples_wanted` (0: none; see
// sample_shortfall: a driver without multisampled configurations gives one
// without), the least depth, stencil and alpha (an opaque buffer needs no
// blending by the compositor), no more than 8 bits a channel, then the
// first listed.
int choose_egl_config(const std::vector<EglConfigInfo>& configs, bool preferred, int samples_wanted = 0);

#endif
