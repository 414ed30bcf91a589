// A show gives its module the Draw calls that the module's tick size asks
// for: the first at once, then one a tick (a late loop gives one call, not a
// burst to catch up), and none after frame 0 for a module that asks for no
// more; a module that refuses to start gets none.
#include <gtest/gtest.h>

#include "host/show.h"
#include "platform/kits/screensaver.h"

#include <limits>
#include <memory>
#include <vector>

namespace {

// A module that notes the frame numbers it is asked to draw.
class CountingSaver : public BScreenSaver {
public:
    CountingSaver(bigtime_t tick, bool refuse, std::vector<int32>* frames)
        : BScreenSaver(nullptr, 0), refuse_(refuse), frames_(frames) {
        SetTickSize(tick);
    }
    status_t StartSaver(BView*, bool) override { return refuse_ ? B_ERROR : B_OK; }
    void Draw(BView*, int32 frame) override { frames_->push_back(frame); }

private:
    bool refuse_;
    std::vector<int32>* frames_;
};

constexpr bigtime_t kNoMore = std::numeric_limits<bigtime_t>::max();

TEST(ShowTicks, DrawCallsFollowTheModulesTickSize) {
    struct Case {
        const char* name;
        bigtime_t tick;
        // Times of the loop's calls, from the show's start.
        std::vector<bigtime_t> calls;
        std::vector<int32> frames;
        bigtime_t next_after;  // from the start; kNoMore for none
    };
    const Case cases[] = {
        {"one call a tick", 50000, {0, 10000, 49999, 50000, 60000, 100000}, {0, 1, 2}, 150000},
        {"a late loop gives one call, then the next a tick later", 50000, {0, 400000, 400001}, {0, 1}, 450000},
        {"no call after frame 0 for a module that asks for none", kNoMore, {0, 50000, 1000000000000}, {0}, kNoMore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32> frames;
        Show show(std::make_unique<CountingSaver>(c.tick, false, &frames), 0, 320, 240, GLWindowOptions());
        ASSERT_TRUE(show.start());
        EXPECT_TRUE(show.opening());
        const bigtime_t start = show.next_draw();
        for (bigtime_t t : c.calls) show.draw(start + t);
        EXPECT_EQ(frames, c.frames);
        EXPECT_FALSE(show.opening());
        EXPECT_EQ(show.next_draw(), c.next_after == kNoMore ? kNoMore : start + c.next_after);
    }
}

TEST(ShowTicks, AModuleThatRefusesToStartIsNeverDrawn) {
    std::vector<int32> frames;
    Show show(std::make_unique<CountingSaver>(50000, true, &frames), 0, 320, 240, GLWindowOptions());
    EXPECT_FALSE(show.start());
    EXPECT_FALSE(show.opening());
    EXPECT_FALSE(show.draw(show.next_draw() + 1000000));
    EXPECT_TRUE(frames.empty());
}

}  // namespace
