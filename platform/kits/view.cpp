/*
 * Keeps a tree of views and moves whole branches in and out of a window. AddChild and RemoveChild
 * edit the tree, then use attach and detach to set window_ down the branch and run the hooks of
 * view and window. While window_ is null, NotifyChanged tells nobody.
 */
#include "platform/kits/view.h"

#include "platform/kits/window.h"

#include <algorithm>

BView::BView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags)
    : BHandler(name), frame_(frame), resizing_mode_(resizing_mode), flags_(flags) {}

BView::~BView() {
    if (window_) window_->ViewDetached(this);
    // Emptying children_ first means no child destructor runs while the list still holds it.
    std::vector<BView*> children;
    children.swap(children_);
    for (BView* c : children) {
        c->parent_ = nullptr;
        delete c;
    }
}

void BView::AddChild(BView* child, BView* before) {
    if (!child || child == this || child->parent_ || child->window_) return;
    // A null or unknown `before` finds end(), so the child is appended.
    auto at = std::find(children_.begin(), children_.end(), before);
    children_.insert(at, child);
    child->parent_ = this;
    if (window_) child->attach(window_);
}

bool BView::RemoveChild(BView* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return false;
    children_.erase(it);
    // Detaching before parent_ is cleared lets DetachedFromWindow still see the parent. The child
    // is not deleted, so the caller owns it again.
    if (child->window_) child->detach();
    child->parent_ = nullptr;
    return true;
}

BView* BView::ChildAt(int32 index) const {
    return index >= 0 && index < int32(children_.size()) ? children_[size_t(index)] : nullptr;
}

BRect BView::Bounds() const { return BRect(0, 0, frame_.Width(), frame_.Height()); }

void BView::ResizeTo(float width, float height) {
    // Edges are inclusive: left 10 and width 99 give right 109, which covers 100 columns.
    frame_.right = frame_.left + width;
    frame_.bottom = frame_.top + height;
    NotifyChanged();
}

void BView::SetViewColor(rgb_color color) {
    view_color_ = color;
    NotifyChanged();
}

void BView::NotifyChanged() {
    if (window_) window_->ViewChanged(this);
}

void BView::AttachedToWindow() {}

void BView::DetachedFromWindow() {}

// Attaches this view, then its children, to `window`; a child added from
// inside AttachedToWindow is attached by AddChild and not twice.
void BView::attach(BWindow* window) {
    if (window_ == window) return;
    window_ = window;
    window->ViewAttached(this);
    AttachedToWindow();
    // Iterates over a copy, because a child's hook may add to children_ and invalidate its
    // iterators.
    std::vector<BView*> children = children_;
    for (BView* c : children) c->attach(window);
}

// Detaches the children, then this view, from its window.
void BView::detach() {
    if (!window_) return;
    for (BView* c : children_) c->detach();
    DetachedFromWindow();
    window_->ViewDetached(this);
    // Cleared last, so the hooks above can still use Window().
    window_ = nullptr;
}
