/*
 * Holds a window's frame and its top-level views, leaving display to derived classes. AddChild and
 * RemoveChild maintain views_ and call the view's attach and detach, which call back into
 * ViewAttached and ViewDetached. Those hooks, like FrameResized and ViewChanged, do nothing here.
 */
#include "platform/kits/window.h"

#include "platform/kits/view.h"

#include <algorithm>

BWindow::BWindow(BRect frame, const char* title, int32 look, int32 feel, uint32 flags, uint32 workspace)
    : BLooper(title), frame_(frame), title_(title ? title : ""), look_(look), feel_(feel), flags_(flags),
      workspace_(workspace) {}

BWindow::~BWindow() {
    // Detach while the views are still whole, then delete them.
    std::vector<BView*> views;
    views.swap(views_);
    for (BView* v : views) {
        // This clears the view's window_, so its destructor won't call back into the window. At
        // this stage virtual calls reach BWindow's own ViewDetached, not an override.
        v->detach();
        v->parent_ = nullptr;
        delete v;
    }
}

void BWindow::Show() { hidden_ = false; }

void BWindow::Hide() { hidden_ = true; }

BRect BWindow::Bounds() const { return BRect(0, 0, frame_.Width(), frame_.Height()); }

void BWindow::FrameResized(float, float) {}

void BWindow::AddChild(BView* view) {
    // A view that already has a parent or window is refused, since each owner deletes its views.
    if (!view || view->Parent() || view->Window()) return;
    views_.push_back(view);
    view->attach(this);
}

bool BWindow::RemoveChild(BView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return false;
    views_.erase(it);
    view->detach();
    return true;
}

BView* BWindow::ChildAt(int32 index) const {
    return index >= 0 && index < int32(views_.size()) ? views_[size_t(index)] : nullptr;
}

void BWindow::SetFrameFromBackend(BRect frame) {
    frame_ = frame;
    // Read after frame_ is stored, because Bounds is computed from it.
    BRect b = Bounds();
    FrameResized(b.Width(), b.Height());
}

void BWindow::ViewAttached(BView*) {}

void BWindow::ViewDetached(BView*) {}

void BWindow::ViewChanged(BView*) {}
