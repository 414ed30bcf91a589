// The host's BWindow and BView that stand for the X window the show goes
// into.  The module hides the host window at its first frame; here that
// only marks it hidden, since the module's GL window lives inside it (and a
// given window is never ours to hide).
#ifndef QUINDLE_HOST_HOST_WINDOW_H
#define QUINDLE_HOST_HOST_WINDOW_H

#include "platform/gl/gl_options.h"
#include "platform/kits/view.h"
#include "platform/kits/window.h"

class HostWindow : public BWindow, public GLOptionsHolder {
public:
    // A window of width x height pixels at the screen's origin, holding one
    // view that covers it; the module's GL window over it gets `gl`.
    HostWindow(int width, int height, const GLWindowOptions& gl)
        : BWindow(rect_of(width, height), "Quindle"),
          view_(new BView(rect_of(width, height), "quindle", B_FOLLOW_ALL, B_WILL_DRAW)), gl_(gl) {
        AddChild(view_);
    }
    const GLWindowOptions& GLOptions() const override { return gl_; }
    BView* View() const { return view_; }
    // The X window's new size: the frame, then the view, follow it.
    void Resize(int width, int height) {
        SetFrameFromBackend(rect_of(width, height));
        view_->ResizeTo(float(width - 1), float(height - 1));
    }

private:
    // The rectangle of a width x height area at the origin (inclusive edges).
    static BRect rect_of(int width, int height) { return BRect(0, 0, float(width - 1), float(height - 1)); }
    BView* view_;
    const GLWindowOptions gl_;
};

#endif
