// The application object's queue and the looper's lock.
#include <gtest/gtest.h>  // before X11's macros

#include "thread_state.h"
#include "platform/kits/looper.h"
#include "platform/kits/message.h"


#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// Records the messages it is given, in order.
class RecordingApp : public BApplication {
public:
    RecordingApp() : BApplication("application/x-vnd.quindle-test") {}
    // v starts at -1 so that a message without an "n" field is still recorded: a bare
    // PostMessage(uint32(7)) is logged as {7, -1}.
    void MessageReceived(BMessage* m) override {
        int32 v = -1;
        m->FindInt32("n", &v);
        seen.push_back({m->what, v});
    }
    // Counts each time the loop asks and answers with grant. A false answer has to keep the loop
    // running, which the refused-quit test relies on.
    bool QuitRequested() override {
        ++quit_asks;
        return grant;
    }
    // Pairs of what and n. No lock guards it, so read it only after Run or RunFor has returned.
    std::vector<std::pair<uint32, int32>> seen;
    int quit_asks = 0;
    bool grant = true;
};

TEST(Application, IsBeAppForItsLifetime) {
    // Holds only if no earlier test left an application behind, so each test keeps its app as a
    // local.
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
                // The thread's number travels in what (thread 2 posts 102) and its own running
                // count in n. Together they let the receiver check order for each thread.
                BMessage m(uint32(100 + t));
                m.AddInt32("n", i);
                // m dies at the end of each round, before Run starts, so its contents have to
                // outlive it in the queue.
                be_app->PostMessage(&m);
            }
        });
    // Joining first puts the quit request behind all 800 messages. Posted earlier, it could end
    // Run with some of them undelivered.
    for (auto& p : posters) p.join();
    be_app->PostMessage(B_QUIT_REQUESTED);
    app.Run();  // returns only because of the quit request
    EXPECT_TRUE(app.IsQuitting());
    ASSERT_EQ(app.seen.size(), size_t(kThreads * kEach));
    // next[t] is the n expected next from thread t. Threads may interleave freely: 101/0, 100/0,
    // 101/1 passes, but 100/1 before 100/0 fails.
    std::vector<int32> next(kThreads, 0);
    for (auto& [what, n] : app.seen) {
        const int t = int(what) - 100;
        // These two must be ASSERTs, because t indexes next just below.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(n, next[size_t(t)]++);
    }
    // Once the quit was granted, a further call reports the end again instead of starting over.
    EXPECT_FALSE(app.RunFor(0));
}

TEST(Application, RefusedQuitKeepsRunning) {
    RecordingApp app;
    app.grant = false;
    app.PostMessage(B_QUIT_REQUESTED);
    // A limit of 0 handles what is already queued without sleeping. True means the application has
    // not quit.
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
    // Taken here and not in the lambda, where current_tid would name the posting thread.
    const pid_t runner = thread_state::current_tid();
    std::thread later([runner] {
        // Once RunFor sleeps waiting for messages.
        thread_state::wait_until_sleeping(runner);
        be_app->PostMessage(uint32(7));
    });
    const auto t0 = std::chrono::steady_clock::now();
    // The limit is 5 seconds in microseconds. The check below for less than 4 seconds shows that
    // the post ended the wait, not the limit.
    EXPECT_TRUE(app.RunFor(5000000));
    const auto waited = std::chrono::steady_clock::now() - t0;
    later.join();
    ASSERT_EQ(app.seen.size(), 1u);
    EXPECT_EQ(app.seen[0].first, 7u);
    EXPECT_LT(waited, std::chrono::seconds(4));
}

// A pipe whose read end RunFor may wait on.
struct TestPipe {
    // -1 marks an end that is not open, and the destructor skips it.
    int fds[2] = {-1, -1};
    TestPipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~TestPipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    // Nobody reads the byte back, so the read end stays readable for the rest of the case.
    void put() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
};

// What RunFor says about the file descriptors it waited on: readable ones
// (written before the wait or while it sleeps), a message with none
// readable, a time limit, and a hung-up one.
TEST(Application, RunForWakesForItsFileDescriptors) {
    enum class Event { WrittenBefore, WrittenWhileAsleep, MessageWhileAsleep, TimeLimit, WriterClosed };
    struct Case {
        const char* name;
        Event event;
        bigtime_t timeout;
        bool ready;
        size_t messages;
    };
    // ready and messages are what RunFor must report and deliver. Rows with B_INFINITE_TIMEOUT
    // have no limit to fall back on, so a missed wake-up shows as a hang, not as a failed check.
    const Case cases[] = {
        {"written before the wait", Event::WrittenBefore, B_INFINITE_TIMEOUT, true, 0},
        {"written while it sleeps", Event::WrittenWhileAsleep, B_INFINITE_TIMEOUT, true, 0},
        {"a message while it sleeps", Event::MessageWhileAsleep, B_INFINITE_TIMEOUT, false, 1},
        {"nothing before the time limit", Event::TimeLimit, 20000, false, 0},
        {"the writer closed its end", Event::WriterClosed, B_INFINITE_TIMEOUT, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingApp app;
        // idle is never written and comes first in the list, so a wait that looked only at the
        // first descriptor would miss watched.
        TestPipe idle, watched;
        const pid_t runner = thread_state::current_tid();
        std::thread other([&] {
            if (c.event != Event::WrittenWhileAsleep && c.event != Event::MessageWhileAsleep) return;
            thread_state::wait_until_sleeping(runner);
            if (c.event == Event::WrittenWhileAsleep) watched.put();
            else be_app->PostMessage(uint32(9));
        });
        if (c.event == Event::WrittenBefore) watched.put();
        if (c.event == Event::WriterClosed) {
            close(watched.fds[1]);
            // Keeps the destructor from closing the same number again, when it might already
            // belong to another open file.
            watched.fds[1] = -1;
        }
        // Starts as the opposite of the expected answer, so RunFor has to write it in both
        // directions: the time limit row starts true and must end false.
        bool ready = !c.ready;
        EXPECT_TRUE(app.RunFor(c.timeout, {idle.fds[0], watched.fds[0]}, &ready));
        other.join();
        EXPECT_EQ(ready, c.ready);
        EXPECT_EQ(app.seen.size(), c.messages);
    }
}

// A quit posted while the loop sleeps with no time limit ends the wait.
TEST(Application, QuitFromAnotherThreadEndsAWaitWithNoLimit) {
    RecordingApp app;
    TestPipe idle;
    const pid_t runner = thread_state::current_tid();
    std::thread later([runner] {
        thread_state::wait_until_sleeping(runner);
        be_app->PostMessage(B_QUIT_REQUESTED);
    });
    bool ready = true;
    EXPECT_FALSE(app.RunFor(B_INFINITE_TIMEOUT, {idle.fds[0]}, &ready));
    later.join();
    EXPECT_FALSE(ready);
    EXPECT_TRUE(app.IsQuitting());
}

TEST(Looper, LockIsRecursiveAndExcludesOtherThreads) {
    // On the heap because Quit at the end deletes it.
    BLooper* looper = new BLooper("l");
    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->IsLocked());
    std::atomic<bool> got{false};
    std::atomic<pid_t> other_tid{0};
    std::thread other([&] {
        // IsLocked answers for the calling thread: the main thread holds the lock here, yet this
        // one must see false.
        EXPECT_FALSE(looper->IsLocked());
        // Stored only just before Lock, so that the sleep the main thread then looks for is the
        // one inside Lock.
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
