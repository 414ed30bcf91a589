// Ending many shows at once (every output's or monitor's) stops them side
// by side: each module's StopSaver here waits until every other one has
// been called too, which happens only when none waits for another.
#include <gtest/gtest.h>

#include "host/show.h"
#include "platform/kits/screensaver.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How long a StopSaver waits for the others: far more than a busy machine
// needs to start the stopping threads; one stopped after another would
// wait it out.
constexpr auto kMeetBudget = 20s;

// Where the modules' StopSaver calls meet.
struct Meeting {
    std::mutex mutex;
    std::condition_variable changed;
    size_t expected = 0;
    size_t arrived = 0;
    bool gave_up = false;  // one waited its budget out: the rest do not wait
    size_t met = 0;        // StopSaver calls that saw every other one arrive
};

// A module whose StopSaver returns once every module of the meeting is in
// its StopSaver too.
class MeetingSaver : public BScreenSaver {
public:
    explicit MeetingSaver(Meeting* m) : BScreenSaver(nullptr, 0), m_(m) {}
    void StopSaver() override {
        std::unique_lock<std::mutex> g(m_->mutex);
        ++m_->arrived;
        m_->changed.notify_all();
        const bool all = m_->changed.wait_for(g, kMeetBudget, [this] {
            return m_->arrived == m_->expected || m_->gave_up;
        }) && m_->arrived == m_->expected;
        if (all) ++m_->met;
        else m_->gave_up = true;
        m_->changed.notify_all();
    }

private:
    Meeting* m_;
};

TEST(ShowStop, ManyShowsStopSideBySide) {
    for (size_t count : {size_t(1), size_t(2), size_t(16), size_t(32)}) {
        SCOPED_TRACE(std::to_string(count) + " shows");
        Meeting meeting;
        meeting.expected = count;
        std::vector<std::unique_ptr<Show>> shows;
        std::vector<Show*> stopping;
        for (size_t i = 0; i < count; ++i) {
            shows.push_back(std::make_unique<Show>(std::make_unique<MeetingSaver>(&meeting), 0, 320, 240,
                                                   GLWindowOptions()));
            ASSERT_TRUE(shows.back()->start());
            stopping.push_back(shows.back().get());
        }
        stop_side_by_side(stopping);
        EXPECT_EQ(meeting.arrived, count) << "every show's module was stopped";
        EXPECT_EQ(meeting.met, count) << "a show was stopped only after another had ended";
        // A second stop does nothing.
        stop_side_by_side(stopping);
        EXPECT_EQ(meeting.arrived, count);
    }
}

}  // namespace
