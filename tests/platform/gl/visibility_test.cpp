// The view a render loop waits on: what ends a wait (a change of seen, a
// damage, the window's end, the deadline) and what does not.
#include "platform/kits/kernel.h"
#include "platform/gl/visibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

struct ChangeCase {
    const char* name;
    std::function<void(VisibilityState&)> change;
    Visibility after;  // seen, damage, stopped
};
const ChangeCase kChangeCases[] = {
    {"seen", [](VisibilityState& v) { v.SetSeen(true); }, {true, 0, false}},
    {"damaged", [](VisibilityState& v) { v.Damage(); }, {false, 1, false}},
    {"stopped", [](VisibilityState& v) { v.Stop(); }, {false, 0, true}},
};

TEST(VisibilityState, EachChangeEndsAWaitWithTheNewView) {
    for (const ChangeCase& c : kChangeCases) {
        SCOPED_TRACE(c.name);
        VisibilityState view;
        const Visibility start = view.Now();
        EXPECT_EQ(start, Visibility());
        Visibility woke;
        std::thread waiter([&] { woke = view.WaitForChange(start); });  // no deadline
        c.change(view);
        waiter.join();  // would hang if the change did not end the wait
        EXPECT_EQ(woke, c.after);
        EXPECT_EQ(view.Now(), c.after);
    }
}

TEST(VisibilityState, AWaitOnAnOlderViewReturnsAtOnce) {
    VisibilityState view;
    const Visibility old = view.Now();
    view.Damage();
    view.Damage();
    const Visibility now = view.WaitForChange(old);  // no deadline: must not block
    EXPECT_EQ(now.damage, 2u);
}

TEST(VisibilityState, SettingTheSameSeenAgainChangesNothing) {
    VisibilityState view;
    view.SetSeen(true);
    const Visibility seen = view.Now();
    view.SetSeen(true);
    EXPECT_EQ(view.Now(), seen);
    // Nothing changed: only the deadline ends this wait.
    const bigtime_t start = system_time();
    EXPECT_EQ(view.WaitForChange(seen, start + 50000), seen);
    EXPECT_GE(system_time() - start, 50000) << "not before the deadline";
}

TEST(VisibilityState, ADeadlineInThePastReturnsAtOnce) {
    VisibilityState view;
    const Visibility now = view.Now();
    EXPECT_EQ(view.WaitForChange(now, system_time() - 1000), now);
}

}  // namespace
