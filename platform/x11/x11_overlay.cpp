/*
 * Draws the text off screen into a pixmap and copies it to a small child window, so an exposure
 * costs one copy and no drawing. Create and Place work out the box, and a new size remakes the
 * pixmap, which paints the stored lines again. Show stores new lines, paints and copies. The
 * pixmap and graphics context outlive the window: Forget drops just its id, and Free releases
 * them.
 */
#include "platform/x11/x11_overlay.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <vector>

void X11Overlay::Create(Display* ctl, Window parent, Visual* visual, int depth, Colormap colormap, int width,
                        int height, const BRect* keep_clear) {
    // Compares the old depth with the new, so it must come before depth_ is overwritten. Free
    // clears gc_, which lets make_pixmap create one for the new depth.
    if (ctl_ && depth != depth_) Free(true);  // a graphics context serves one depth
    ctl_ = ctl;
    depth_ = depth;
    white_ = visual->red_mask | visual->green_mask | visual->blue_mask;
    box_ = overlay_box(width, height, keep_clear);
    xcb_connection_t* c = XGetXCBConnection(ctl);
    win_ = xcb_generate_id(c);
    const uint32_t values[] = {0, 0, XCB_EVENT_MASK_EXPOSURE, uint32_t(colormap)};
    xcb_create_window(c, uint8_t(depth), win_, parent, int16_t(box_.x), int16_t(box_.y), uint16_t(box_.width),
                      uint16_t(box_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XVisualIDFromVisual(visual),
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    xcb_map_window(c, win_);
    make_pixmap();
}

void X11Overlay::make_pixmap() {
    if (pixmap_) XFreePixmap(ctl_, pixmap_);
    pixmap_ = XCreatePixmap(ctl_, win_, unsigned(box_.width), unsigned(box_.height), unsigned(depth_));
    // Made once and kept when the pixmap is replaced, since it depends on the depth and not on the
    // size.
    if (!gc_) gc_ = XCreateGC(ctl_, pixmap_, 0, nullptr);
    paint();
}

void X11Overlay::Place(int width, int height, const BRect* keep_clear) {
    if (!win_) return;
    const OverlayBox box = overlay_box(width, height, keep_clear);
    if (box == box_) return;
    const bool resized = box.width != box_.width || box.height != box_.height;
    box_ = box;
    XMoveResizeWindow(ctl_, win_, box_.x, box_.y, unsigned(box_.width), unsigned(box_.height));
    if (resized) {
        make_pixmap();
        Redraw();
    }
}

void X11Overlay::Show(const std::string& first, const std::string& second) {
    // Stored even without a window, so that a later Create paints them.
    lines_[0] = first;
    lines_[1] = second;
    if (!win_ || !pixmap_) return;
    paint();
    Redraw();
}

void X11Overlay::paint() {
    XSetForeground(ctl_, gc_, 0);
    XFillRectangle(ctl_, pixmap_, gc_, 0, 0, unsigned(box_.width), unsigned(box_.height));
    std::vector<XRectangle> rects;
    for (const GlyphRect& r : overlay_text_rects(box_.scale, lines_[0], lines_[1]))
        rects.push_back(XRectangle{short(r.x), short(r.y), (unsigned short)(r.width), (unsigned short)(r.height)});
    XSetForeground(ctl_, gc_, white_);
    if (!rects.empty()) XFillRectangles(ctl_, pixmap_, gc_, rects.data(), int(rects.size()));
}

void X11Overlay::Redraw() {
    if (!win_ || !pixmap_) return;
    XCopyArea(ctl_, pixmap_, win_, gc_, 0, 0, unsigned(box_.width), unsigned(box_.height), 0, 0);
    XFlush(ctl_);
}

void X11Overlay::Free(bool connection_alive) {
    if (connection_alive && ctl_) {
        if (pixmap_) XFreePixmap(ctl_, pixmap_);
        if (gc_) XFreeGC(ctl_, gc_);
    }
    // Cleared on a broken connection too, so a second call frees nothing twice.
    pixmap_ = 0;
    gc_ = nullptr;
    win_ = 0;
}
