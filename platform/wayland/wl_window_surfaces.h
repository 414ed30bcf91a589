// The surfaces of a GL window on Wayland: a black window surface (a small
// black buffer scaled to the window's size with wp_viewporter) in the role
// of an overlay-layer surface (full screen where the layer shell is
// offered), a full-screen or ordinary xdg_toplevel (an ordinary one framed
// through libdecor where the compositor draws no frames: it offers no
// server-side decorations, or does not say server_side to the window's
// ask before the first configure); above it the GL
// drawable as a subsurface of the cube's square, and the frame-rate
// overlay as a second subsurface in the bottom-left corner.  The overlay
// is synchronised: what it is given shows with the window's next commit;
// so is the drawable of a layer surface, while an xdg_toplevel's drawable
// is desynchronised and shows each frame with its own commit.
//
// Sizes and places given and reported are in the output's physical
// pixels: the window follows the outputs it is on (their wl_output scale,
// or the compositor's wp_fractional_scale_v1 where it and wp_viewporter
// are offered), so that each buffer pixel is one pixel of the panel.
//
// Threads: the compositor's configure and close events arrive on the
// thread that dispatches the connection's default queue (the window's
// event thread); the other calls may come from any thread.
#ifndef QUINDLE_PLATFORM_WAYLAND_WL_WINDOW_SURFACES_H
#define QUINDLE_PLATFORM_WAYLAND_WL_WINDOW_SURFACES_H

#include "platform/kits/defs.h"
#include "platform/wayland/wl_scale.h"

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
    // Fullscreen on the layer shell: the keyboard is the window's alone
    // while it is mapped (else it takes none).
    bool keyboard = true;
};

class WlWindowSurfaces {
public:
    struct Handlers {
        // The window has a new size in physical pixels: the compositor
        // gave it one, or its scale changed.
        std::function<void(int width, int height)> resized;
        // The compositor asks the window to close (a toplevel's close, a
        // layer surface closed with its output).
        std::function<void()> closed;
        // The window has been mapped (its first picture given after show)
        // or unmapped (hide).  On the thread that did it.
        std::function<void(bool mapped)> mapped;
        // A window that takes the keyboard was mapped, the compositor
        // has shown that picture, and the seat's keyboard is not the
        // window's: another client holds it (a locker that was there
        // first).  On the dispatching thread.
        std::function<void()> keyboard_withheld;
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
    // True when the window is an overlay-layer surface that takes the
    // keyboard: its focus leaves it only for another client's surface (a
    // locker's, or one that shut all others' input off).
    bool takes_keyboard() const;

    // The GL drawable's surface.
    wl_surface* drawable() const;
    // Shows the window: it maps at its next configure.
    void show();
    // Unmaps the window; a later show maps it again.
    void hide();
    // The window's current size in physical pixels.
    void size(int* width, int* height) const;
    // The window's current scale.
    WlScale scale() const;
    // The smallest rectangle holding `r` (physical pixels of the window)
    // that the drawable can take at the current scale with its pixels one
    // to one on the output's.
    WlPixelRect snap_drawable(const WlPixelRect& r) const;
    // Gives the drawable the rectangle `r` of the window (physical pixels,
    // as snap_drawable gave it); its buffer is to be r's size.
    void place_drawable(const WlPixelRect& r);
    // Shows what the drawable's last commit holds (a frame just swapped):
    // a layer surface's drawable changes with the window's commits, so it
    // commits the window; a desynchronised drawable has shown it already.
    void present();
    // Shows `picture` with its top-left corner at (x, y) of the window
    // (physical pixels, moved up and left onto the scale's grid); an empty
    // one removes it.
    void set_overlay(const TextPicture& picture, int x, int y);

private:
    struct Impl;
    std::unique_ptr<Impl> p_;
};

#endif
