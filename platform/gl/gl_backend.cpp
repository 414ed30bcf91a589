/*
 * Clamps left and top first, then keeps right and bottom from falling below them: in a width of
 * 100, a limit from 150 to 200 becomes column 99 alone.
 */
#include "platform/gl/gl_backend.h"

#include <algorithm>

BRect clamp_drawable(bool limited, BRect limit, int width, int height) {
    int left = 0, top = 0, right = width - 1, bottom = height - 1;
    if (limited) {
        left = std::max(0, std::min(int(limit.left), width - 1));
        top = std::max(0, std::min(int(limit.top), height - 1));
        right = std::max(left, std::min(int(limit.right), width - 1));
        bottom = std::max(top, std::min(int(limit.bottom), height - 1));
    }
    return BRect(float(left), float(top), float(right), float(bottom));
}
