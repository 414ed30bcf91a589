// A window's scale from the compositor's news: which scale it takes and
// when its user is told a new physical size.
#include <gtest/gtest.h>

#include "platform/wayland/wl_scale_tracker.h"

#include <map>

namespace {

// Two outputs at integer scales 1 and 2, and a third at a nonsense one.
const int kOutputs[3] = {1, 2, 65536};
const void* output(int i) { return &kOutputs[i]; }
int scale_of(const void* o) { return *static_cast<const int*>(o); }

TEST(WlScaleTracker, TakesThePreferredScaleElseTheHighestOutputsElseTheFallbacks) {
    enum What { Enter, Leave, Prefer };
    struct Step {
        What what;
        int value;  // the output, or the preferred scale
    };
    struct Case {
        const char* what;
        bool fractional;
        const void* fallback;
        std::vector<Step> steps;
        int per_120;  // the scale wanted at the end
    };
    const Case cases[] = {
        {"nothing said", true, nullptr, {}, 120},
        {"the output it is to cover", false, output(1), {}, 240},
        {"on two outputs: the higher", false, nullptr, {{Enter, 0}, {Enter, 1}}, 240},
        {"left the higher", false, nullptr, {{Enter, 0}, {Enter, 1}, {Leave, 1}}, 120},
        {"entered twice, left once", false, nullptr, {{Enter, 1}, {Enter, 1}, {Leave, 1}}, 120},
        {"on an output: not the fallback", false, output(1), {{Enter, 0}}, 120},
        {"preferred 150 %", true, nullptr, {{Enter, 1}, {Prefer, 180}}, 180},
        {"preferred, but no viewport", false, nullptr, {{Enter, 1}, {Prefer, 180}}, 240},
        {"preferred 60: bounded", true, nullptr, {{Prefer, 60}}, 120},
        {"an output at 65536: bounded", false, nullptr, {{Enter, 2}}, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WlScaleTracker t(c.fractional, scale_of, c.fallback, 100, 100);
        for (const Step& s : c.steps) {
            if (s.what == Enter) t.enter(output(s.value));
            if (s.what == Leave) t.leave(output(s.value));
            if (s.what == Prefer) t.prefer(uint32(s.value));
        }
        EXPECT_EQ(t.wanted().per_120(), c.per_120);
        // Taken once: a change the first time, none the second.
        EXPECT_EQ(t.rescale(), c.per_120 != WlScaleTracker(c.fractional, scale_of, c.fallback, 1, 1).scale().per_120());
        EXPECT_FALSE(t.rescale());
        EXPECT_EQ(t.scale().per_120(), c.per_120);
    }
    WlScaleTracker huge(true, scale_of, nullptr, 1, 1);
    huge.prefer(0xffffffffu);
    EXPECT_EQ(huge.wanted().per_120(), 1920) << "a preferred scale past INT_MAX is past the bound";
}

// The user hears of a size once, and again at a new scale even where the
// physical size stays (the drawable's logical size changes).
TEST(WlScaleTracker, TellsEachNewPhysicalSizeOrScaleOnce) {
    WlScaleTracker t(true, scale_of, nullptr, 1280, 720);
    int w = 0, h = 0;
    EXPECT_FALSE(t.tell(1280, 720, &w, &h)) << "the size asked for at first";
    t.prefer(180);
    ASSERT_TRUE(t.rescale());
    ASSERT_TRUE(t.tell(1280, 720, &w, &h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_FALSE(t.tell(1280, 720, &w, &h)) << "told already";
    // 1920x1080 logical at 1 and 1280x720 at 1.5 cover the same pixels.
    t.prefer(120);
    ASSERT_TRUE(t.rescale());
    ASSERT_TRUE(t.tell(1920, 1080, &w, &h)) << "the same physical size at a new scale";
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_FALSE(t.tell(1920, 1080, &w, &h));
}

}  // namespace
