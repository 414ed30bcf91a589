// The surfaces of a GL window on Wayland: a black window surface (a small
// black buffer scaled to the window's size with wp_viewporter) in the role
// of an overlay-layer surface (full screen where the layer shell is
// offered), a full-screen or ordinary xdg_toplevel; above it the GL
// drawable as a subsurface of the cube's square, and the frame-rate
// overlay as a second subsurface in the bottom-left corner.  The overlay
// is synchronised: what it is given shows with the window's next commit;
// so is the drawable of a layer surface, while an xdg_toplevel's drawable
// is desynchronised and shows each frame with its own commit.
//
// Threads: the compositor's configure and close events arrive on the
// thread that dispatches the connection's default queue (the window's
// event thread); the other calls may come from any thread.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_WINDOW_SURFACES_H
#define QUINDLE_PLATFORM_WAYLAND_WL_WINDOW_SURFACES_H

#include "platform/kits/defs.h"

#include <functional>
#include <memory>
#include <string>

class WlConnection;
struct TextPicture;
struct wl_surface;

enum class WlRole {
    Window,      // an ordinary resizable toplevel
    Fullscreen,  // covers one output
};

struct WlSurfaceOptions {
    WlRole role = WlRole::Window;
    std::string title;             // the toplevel's title
    std::string app_id = "quindle";
    uint32 output = 0;             // Fullscreen: the output's registry name; 0 lets the compositor choose
    int width = 1, height = 1;     // the size until the compositor gives one
};

class WlWindowSurfaces {
public:
    struct Handlers {
        // The compositor gave the window a new size (pixels).
        std::function<void(int width, int height)> resized;
        // The compositor asks the window to close (a toplevel's close, a
        // layer surface closed with its output).
        std::function<void()> closed;
        // The window has been mapped (its first picture given after show)
        // or unmapped (hide).  On the thread that did it.
        std::function<void(bool mapped)> mapped;
    };

    WlWindowSurfaces(WlConnection& connection, WlSurfaceOptions options, Handlers handlers);
    // Destroys every surface and role object (the connection stays).
    ~WlWindowSurfaces();
    WlWindowSurfaces(const WlWindowSurfaces&) = delete;
    WlWindowSurfaces& operator=(const WlWindowSurfaces&) = delete;

    // Makes the surfaces and gives the window its role, and waits for the
    // compositor's first configure.  False with *error set to one line
    // when that fails.  Call before another thread dispatches the
    // connection.
    bool create(std::string* error);
    // True when the window is an overlay-layer surface.
    bool uses_layer_shell() const;

    // The GL drawable's surface.
    wl_surface* drawable() const;
    // Shows the window: it maps at its next configure.
    void show();
    // Unmaps the window; a later show maps it again.
    void hide();
    // The window's current size in pixels.
    void size(int* width, int* height) const;
    // Puts the drawable's top-left corner at (x, y) of the window.
    void place_drawable(int x, int y);
    // Shows what the drawable's last commit holds (a frame just swapped):
    // a layer surface's drawable changes with the window's commits, so it
    // commits the window; a desynchronised drawable has shown it already.
    void present();
    // Shows `picture` with its top-left corner at (x, y) of the window (an
    // empty one removes it).
    void set_overlay(const TextPicture& picture, int x, int y);

private:
    struct Impl;
    std::unique_ptr<Impl> p_;
};

#endif
