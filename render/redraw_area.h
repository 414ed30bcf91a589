// What a frame must clear and draw again on a back buffer that still holds
// an older frame: a frame's pixels outside the cube's box are background,
// so the new frame differs from the one the buffer holds only inside the
// union of their two boxes.  Drawn there with a scissor, the buffer ends
// up as a whole clear and drawing would leave it.  Where the buffer's age
// is unknown, or the older frame's box is, the whole buffer is drawn.
#ifndef QUINDLE_RENDER_REDRAW_AREA_H
#define QUINDLE_RENDER_REDRAW_AREA_H

#include "render/view_geometry.h"

// A rectangle of whole pixels: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct PixelRect {
    int x0, y0, x1, y1;
    bool operator==(const PixelRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// The whole pixels that a window box touches.
PixelRect pixels_of(const view_geometry::ScreenBox& box);

class RedrawArea {
public:
    // How many frames back the boxes are kept; an older buffer is drawn whole.
    static constexpr int kKept = 8;

    // Where the next frame, of box `now` (`known` false: none could be
    // made), is cleared and drawn on a back buffer `age` frames old (0:
    // unknown): true with *area set to the union of the two frames' boxes,
    // false when the whole buffer must be.
    bool Area(int age, bool known, const PixelRect& now, PixelRect* area) const;
    // Notes the box of the frame just shown (`known` false: none).
    void Shown(bool known, const PixelRect& box);
    // Forgets every frame shown (the view changed: old boxes mean nothing).
    void Forget() { count_ = 0; }

private:
    struct Entry {
        bool known;
        PixelRect box;
    };
    Entry shown_[kKept] = {};  // shown_[k]: the frame k + 1 swaps ago
    int count_ = 0;
};

// Prepares GL for a frame on a back buffer `age` frames old: clears the
// colour of the part `area` chose, leaving the scissor on there for the
// drawing, or the whole buffer with the scissor off.  Notes nothing.
void clear_for_frame(RedrawArea& area, int age, bool known, const PixelRect& now);
// Switches the scissor off after the frame's drawing.
void end_frame_scissor();

#endif
