/*
 * Shrinks the usual size in 4 x 3 steps when the room is too small for it.
 */
#include "platform/gl/window_fit.h"

#include <algorithm>

WindowSize fitting_window_size(int room_width, int room_height) {
    if (room_width <= 0 || room_height <= 0) return kUsualWindowSize;
    // In 64 bits: any room's share is exact.
    const long long width = (long long)room_width * kWindowRoomPercent / 100;
    const long long height = (long long)room_height * kWindowRoomPercent / 100;
    if (width >= kUsualWindowSize.width && height >= kUsualWindowSize.height) return kUsualWindowSize;
    // The tighter side decides: a 1000 x 700 room leaves 900 x 630, min(225, 210) steps, so 840 x
    // 630.
    const long long steps = std::max(1LL, std::min(width / 4, height / 3));
    return WindowSize{int(4 * steps), int(3 * steps)};
}
