/*
 * Keeps two lines of text painted in a small child window at its parent's bottom-left. Create
 * builds the window and graphics context; Show then stores the lines, and Redraw paints from that
 * copy. The font is loaded once and kept when Create replaces the window, while the context is
 * made anew.
 */
#include "platform/x11_overlay.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdio>

namespace {

// The margin around the text (pixels), the characters a line holds
// ("Load: 1500.0%" on fifteen busy cores) and the X core font.
constexpr int kOverlayInset = 6;
constexpr int kOverlayColumns = 14;
constexpr const char* kOverlayFont = "fixed";

}  // namespace

int X11Overlay::width() const { return 2 * kOverlayInset + font_->max_bounds.width * kOverlayColumns; }

// Needs the font loaded. With ascent 11 and descent 2, this gives 12 + 2 * 13 = 38.
int X11Overlay::height() const { return 2 * kOverlayInset + 2 * (font_->ascent + font_->descent); }

bool X11Overlay::Create(Display* ctl, Window parent, Visual* visual, int depth, Colormap colormap,
                        int parent_height) {
    ctl_ = ctl;
    if (gc_) XFreeGC(ctl, gc_);
    gc_ = nullptr;
    win_ = 0;
    if (!font_) font_ = XLoadQueryFont(ctl, kOverlayFont);
    if (!font_) {
        std::fprintf(stderr, "quindle: no X font \"%s\" for the frame-rate display; it stays off\n", kOverlayFont);
        return false;
    }
    xcb_connection_t* c = XGetXCBConnection(ctl);
    win_ = xcb_generate_id(c);
    // Values follow the ascending order of their mask bits. Border pixel and colormap are explicit
    // because the defaults, taken from the parent, give BadMatch when the visual or depth differs.
    const uint32_t values[] = {0, 0, XCB_EVENT_MASK_EXPOSURE, uint32_t(colormap)};
    xcb_create_window(c, uint8_t(depth), win_, parent, 0, int16_t(parent_height - height()), uint16_t(width()),
                      uint16_t(height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XVisualIDFromVisual(visual),
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    xcb_map_window(c, win_);
    XGCValues gv;
    gv.foreground = visual->red_mask | visual->green_mask | visual->blue_mask;  // white
    gv.background = 0;
    gv.font = font_->fid;
    gc_ = XCreateGC(ctl, win_, GCForeground | GCBackground | GCFont, &gv);
    return true;
}

void X11Overlay::Place(int parent_height) {
    if (win_) XMoveWindow(ctl_, win_, 0, parent_height - height());
}

void X11Overlay::Show(const std::string& first, const std::string& second) {
    lines_[0] = first;
    lines_[1] = second;
    Redraw();
}

void X11Overlay::Redraw() {
    // A context is made only after the font loads, so this check covers font_ too.
    if (!win_ || !gc_) return;
    const int line = font_->ascent + font_->descent;
    for (int i = 0; i < 2; ++i) {
        std::string text = lines_[i];
        text.resize(kOverlayColumns, ' ');  // covers a longer line before it
        // Y is the text's baseline. The image form also fills the background, so padding spaces
        // erase old glyphs.
        XDrawImageString(ctl_, win_, gc_, kOverlayInset, kOverlayInset + i * line + font_->ascent, text.data(),
                         int(text.size()));
    }
    XFlush(ctl_);
}

void X11Overlay::Free(bool connection_alive) {
    if (connection_alive && ctl_) {
        if (gc_) XFreeGC(ctl_, gc_);
        if (font_) XFreeFont(ctl_, font_);
    }
    // Cleared even on a dead connection, so later Redraw calls return early.
    gc_ = nullptr;
    font_ = nullptr;
    win_ = 0;
}
