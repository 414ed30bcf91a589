// The application object's queue and the looper's lock.
#include <gtest/gtest.h>  // before X11's macros

#include "thread_state.h"
#include "platform/kits/looper.h"
#include "platform/kits/message.h"


#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records the messages it is given, in order.
class RecordingApp : public BApplication {
public:
    RecordingApp() : BApplication("application/x-vnd.quindle-test") {}
    void MessageReceived(BMessage* m) override {
        int32 v = -1;
        m->FindInt32("n", &v);
        seen.push_back({m->what, v});
    }
    bool QuitRequested() override {
        ++quit_asks;
        return grant;
    }
    std::vector<std::pair<uint32, int32>> seen;
    int quit_asks = 0;
    bool grant = true;
};

TEST(Application, IsBeAppForItsLifetime) {
    EXPECT_EQ(be_app, nullptr);
    {
        RecordingApp app;
        EXPECT_EQ(be_app, &app);
    }
    EXPECT_EQ(be_app, nullptr);
}

TEST(Application, DeliversEachThreadsMessagesInOrderAndQuitEndsRun) {
    RecordingApp app;
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                BMessage m(uint32(100 + t));
                m.AddInt32("n", i);
                be_app->PostMessage(&m);
            }
        });
    for (auto& p : posters) p.join();
    be_app->PostMessage(B_QUIT_REQUESTED);
    app.Run();  // returns only because of the quit request
    EXPECT_TRUE(app.IsQuitting());
    ASSERT_EQ(app.seen.size(), size_t(kThreads * kEach));
    std::vector<int32> next(kThreads, 0);
    for (auto& [what, n] : app.seen) {
        const int t = int(what) - 100;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(n, next[size_t(t)]++);
    }
    EXPECT_FALSE(app.RunFor(0));
}

TEST(Application, RefusedQuitKeepsRunning) {
    RecordingApp app;
    app.grant = false;
    app.PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(app.RunFor(0));
    EXPECT_EQ(app.quit_asks, 1);
    EXPECT_FALSE(app.IsQuitting());
    app.grant = true;
    app.PostMessage(B_QUIT_REQUESTED);
    EXPECT_FALSE(app.RunFor(0));
    EXPECT_TRUE(app.IsQuitting());
}

TEST(Application, RunForWakesForAPostFromAnotherThread) {
    RecordingApp app;
    const pid_t runner = thread_state::current_tid();
    std::thread later([runner] {
        // Once RunFor sleeps waiting for messages.
        thread_state::wait_until_sleeping(runner);
        be_app->PostMessage(uint32(7));
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(app.RunFor(5000000));
    const auto waited = std::chrono::steady_clock::now() - t0;
    later.join();
    ASSERT_EQ(app.seen.size(), 1u);
    EXPECT_EQ(app.seen[0].first, 7u);
    EXPECT_LT(waited, std::chrono::seconds(4));
}

TEST(Looper, LockIsRecursiveAndExcludesOtherThreads) {
    BLooper* looper = new BLooper("l");
    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->IsLocked());
    std::atomic<bool> got{false};
    std::atomic<pid_t> other_tid{0};
    std::thread other([&] {
        EXPECT_FALSE(looper->IsLocked());
        other_tid = thread_state::current_tid();
        looper->Lock();
        got = true;
        looper->Unlock();
    });
    looper->Unlock();
    // The other thread is asleep in Lock.
    EXPECT_TRUE(thread_state::wait_for([&] { return other_tid.load() != 0; }));
    EXPECT_TRUE(thread_state::wait_until_sleeping(other_tid.load()));
    EXPECT_FALSE(got.load()) << "one Unlock of two must keep the lock";
    looper->Unlock();
    other.join();
    EXPECT_TRUE(got.load());
    EXPECT_FALSE(looper->IsLocked());
    looper->Lock();
    looper->Quit();  // deletes it, lock held
}

}  // namespace
