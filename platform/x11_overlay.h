// The frame-rate overlay on X: a small child window in the bottom-left
// corner of the GL window's X window, above the GL drawable, showing the
// figures' two lines in the X core font "fixed" (built into every X server),
// white on black.  Every call on the window's control connection with its
// lock held (see X11Window).
#ifndef QUINDLE_PLATFORM_X11_OVERLAY_H
#define QUINDLE_PLATFORM_X11_OVERLAY_H

#include <X11/Xlib.h>

#include <string>

class X11Overlay {
public:
    X11Overlay() = default;
    X11Overlay(const X11Overlay&) = delete;
    X11Overlay& operator=(const X11Overlay&) = delete;

    // Makes the overlay's window, mapped, as a child of `parent` (of the
    // given visual, depth and colormap, `parent_height` pixels high);
    // replaces one made before (destroyed with its old parent).  False when
    // the font cannot be had (said once on standard error): the overlay is
    // then off for good.
    bool Create(Display* ctl, Window parent, Visual* visual, int depth, Colormap colormap, int parent_height);
    // Keeps it in the bottom-left corner of a parent now this high.
    void Place(int parent_height);
    // Shows these lines from now on (and again after every exposure).
    void Show(const std::string& first, const std::string& second);
    // Draws the lines again (after an exposure).
    void Redraw();
    // The overlay's window, 0 when there is none.
    Window window() const { return win_; }
    // Forgets the window, destroyed with its parent.
    void Forget() { win_ = 0; }
    // Frees the font and the graphics context (when the connection is
    // alive: a broken one cannot carry the requests).
    void Free(bool connection_alive);

private:
    // The overlay's size in pixels (its font loaded).
    int width() const;
    int height() const;

    Display* ctl_ = nullptr;
    XFontStruct* font_ = nullptr;
    GC gc_ = nullptr;
    Window win_ = 0;
    std::string lines_[2];
};

#endif
