// The kernel kit: counting semaphores with first-come first-served hand-off,
// suspended threads, sleeps and the clock.
#include "platform/kits/kernel.h"
#include "thread_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using thread_state::wait_for;

// Runs fn on a std::thread and tells whether it has returned yet.
class Background {
public:
    explicit Background(std::function<void()> fn)
        : thread_([this, fn] {
              tid_ = thread_state::current_tid();
              fn();
              done_ = true;
          }) {}
    ~Background() { thread_.join(); }
    bool done() const { return done_; }
    // Waits until fn sleeps in the kernel (fn's first wait: the thread does
    // nothing else before it) or has returned; false when neither came.
    bool waits_or_ends() const {
        return wait_for([this] { return done_ || (tid_ != 0 && thread_state::state_of(tid_) == 'S'); });
    }
    // Waits for fn to return; true if it did within the budget.
    bool finishes() const {
        return wait_for([this] { return bool(done_); });
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<pid_t> tid_{0};
    std::thread thread_;
};

TEST(Semaphore, CountsUnitsAndBlocksAtZero) {
    sem_id sem = create_sem(2, "two");
    ASSERT_GT(sem, 0);
    EXPECT_EQ(acquire_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem(sem), B_OK);
    Background third([sem] { EXPECT_EQ(acquire_sem(sem), B_OK); });
    ASSERT_TRUE(third.waits_or_ends());
    EXPECT_FALSE(third.done()) << "a third acquire of a count-2 semaphore returned";
    EXPECT_EQ(release_sem(sem), B_OK);
    EXPECT_TRUE(third.finishes());
    EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(Semaphore, IdsAreSmallDistinctPositiveIntegers) {
    sem_id a = create_sem(0, "a"), b = create_sem(0, "b");
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_LT(a, 1 << 20);
    delete_sem(a);
    delete_sem(b);
}

TEST(Semaphore, BadIdsAndCountsAreRefused) {
    EXPECT_LT(create_sem(-1, "negative"), 0);
    sem_id sem = create_sem(1, "gone");
    ASSERT_EQ(delete_sem(sem), B_OK);
    for (sem_id bad : {sem, sem_id(0), sem_id(-5), sem_id(999999)}) {
        EXPECT_EQ(acquire_sem(bad), B_BAD_SEM_ID) << bad;
        EXPECT_EQ(release_sem(bad), B_BAD_SEM_ID) << bad;
        EXPECT_EQ(delete_sem(bad), B_BAD_SEM_ID) << bad;
    }
}

// The unit released while a thread waits is that thread's: the releasing
// thread, acquiring again at once, has to queue behind it.
TEST(Semaphore, ReleaseHandsTheUnitToTheWaiterNotALaterCaller) {
    sem_id sem = create_sem(0, "handoff");
    std::mutex order_lock;
    std::vector<std::string> order;
    auto note = [&](const char* who) {
        std::lock_guard<std::mutex> hold(order_lock);
        order.push_back(who);
    };
    const pid_t releaser = thread_state::current_tid();
    std::atomic<bool> acquiring{false};
    Background waiter([&] {
        ASSERT_EQ(acquire_sem(sem), B_OK);
        note("waiter");
        // Holds the unit until the releaser has queued behind it.
        EXPECT_TRUE(wait_for([&] { return acquiring && thread_state::state_of(releaser) == 'S'; }));
        release_sem(sem);
    });
    ASSERT_TRUE(waiter.waits_or_ends());
    ASSERT_EQ(release_sem(sem), B_OK);
    acquiring = true;
    ASSERT_EQ(acquire_sem(sem), B_OK);
    note("releaser");
    ASSERT_TRUE(waiter.finishes());
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "waiter");
    EXPECT_EQ(order[1], "releaser");
    delete_sem(sem);
}

// Waits until thread `tid` (0 until the thread has stored it) sleeps in the
// kernel, as it does once queued in acquire_sem; false when the budget ran out.
bool blocks(const std::atomic<pid_t>& tid) {
    return wait_for([&] { return tid != 0 && thread_state::state_of(tid) == 'S'; });
}

TEST(Semaphore, WaitersAreServedInArrivalOrder) {
    constexpr int WAITERS = 5;
    sem_id sem = create_sem(0, "queue");
    std::mutex order_lock;
    std::vector<int> order;
    std::vector<std::unique_ptr<Background>> waiters;
    std::atomic<pid_t> tids[WAITERS] = {};
    auto served = [&] {
        std::lock_guard<std::mutex> hold(order_lock);
        return order.size();
    };
    for (int i = 0; i < WAITERS; ++i) {
        waiters.push_back(std::make_unique<Background>([&, i] {
            tids[i] = thread_state::current_tid();
            ASSERT_EQ(acquire_sem(sem), B_OK);
            std::lock_guard<std::mutex> hold(order_lock);
            order.push_back(i);
        }));
        // The next waiter arrives only after this one sleeps in the queue.
        ASSERT_TRUE(blocks(tids[i])) << "waiter " << i << " never blocked";
    }
    for (int i = 0; i < WAITERS; ++i) {
        release_sem(sem);
        // One unit serves one waiter; see it served before the next unit.
        wait_for([&] { return served() >= size_t(i + 1); });
        ASSERT_EQ(served(), size_t(i + 1));
    }
    for (auto& w : waiters) ASSERT_TRUE(w->finishes());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    delete_sem(sem);
}

TEST(Semaphore, DeletingWakesEveryWaiterWithAnError) {
    sem_id sem = create_sem(0, "doomed");
    std::atomic<int> errors{0};
    auto wait = [&] {
        if (acquire_sem(sem) == B_BAD_SEM_ID) ++errors;
    };
    Background a(wait), b(wait);
    ASSERT_TRUE(a.waits_or_ends());
    ASSERT_TRUE(b.waits_or_ends());
    EXPECT_FALSE(a.done());
    EXPECT_EQ(delete_sem(sem), B_OK);
    EXPECT_TRUE(a.finishes());
    EXPECT_TRUE(b.finishes());
    EXPECT_EQ(errors, 2);
}

// Thread bodies for the thread tests.
std::atomic<int> ran{0};
int32 count_and_return_7(void*) {
    ++ran;
    return 7;
}
int32 report_name(void* data) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    *static_cast<std::string*>(data) = name;
    return 0;
}

TEST(Thread, SpawnedThreadWaitsUntilResumed) {
    ran = 0;
    thread_id t = spawn_thread(count_and_return_7, "counter", B_NORMAL_PRIORITY, nullptr);
    ASSERT_GT(t, 0);
    // Sleeping, and still there: it waits to be resumed.
    EXPECT_TRUE(thread_state::wait_until_named_sleeps("counter"));
    EXPECT_EQ(ran, 0) << "the thread ran before resume_thread";
    EXPECT_EQ(resume_thread(t), B_OK);
    status_t result = 0;
    EXPECT_EQ(wait_for_thread(t, &result), B_OK);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(wait_for_thread(t, &result), B_BAD_THREAD_ID) << "a thread can be joined once";
}

TEST(Thread, WaitingForANeverResumedThreadStartsIt) {
    ran = 0;
    thread_id t = spawn_thread(count_and_return_7, "suspended", B_NORMAL_PRIORITY, nullptr);
    status_t result = 0;
    EXPECT_EQ(wait_for_thread(t, &result), B_OK);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(result, 7);
}

TEST(Thread, CarriesItsName) {
    std::string name;
    thread_id t = spawn_thread(report_name, "action_thread", B_NORMAL_PRIORITY, &name);
    resume_thread(t);
    wait_for_thread(t, nullptr);
    EXPECT_EQ(name, "action_thread");
}

TEST(Thread, KillIsRefusedAndTheThreadRunsOn) {
    ran = 0;
    thread_id t = spawn_thread(count_and_return_7, "unkillable", B_NORMAL_PRIORITY, nullptr);
    EXPECT_EQ(kill_thread(t), B_ERROR);
    resume_thread(t);
    EXPECT_EQ(wait_for_thread(t, nullptr), B_OK);
    EXPECT_EQ(ran, 1);
}

TEST(Thread, BadIdsAndBodiesAreRefused) {
    EXPECT_LT(spawn_thread(nullptr, "none", B_NORMAL_PRIORITY, nullptr), 0);
    for (thread_id bad : {thread_id(0), thread_id(-1), thread_id(999999)}) {
        EXPECT_EQ(resume_thread(bad), B_BAD_THREAD_ID);
        EXPECT_EQ(wait_for_thread(bad, nullptr), B_BAD_THREAD_ID);
        EXPECT_EQ(kill_thread(bad), B_BAD_THREAD_ID);
    }
}

TEST(Clock, SnoozeAdvancesTheMonotonicClock) {
    bigtime_t before = system_time();
    EXPECT_EQ(snooze(20000), B_OK);
    bigtime_t after = system_time();
    EXPECT_GE(after - before, 20000);
    bigtime_t last = system_time();
    for (int i = 0; i < 1000; ++i) {
        bigtime_t now = system_time();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
