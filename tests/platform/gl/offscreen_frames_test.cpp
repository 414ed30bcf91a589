// The meeting point of an offscreen GL window and its viewer: a frame as
// glReadPixels gives it comes out top row first and opaque, only a newer
// frame is handed over, and the back end hears of a new size or seen
// state only when one of them changes.
#include "platform/gl/offscreen_frames.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

TEST(OffscreenFrames, AFrameComesOutTopRowFirstAndOpaque) {
    OffscreenFrames frames(3, 2);
    int hooked = 0;
    frames.SetFrameHook([&] { ++hooked; });
    // Bottom row first, with alpha, as glReadPixels reads them.
    const std::vector<uint32> rows = {0x00000001, 0x80000002, 0xff000003,  // bottom
                                      0x7f112233, 0x00445566, 0xff778899}; // top
    frames.Publish(rows.data(), 3, 2);
    EXPECT_EQ(hooked, 1);
    OffscreenPicture picture;
    ASSERT_TRUE(frames.TakeNewer(&picture));
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.number, 1u);
    EXPECT_EQ(picture.pixels, (std::vector<uint32>{0x112233, 0x445566, 0x778899, 0x000001, 0x000002, 0x000003}));
}

TEST(OffscreenFrames, OnlyANewerFrameIsHandedOver) {
    OffscreenFrames frames(1, 1);
    OffscreenPicture picture;
    EXPECT_FALSE(frames.TakeNewer(&picture)) << "none yet";
    const uint32 red = 0xffff0000, green = 0xff00ff00;
    frames.Publish(&red, 1, 1);
    ASSERT_TRUE(frames.TakeNewer(&picture));
    EXPECT_FALSE(frames.TakeNewer(&picture)) << "the same frame again";
    frames.Publish(&green, 1, 1);
    EXPECT_EQ(frames.Count(), 2u);
    ASSERT_TRUE(frames.TakeNewer(&picture));
    EXPECT_EQ(picture.pixels, std::vector<uint32>{0x00ff00});
    EXPECT_EQ(picture.number, 2u);
}

TEST(OffscreenFrames, TheBackEndHearsOfEachChangeOnlyOnce) {
    struct Step {
        const char* what;
        std::function<void(OffscreenFrames&)> act;
        bool heard;
        int width, height;
        bool seen;
    };
    const Step steps[] = {
        {"seen", [](OffscreenFrames& f) { f.SetSeen(true); }, true, 4, 3, true},
        {"seen again", [](OffscreenFrames& f) { f.SetSeen(true); }, false, 4, 3, true},
        {"a new size", [](OffscreenFrames& f) { f.SetSize(8, 6); }, true, 8, 6, true},
        {"the same size", [](OffscreenFrames& f) { f.SetSize(8, 6); }, false, 8, 6, true},
        {"no size at all", [](OffscreenFrames& f) { f.SetSize(0, -5); }, true, 1, 1, true},
        {"unseen", [](OffscreenFrames& f) { f.SetSeen(false); }, true, 1, 1, false},
    };
    OffscreenFrames frames(4, 3);
    int heard = 0;
    frames.Listen([&] { ++heard; });
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int before = heard;
        s.act(frames);
        EXPECT_EQ(heard - before, s.heard ? 1 : 0);
        int width = 0, height = 0;
        bool seen = !s.seen;
        frames.Wanted(&width, &height, &seen);
        EXPECT_EQ(width, s.width);
        EXPECT_EQ(height, s.height);
        EXPECT_EQ(seen, s.seen);
    }
    frames.Listen(nullptr);
    frames.SetSeen(true);
    EXPECT_EQ(heard, 4) << "heard after the back end stopped listening";
}

}  // namespace
