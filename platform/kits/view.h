// Interface kit: views.  A view has a frame in its parent's coordinates
// (y downward, inclusive right and bottom edges), a name, children, and
// the hooks AttachedToWindow and MessageReceived.
#ifndef QUINDLE_PLATFORM_KITS_VIEW_H
#define QUINDLE_PLATFORM_KITS_VIEW_H

#include "platform/kits/defs.h"
#include "platform/kits/looper.h"

#include <vector>

class BWindow;

constexpr uint32 B_FOLLOW_NONE = 0;
// Resizing modes: left and top followers together make 0x1212.
constexpr uint32 B_FOLLOW_LEFT = 0x00001010;
constexpr uint32 B_FOLLOW_TOP = 0x00000202;
constexpr uint32 B_FOLLOW_ALL = 0x00001234;
constexpr uint32 B_WILL_DRAW = 0x20000000;
constexpr uint32 B_PULSE_NEEDED = 0x08000000;
constexpr uint32 B_NAVIGABLE = 0x04000000;
constexpr uint32 B_FRAME_EVENTS = 0x02000000;
constexpr const char* B_EMPTY_STRING = "";

enum color_which { B_PANEL_BACKGROUND_COLOR = 1 };
// The user interface's colour for `which`, from the desktop theme.
rgb_color ui_color(color_which which);

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags);
    // Deletes the child views.
    ~BView() override;

    // Adds a child (owned from then on); when this view is in a window, the
    // child is attached too and its AttachedToWindow runs.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const { return int32(children_.size()); }
    BView* ChildAt(int32 index) const;
    BView* Parent() const { return parent_; }
    BWindow* Window() const { return window_; }

    // The view's rectangle in its own coordinates: (0, 0, width, height).
    BRect Bounds() const;
    // The view's rectangle in its parent's coordinates.
    BRect Frame() const { return frame_; }
    void ResizeTo(float width, float height);
    uint32 ResizingMode() const { return resizing_mode_; }
    uint32 Flags() const { return flags_; }

    void SetViewColor(rgb_color color);
    rgb_color ViewColor() const { return view_color_; }

    // Called once the view (and its parents) are in a window.
    virtual void AttachedToWindow();
    virtual void DetachedFromWindow();

protected:
    // Tells the window that shows this view (its back end) that something
    // it shows of the view changed: the frame, the colour, a control's
    // texts, value or marks.  The one way from a view to its window.
    void NotifyChanged();

private:
    void attach(BWindow* window);
    void detach();
    friend class BWindow;

    BRect frame_;
    uint32 resizing_mode_, flags_;
    rgb_color view_color_{255, 255, 255, 255};
    BView* parent_ = nullptr;
    BWindow* window_ = nullptr;
    std::vector<BView*> children_;
};

#endif
