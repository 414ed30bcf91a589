// The frame-rate overlay on X: a small child window in the bottom-left
// corner of the GL window's X window, above the GL drawable, showing the
// figures' two lines white on black in the built-in bitmap font at a scale
// that grows with the window (see overlay_layout.h), kept off the cube's
// part of the window.  The lines are drawn into a pixmap as filled
// rectangles and copied to the window in one request, so that no one ever
// sees half a figure.  Every call on the window's control connection with
// its lock held (see X11Window).
#ifndef QUINDLE_PLATFORM_X11_X11_OVERLAY_H
#define QUINDLE_PLATFORM_X11_X11_OVERLAY_H

#include "platform/gl/overlay_layout.h"

#include <X11/Xlib.h>

#include <string>

class X11Overlay {
public:
    X11Overlay() = default;
    X11Overlay(const X11Overlay&) = delete;
    X11Overlay& operator=(const X11Overlay&) = delete;

    // Makes the overlay's window, mapped, as a child of `parent` (of the
    // given visual, depth and colormap, width x height pixels, the cube in
    // `keep_clear` or null when it may be anywhere); replaces one made
    // before (destroyed with its old parent).
    void Create(Display* ctl, Window parent, Visual* visual, int depth, Colormap colormap, int width, int height,
                const BRect* keep_clear);
    // Places and sizes it for a parent now width x height with the cube in
    // `keep_clear` (null: anywhere); draws it again when its scale changed.
    void Place(int width, int height, const BRect* keep_clear);
    // Shows these lines from now on (and again after every exposure).
    void Show(const std::string& first, const std::string& second);
    // Copies the drawn lines to the window again (after an exposure).
    void Redraw();
    // The overlay's window, 0 when there is none.
    Window window() const { return win_; }
    // Its box in the parent now.
    const OverlayBox& box() const { return box_; }
    // Forgets the window, destroyed with its parent.
    void Forget() { win_ = 0; }
    // Frees the pixmap and the graphics context (when the connection is
    // alive: a broken one cannot carry the requests).
    void Free(bool connection_alive);

private:
    // Makes the pixmap (and the graphics context, once) for the box's size
    // and draws the lines into it.
    void make_pixmap();
    // Draws the lines into the pixmap.
    void paint();

    Display* ctl_ = nullptr;
    Window win_ = 0;
    int depth_ = 0;
    unsigned long white_ = 0;
    GC gc_ = nullptr;
    Pixmap pixmap_ = 0;
    OverlayBox box_;
    std::string lines_[2];
};

#endif
