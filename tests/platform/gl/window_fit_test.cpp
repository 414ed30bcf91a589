// The size of a window nobody gave one: the usual 1024 x 768 where it
// fits, else the largest 4:3 size in 90 % of the room.
#include <gtest/gtest.h>

#include "platform/gl/window_fit.h"

#include <climits>

namespace {

TEST(WindowFit, UsualSizeWhereItFitsElseTheLargestFourByThreeInNinetyPercent) {
    struct Case {
        const char* what;
        int room_width, room_height;
        WindowSize size;
    };
    const Case cases[] = {
        {"a 1920x1080 output at 100 %", 1920, 1080, {1024, 768}},
        {"the smallest room that holds it", 1138, 854, {1024, 768}},
        {"one pixel narrower", 1137, 854, {1020, 765}},
        {"one pixel lower", 1138, 853, {1020, 765}},
        {"1920x1080 at 150 %", 1280, 720, {864, 648}},
        {"1920x1080 at 200 %", 960, 540, {648, 486}},
        {"an upright 768x1366", 768, 1366, {688, 516}},
        {"a room too small for any step", 3, 3, {4, 3}},
        {"the largest room", INT_MAX, INT_MAX, {1024, 768}},
        {"a room not known", 0, 0, {1024, 768}},
        {"a width not known", 0, 700, {1024, 768}},
        {"a nonsense height", 1280, -720, {1024, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowSize s = fitting_window_size(c.room_width, c.room_height);
        EXPECT_EQ(s.width, c.size.width);
        EXPECT_EQ(s.height, c.size.height);
        EXPECT_EQ(s.width * 3, s.height * 4) << "4:3";
        // Inside 90 % of a real room (one that can hold a step).
        if (c.room_width >= 5 && c.room_height >= 4) {
            EXPECT_LE(10LL * s.width, 9LL * c.room_width);
            EXPECT_LE(10LL * s.height, 9LL * c.room_height);
        }
    }
}

}  // namespace
