// Interface kit: the window base class.  Back ends derive from it: the GL
// window on X11/GLX, the host's saver window over an X window, the settings
// panel on GTK.  The base keeps the title, frame, hidden state and the tree
// of views; the back end does the showing and reports size changes.
#ifndef QUINDLE_PLATFORM_KITS_WINDOW_H
#define QUINDLE_PLATFORM_KITS_WINDOW_H

#include "platform/kits/defs.h"
#include "platform/kits/looper.h"

#include <string>
#include <vector>

class BView;

// Window looks, feels, flags and workspaces that the system passes on.
constexpr int32 B_TITLED_WINDOW_LOOK = 1;
constexpr int32 B_NORMAL_WINDOW_FEEL = 0;
constexpr uint32 B_NOT_ZOOMABLE = 0x00000040;
constexpr uint32 B_ASYNCHRONOUS_CONTROLS = 0x00080000;
constexpr uint32 B_CURRENT_WORKSPACE = 0;

class BWindow : public BLooper {
public:
    // frame: where the window's content goes, in screen coordinates with
    // inclusive right and bottom edges.  The window starts hidden.
    BWindow(BRect frame, const char* title, int32 look = B_TITLED_WINDOW_LOOK,
            int32 feel = B_NORMAL_WINDOW_FEEL, uint32 flags = 0, uint32 workspace = B_CURRENT_WORKSPACE);
    // Deletes the views attached to the window.
    ~BWindow() override;

    virtual void Show();
    virtual void Hide();
    bool IsHidden() const { return hidden_; }
    // The content rectangle in the window's own coordinates: (0, 0, w-1, h-1).
    virtual BRect Bounds() const;
    // The content rectangle in screen coordinates.
    virtual BRect Frame() const { return frame_; }
    // Returns when the display has carried out every request made so far.
    virtual void Sync() {}
    const char* Title() const { return title_.c_str(); }

    // Size change hook, on the window's own thread; width and height are
    // those of the new Bounds().
    virtual void FrameResized(float width, float height);

    // Attaches a top-level view; the window owns it from then on.
    void AddChild(BView* view);
    bool RemoveChild(BView* view);
    int32 CountChildren() const { return int32(views_.size()); }
    BView* ChildAt(int32 index) const;

protected:
    // Back ends call this when the window's size changes: it updates the
    // frame and calls FrameResized.
    void SetFrameFromBackend(BRect frame);
    // Back-end hooks: a view (and each of its children) was attached to or
    // is about to be detached from this window.
    virtual void ViewAttached(BView* view);
    virtual void ViewDetached(BView* view);
    // Back-end hook: something shown of an attached view changed (see
    // BView::NotifyChanged).
    virtual void ViewChanged(BView* view);
    friend class BView;

    BRect frame_;
    std::string title_;
    bool hidden_ = true;
    int32 look_, feel_;
    uint32 flags_, workspace_;

private:
    std::vector<BView*> views_;
};

#endif
