// Ending the window: at once (within a frame) whatever the render thread is doing,
// with the action thread gone too.
#include <gtest/gtest.h>  // before X11's macros

#include "window_fixture.h"
#include "xvfb.h"

#include <cstdlib>


namespace {

// A private X server: no other test's window covers or exposes ours (an
// exposure in the pause draws a frame).
class Lifetime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        setenv("DISPLAY", server.name().c_str(), 1);
    }
    // Quits the window as the module does and returns how long it took.
    double quit(ProbeWindow* w) {
        return time_ms([w] {
            w->Lock();
            w->Quit();
        });
    }
    PrivateXServer server{640, 480};
    BApplication app{"application/x-vnd.quindle-test"};
};

TEST_F(Lifetime, QuitDuringThePauseEndsAtOnce) {
    ShowState pause_first{1};  // the first step is the pause, made a minute long
    ShowSeams seams;
    seams.pause_us = 60000000;
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 319, 239), &pause_first, std::move(seams));
    ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= 1; }, 60000));
    // In the pause no frame is drawn: while a second show beside it draws
    // ten frames, the first draws none.
    const uint64 swaps = w->SwapCount();
    ProbeWindow* other = new ProbeWindow(BRect(400, 0, 499, 99));
    ASSERT_TRUE(wait_until([&] { return other->SwapCount() >= 10; }, 60000));
    EXPECT_EQ(w->SwapCount(), swaps) << "the render thread should be pausing";
    quit(other);
    // Quitting ends the minute's pause at once.
    EXPECT_LT(quit(w), kQuitBoundMs);
    EXPECT_EQ(thread_names().count("GLCube_render_t"), 0u);
}

TEST_F(Lifetime, QuitDuringATurnEndsAtOnceWithTheActionThread) {
    ShowState random_turn{7};  // one random turn ...
    ShowSeams seams;
    seams.random = [] { return 4; };  // ... the front layer clockwise
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 319, 239), &random_turn, std::move(seams));
    w->speed = 0.05f;  // a quarter turn takes 10 s
    ASSERT_TRUE(wait_until([&] { return w->Cube()->GetCurrentAction() == 16; }, 60000));
    const uint64 swaps = w->SwapCount();
    ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= swaps + 5; }, 60000)) << "frames go on during the turn";
    EXPECT_EQ(thread_names().count("action_thread"), 1u);
    EXPECT_LT(quit(w), kQuitBoundMs);
    const auto names = thread_names();
    EXPECT_EQ(names.count("action_thread"), 0u);
    EXPECT_EQ(names.count("GLCube_render_t"), 0u);
}

TEST_F(Lifetime, QuitDuringAScrambleEndsAtOnce) {
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 319, 239));  // a new show: the scramble first
    w->speed = 1.5f;
    ASSERT_TRUE(wait_until([&] { return w->SwapCount() >= 20; }, 60000));
    EXPECT_NE(w->Cube()->GetCurrentAction(), 0);
    EXPECT_LT(quit(w), kQuitBoundMs);
    EXPECT_EQ(thread_names().count("action_thread"), 0u);
}

}  // namespace
