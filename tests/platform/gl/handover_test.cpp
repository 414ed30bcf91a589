// The context hand-over: one holder at a time, the order of binds and
// unbinds when the holder yields to a waiting thread, and the abortable
// wait of a window's event thread.
#include "platform/gl/context_handover.h"
#include "../support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A hand-over whose bind and unbind steps write "<thread> bind" or
// "<thread> unbind" to a log, the thread named by the test.
class Handover : public ::testing::Test {
protected:
    void log(const std::string& what) {
        std::lock_guard<std::mutex> g(mutex);
        entries.push_back(name() + " " + what);
    }
    static std::string& name() {
        thread_local std::string n = "main";
        return n;
    }
    std::vector<std::string> log_now() {
        std::lock_guard<std::mutex> g(mutex);
        return entries;
    }
    // Polls until `done` holds (every 1 ms, for up to a minute).
    static bool wait_for(const std::function<bool()>& done) {
        return wait_until(done, std::chrono::minutes(1), std::chrono::milliseconds(1));
    }
    std::mutex mutex;
    std::vector<std::string> entries;
    ContextHandover handover{[this] { log("bind"); }, [this] { log("unbind"); }};
};

TEST_F(Handover, MakeCurrentBindsOnceAndReleaseUnbinds) {
    EXPECT_FALSE(handover.HeldByCaller());
    EXPECT_TRUE(handover.MakeCurrent());
    EXPECT_TRUE(handover.MakeCurrent());  // held already: nothing
    EXPECT_TRUE(handover.HeldByCaller());
    handover.YieldCurrent();  // nobody waits: nothing
    EXPECT_TRUE(handover.HeldByCaller());
    handover.ReleaseCurrent();
    handover.ReleaseCurrent();  // not held any more: nothing
    EXPECT_FALSE(handover.HeldByCaller());
    EXPECT_EQ(log_now(), (std::vector<std::string>{"main bind", "main unbind"}));
}

TEST_F(Handover, ReleaseByAThreadThatDoesNotHoldItChangesNothing) {
    handover.MakeCurrent();
    std::thread other([&] {
        name() = "other";
        handover.ReleaseCurrent();
        handover.YieldCurrent();
    });
    other.join();
    EXPECT_TRUE(handover.HeldByCaller());
    EXPECT_EQ(log_now(), (std::vector<std::string>{"main bind"}));
    handover.ReleaseCurrent();
}

TEST_F(Handover, YieldLetsTheWaiterHaveItAndTakesItBackAfter) {
    handover.MakeCurrent();
    std::atomic<bool> had{false};
    std::thread waiter([&] {
        name() = "waiter";
        handover.MakeCurrent();
        had = true;
        log("draws");
        handover.ReleaseCurrent();
    });
    ASSERT_TRUE(wait_for([&] { return handover.Waiting() == 1; }));
    EXPECT_FALSE(had.load()) << "the waiter has to wait for the holder";
    handover.YieldCurrent();
    EXPECT_TRUE(had.load()) << "the yielder gets it back only after the waiter had it";
    EXPECT_TRUE(handover.HeldByCaller());
    waiter.join();
    EXPECT_EQ(log_now(), (std::vector<std::string>{"main bind", "main unbind", "waiter bind", "waiter draws",
                                                   "waiter unbind", "main bind"}));
    handover.ReleaseCurrent();
}

TEST_F(Handover, AbortEndsOnlyTheAbortableWait) {
    handover.MakeCurrent();
    std::atomic<int> abortable_result{-1}, plain_result{-1};
    std::thread abortable([&] {
        name() = "events";
        abortable_result = handover.MakeCurrent(true) ? 1 : 0;
    });
    std::thread plain([&] {
        name() = "render";
        plain_result = handover.MakeCurrent(false) ? 1 : 0;
        handover.ReleaseCurrent();
    });
    ASSERT_TRUE(wait_for([&] { return handover.Waiting() == 2; }));
    handover.Abort();
    abortable.join();
    EXPECT_EQ(abortable_result.load(), 0) << "gave up without the context";
    EXPECT_EQ(plain_result.load(), -1) << "a plain wait goes on";
    EXPECT_TRUE(handover.HeldByCaller());
    handover.ReleaseCurrent();
    plain.join();
    EXPECT_EQ(plain_result.load(), 1);
    for (const std::string& e : log_now()) EXPECT_EQ(e.find("events"), std::string::npos) << e;
    // Later abortable calls give up at once while another thread holds it,
    // and still take it when it is free.
    handover.MakeCurrent();
    std::thread late([&] { abortable_result = handover.MakeCurrent(true) ? 1 : 0; });
    late.join();
    EXPECT_EQ(abortable_result.load(), 0);
    handover.ReleaseCurrent();
    EXPECT_TRUE(handover.MakeCurrent(true));
    handover.ReleaseCurrent();
}

}  // namespace
