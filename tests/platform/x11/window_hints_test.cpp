// A top-level window's size hints ask for a position only when someone
// chose one, say who chose the size, and carry the gravity of a position
// counted from the right or bottom; the icon property holds every size of
// the icon table, widened to long.
#include <gtest/gtest.h>  // before X11's macros

#include "quindle_icon.h"
#include "platform/x11/x11_window_properties.h"

#include <string>

namespace {

struct HintCase {
    const char* name;
    HintSource size, position;
    int gravity;
    long flags;  // what WM_NORMAL_HINTS then says
};
const HintCase kHintCases[] = {
    {"the window manager places it", HintSource::Program, HintSource::Nobody, NorthWestGravity, PSize},
    {"the user's size only", HintSource::User, HintSource::Nobody, NorthWestGravity, USSize},
    {"the user's size and place", HintSource::User, HintSource::User, NorthWestGravity, USSize | USPosition},
    {"from the bottom-right corner", HintSource::User, HintSource::User, SouthEastGravity,
     USSize | USPosition | PWinGravity},
    {"from the right edge", HintSource::User, HintSource::User, NorthEastGravity, USSize | USPosition | PWinGravity},
    {"where the program put it", HintSource::Program, HintSource::Program, NorthWestGravity, PSize | PPosition},
};

TEST(WindowHints, PositionOnlyWhenChosen) {
    for (const HintCase& c : kHintCases) {
        SCOPED_TRACE(c.name);
        WindowPlacement place;
        place.x = 10;
        place.y = 20;
        place.width = 640;
        place.height = 480;
        place.size = c.size;
        place.position = c.position;
        place.gravity = c.gravity;
        const XSizeHints hints = normal_hints(place);
        EXPECT_EQ(hints.flags, c.flags);
        EXPECT_EQ(hints.width, 640);
        EXPECT_EQ(hints.height, 480);
        if (c.position != HintSource::Nobody) {
            EXPECT_EQ(hints.x, 10);
            EXPECT_EQ(hints.y, 20);
        }
        if (c.flags & PWinGravity) {
            EXPECT_EQ(hints.win_gravity, c.gravity);
        }
    }
}

TEST(WindowHints, IconValuesAreTheTableWidened) {
    const size_t count = sizeof(kQuindleIcon) / sizeof(kQuindleIcon[0]);
    const std::vector<long> values = window_icon_values(WindowIcon{kQuindleIcon, count});
    ASSERT_EQ(values.size(), count);
    size_t differ = 0;
    for (size_t i = 0; i < count; ++i) differ += values[i] != long(kQuindleIcon[i]);
    EXPECT_EQ(differ, 0u);
    // Opaque pixels (alpha 0xff) stay positive: no sign is carried into
    // the upper half of a 64-bit long.
    size_t negative = 0;
    for (long v : values) negative += v < 0;
    EXPECT_EQ(negative, 0u);
}

TEST(WindowHints, NoIconHandedGivesNoIconValues) {
    EXPECT_TRUE(window_icon_values(WindowIcon{}).empty());
    EXPECT_TRUE(window_icon_values(WindowIcon{kQuindleIcon, 0}).empty());
}

}  // namespace
