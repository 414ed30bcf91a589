// The part of the back buffer a frame clears and draws again, and the
// scissored clear that keeps the drawing inside it.
#include "render/redraw_area.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

PixelRect pixels_of(const view_geometry::ScreenBox& box) {
    // Kept well inside int, whatever a box far off screen says.
    auto clamp = [](double v) { return int(std::max(-1e6, std::min(1e6, v))); };
    return {clamp(std::floor(box.x0)), clamp(std::floor(box.y0)), clamp(std::ceil(box.x1)) + 1,
            clamp(std::ceil(box.y1)) + 1};
}

bool RedrawArea::Area(int age, bool known, const PixelRect& now, PixelRect* area) const {
    if (!known || age < 1 || age > count_) return false;
    const Entry& then = shown_[age - 1];
    if (!then.known) return false;
    *area = {std::min(now.x0, then.box.x0), std::min(now.y0, then.box.y0), std::max(now.x1, then.box.x1),
             std::max(now.y1, then.box.y1)};
    return true;
}

void RedrawArea::Shown(bool known, const PixelRect& box) {
    for (int k = std::min(count_, kKept - 1); k > 0; --k) shown_[k] = shown_[k - 1];
    shown_[0] = {known, box};
    count_ = std::min(count_ + 1, kKept);
}

void clear_for_frame(RedrawArea& area, int age, bool known, const PixelRect& now) {
    PixelRect r{};
    if (area.Area(age, known, now, &r)) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.x0, r.y0, std::max(0, r.x1 - r.x0), std::max(0, r.y1 - r.y0));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    glClear(GL_COLOR_BUFFER_BIT);
}

void end_frame_scissor() { glDisable(GL_SCISSOR_TEST); }
