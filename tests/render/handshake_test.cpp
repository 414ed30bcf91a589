// The animation handshake without a display: a test render loop on its own
// thread calls Update and Draw, and a recording drawing step notes, frame by
// frame, the facelets and angles that the real drawing would have shown.
#include "frame_check.h"
#include "probe_cube.h"
#include "thread_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int FRAME_MS = 40;                 // scaled time per frame: 7.2 degrees
constexpr auto ACTION_TIMEOUT = std::chrono::seconds(120);
// The cube's action thread, as the kernel names it.
constexpr const char* ACTION_THREAD = "action_thread";

// A render loop on its own thread: Update(FRAME_MS), Draw, a short sleep;
// the drawing step records the frame.
class RenderLoop {
public:
    explicit RenderLoop(ProbeCube& cube) : cube_(cube) {
        cube_.SetDrawStep([this](GLCube&) { record(); });
        thread_ = std::thread([this] {
            while (!stop_) {
                cube_.Update(FRAME_MS);
                cube_.Draw();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~RenderLoop() { stop(); }
    // Ends the loop after the frame it is drawing.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The frames drawn so far; call after stop().
    const std::vector<Frame>& frames() const { return frames_; }
    size_t frame_count() const { return count_; }

private:
    void record() {
        Frame f;
        f.facelets = cube_.state();
        f.animating = cube_.is_animating();
        f.angles = cube_.angles();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        f.stable = cube_.state() == f.facelets;
        frames_.push_back(f);
        ++count_;
    }

    ProbeCube& cube_;
    std::atomic<bool> stop_{false};
    std::vector<Frame> frames_;
    std::atomic<size_t> count_{0};
    std::thread thread_;
};

// Starts `code` and waits until the cube is idle and its last result has
// been drawn.  False on timeout.
bool run_action(ProbeCube& cube, RenderLoop& loop, int code) {
    cube.StartAction(code);
    auto end = Clock::now() + ACTION_TIMEOUT;
    while (cube.GetCurrentAction() != 0 || cube.is_frame_pending()) {
        if (Clock::now() > end) return false;
        snooze(1000);
    }
    size_t seen = loop.frame_count();
    while (loop.frame_count() < seen + 2) {
        if (Clock::now() > end) return false;
        snooze(1000);
    }
    return true;
}

class Handshake : public ::testing::Test {
protected:
    void SetUp() override { srand(12345); }
    // Runs actions one after another under one render loop and checks every
    // frame against the moves they announced.
    void run_and_check(std::initializer_list<int> actions) {
        Facelets start = cube.state();
        size_t before = cube.announced().size();
        {
            RenderLoop loop(cube);
            for (int code : actions) ASSERT_TRUE(run_action(cube, loop, code)) << "action " << code << " timed out";
            loop.stop();
            frames = loop.frames();
        }
        ASSERT_FALSE(frames.empty());
        std::vector<int> codes = cube.announced();
        codes.erase(codes.begin(), codes.begin() + before);
        EXPECT_EQ(check_frames(frames, codes, start), "");
        EXPECT_EQ(frames.back().facelets, cube.state());
        EXPECT_EQ(cube.GetCurrentAction(), 0);
    }
    ProbeCube cube;
    std::vector<Frame> frames;
};

TEST_F(Handshake, EveryMoveIsDrawnTurningBeforeItsFaceletsChange) {
    for (int code = ACTION_TOP_LEFT; code <= ACTION_COUNTERCLOCKWISE; ++code) {
        SCOPED_TRACE("move " + std::to_string(code));
        run_and_check({code});
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(cube.announced().size(), 20u);
}

TEST_F(Handshake, WholeScrambleAndSolveEndIdleAndSolved) {
    run_and_check({ACTION_SCRAMBLE});
    EXPECT_FALSE(cube.IsSolved());
    size_t layer_turns = 0;
    for (int code : cube.announced()) layer_turns += code <= ACTION_FRONT_COUNTERCLOCKWISE;
    EXPECT_EQ(layer_turns, 20u) << "a scramble makes twenty layer turns";
    size_t scrambled = cube.announced().size();
    run_and_check({ACTION_SOLVE});
    EXPECT_TRUE(cube.IsSolved());
    EXPECT_GT(cube.announced().size(), scrambled) << "the solve made no move";
    std::printf("solve: %zu moves shown, %zu frames\n", cube.announced().size() - scrambled, frames.size());
}

TEST_F(Handshake, PatternsKeepTheHandshakeAcrossCompositeRotations) {
    run_and_check({ACTION_PATTERN1, ACTION_PATTERN2, ACTION_PATTERN3});
    EXPECT_EQ(cube.announced().size(), 17u + 15u + 35u);
}

// A reset reports its completion without an announcement; the semaphore
// must still hold exactly one unit afterwards.
TEST_F(Handshake, ResetShowsItsResultAndKeepsTheSemaphoreAtOne) {
    cube.silent_move(ACTION_TOP_LEFT);
    Facelets turned = cube.state();
    {
        RenderLoop loop(cube);
        ASSERT_TRUE(run_action(cube, loop, ACTION_RESET));
        loop.stop();
        frames = loop.frames();
    }
    EXPECT_TRUE(cube.IsSolved());
    EXPECT_EQ(cube.status_calls(), std::vector<int>{0});
    Facelets reset = cube.state();
    for (const Frame& f : frames) {
        EXPECT_TRUE(f.stable);
        EXPECT_TRUE(f.facelets == turned || f.facelets == reset);
        EXPECT_EQ(f.angles, Angles{});
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().facelets, reset);

    ASSERT_EQ(acquire_sem(cube.semaphore()), B_OK);
    std::atomic<bool> second{false};
    std::atomic<pid_t> other_tid{0};
    std::thread other([&] {
        other_tid = thread_state::current_tid();
        acquire_sem(cube.semaphore());
        second = true;
    });
    // The other thread either queues for a second unit or gets one.
    EXPECT_TRUE(thread_state::wait_for(
        [&] { return second || (other_tid != 0 && thread_state::state_of(other_tid) == 'S'); }));
    EXPECT_FALSE(second) << "draw_sem held two units after a reset";
    release_sem(cube.semaphore());
    other.join();
    EXPECT_TRUE(second);
    release_sem(cube.semaphore());
}

TEST_F(Handshake, StartActionWhileBusyIsIgnored) {
    RenderLoop loop(cube);
    cube.StartAction(ACTION_PATTERN1);
    cube.StartAction(ACTION_SCRAMBLE);
    EXPECT_EQ(cube.GetCurrentAction(), ACTION_PATTERN1);
    // Once the pattern's first move is announced its thread surely runs.
    ASSERT_TRUE(thread_state::wait_for([&] { return !cube.announced().empty(); }));
    cube.StartAction(ACTION_SOLVE);
    EXPECT_EQ(cube.GetCurrentAction(), ACTION_PATTERN1);
    auto end = Clock::now() + ACTION_TIMEOUT;
    while (cube.GetCurrentAction() != 0 && Clock::now() < end) snooze(1000);
    EXPECT_EQ(cube.GetCurrentAction(), 0);
    loop.stop();
    EXPECT_EQ(cube.announced().size(), 17u) << "only pattern 1 ran";
}

// ---------------------------------------------------------------------------
// Destruction while the action thread waits

constexpr auto DESTROY_BOUND = std::chrono::milliseconds(100);

// Destroys the cube, checks that it took well under DESTROY_BOUND and printed
// nothing, and reports the time taken.
void destroy_quietly(std::unique_ptr<ProbeCube>& cube, const char* where) {
    testing::internal::CaptureStdout();
    auto begin = Clock::now();
    cube.reset();
    auto took = Clock::now() - begin;
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "") << where;
    EXPECT_LT(took, DESTROY_BOUND) << where;
    std::printf("destroyed while %s in %.2f ms\n", where,
                std::chrono::duration<double, std::milli>(took).count());
}

// Draws frames with the recording-free step until `done` says stop.
template <typename Done>
void draw_until(ProbeCube& cube, int ms, Done done) {
    auto end = Clock::now() + ACTION_TIMEOUT;
    while (!done() && Clock::now() < end) {
        cube.Update(ms);
        cube.Draw();
        snooze(500);
    }
}

class Destruction : public ::testing::Test {
protected:
    void SetUp() override { cube->SetDrawStep([](GLCube&) {}); }
    std::unique_ptr<ProbeCube> cube = std::make_unique<ProbeCube>();
};

TEST_F(Destruction, WhileAnnouncedAndNoFrameDrawn) {
    cube->StartAction(ACTION_PATTERN3);
    // The first move announces itself, then waits for a frame to take it.
    ASSERT_TRUE(thread_state::wait_for([&] { return cube->is_animating(); }));
    ASSERT_TRUE(thread_state::wait_until_named_sleeps(ACTION_THREAD));
    ASSERT_TRUE(cube->is_animating());
    destroy_quietly(cube, "announced, before any frame");
}

TEST_F(Destruction, WhileTheRenderThreadKeepsTheSemaphoreMidTurn) {
    cube->StartAction(ACTION_PATTERN3);
    int frames = 0;
    draw_until(*cube, 10, [&] { return cube->is_sem_held() && ++frames > 3; });
    ASSERT_TRUE(cube->is_sem_held());
    ASSERT_TRUE(cube->is_animating());
    destroy_quietly(cube, "turning, the semaphore kept by the render thread");
}

TEST_F(Destruction, WhileWaitingForTheResultFrame) {
    cube->StartAction(ACTION_PATTERN3);
    // Draw until the first move has been applied and waits for the frame
    // that shows it, then stop drawing: that frame never comes.  (The action
    // thread wakes at once on the hand-over, so the picture at 90 degrees
    // is gone before a test could see it.)
    draw_until(*cube, 100, [&] { return cube->is_frame_pending(); });
    ASSERT_TRUE(thread_state::wait_until_named_sleeps(ACTION_THREAD));
    ASSERT_TRUE(cube->is_frame_pending());
    destroy_quietly(cube, "waiting for the result frame");
}

TEST_F(Destruction, WhileAResetWaitsForTheSemaphore) {
    ASSERT_EQ(acquire_sem(cube->semaphore()), B_OK);  // as a frame being drawn
    cube->StartAction(ACTION_RESET);
    // Resumed before StartAction returned, so the sleep is the queue of
    // acquire_sem.
    ASSERT_TRUE(thread_state::wait_until_named_sleeps(ACTION_THREAD));
    ASSERT_EQ(cube->GetCurrentAction(), ACTION_RESET);
    destroy_quietly(cube, "a reset waits for the semaphore");
}

TEST_F(Destruction, AfterTheActionEndedJoinsItsThread) {
    cube->StartAction(ACTION_PATTERN4);
    auto end = Clock::now() + ACTION_TIMEOUT;
    while (cube->GetCurrentAction() != 0 && Clock::now() < end) snooze(1000);
    ASSERT_EQ(cube->GetCurrentAction(), 0);
    destroy_quietly(cube, "idle after an action");
}

// ---------------------------------------------------------------------------
// Update, status and do_action on their own

struct UpdateCase {
    const char* name;
    bool animating;
    int index;      // the angle set before Update
    float before;
    int ms;
    float after;
    bool turn_done;
    float step;
};
const UpdateCase update_cases[] = {
    {"not animating: angles stay",      false, ROW0,         5.0f,     100,   5.0f,     false, 18.0f},
    {"start angle grows by the step",   true,  ROW0,        -0.00001f, 100, -18.00001f, false, 18.0f},
    {"85 plus 18 clamps at 90",         true,  COLUMN0 + 2,  85.0f,    100,  90.0f,     true,  18.0f},
    {"-89.9 minus 0.18 clamps at -90",  true,  SECTION0,   -89.9f,      1,  -90.0f,     true,  0.18f},
    {"no time: 89.9 stays",             true,  ROW0 + 1,    89.9f,      0,   89.9f,     false, 0.0f},
    {"negative time counts as none",    true,  ROW0 + 1,    45.0f,   -100,   45.0f,     false, 0.0f},
};

class UpdateTable : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateTable, GrowsAndClampsTheTurningAngles) {
    const UpdateCase& c = GetParam();
    ProbeCube cube;
    cube.set_angle(c.index, c.before);
    cube.set_animating(c.animating);
    cube.Update(c.ms);
    EXPECT_FLOAT_EQ(cube.step(), c.step);
    Angles a = cube.angles();
    for (int k = 0; k < 9; ++k) {
        if (k == c.index) {
            EXPECT_FLOAT_EQ(a[k], c.after);
        } else {
            EXPECT_EQ(a[k], 0.0f) << "angle " << k;
        }
    }
    if (c.after == 90 || c.after == -90) {
        EXPECT_EQ(a[c.index], c.after) << "not clamped exactly";
    }
    EXPECT_EQ(cube.is_turn_done(), c.turn_done);
}
INSTANTIATE_TEST_SUITE_P(Cases, UpdateTable, ::testing::ValuesIn(update_cases),
                         [](const auto& item) {
                             std::string n;
                             for (const char* p = item.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(Status, CodesThatAreNotMovesPrintAndTouchNothing) {
    for (int code : {1, 2, 3, 24, 27, -3}) {
        ProbeCube cube;
        testing::internal::CaptureStdout();
        cube.status(code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown movement type (" + std::to_string(code) + ") !\n");
        EXPECT_EQ(cube.angles(), Angles{});
        EXPECT_FALSE(cube.is_animating());
        EXPECT_FALSE(cube.is_frame_pending());
        // The semaphore still has its one unit: a frame can be drawn.
        cube.SetDrawStep([](GLCube&) {});
        testing::internal::CaptureStdout();
        cube.Draw();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(cube.is_sem_held());
    }
}

TEST(Status, DrawKeepsTheSemaphoreDuringATurnAndDoesNotTakeItTwice) {
    ProbeCube cube;
    cube.SetDrawStep([](GLCube&) {});
    cube.turn_slices(ACTION_TOP_LEFT, 10);
    cube.Draw();
    EXPECT_TRUE(cube.is_sem_held());
    cube.Draw();  // would block for ever if it acquired again
    EXPECT_TRUE(cube.is_sem_held());
}

TEST(DoAction, NoActionPrintsAndCodesAbove27RunNothing) {
    struct Case {
        int code;
        const char* printed;
    } cases[] = {{0, "GLCube::do_action called with no action!\n"}, {28, ""}, {1000, ""}};
    for (const Case& c : cases) {
        auto cube = std::make_unique<ProbeCube>();
        testing::internal::CaptureStdout();
        cube->StartAction(c.code);
        auto end = Clock::now() + ACTION_TIMEOUT;
        while (cube->GetCurrentAction() != 0 && Clock::now() < end) snooze(1000);
        cube.reset();  // joins the action thread before the output is read
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.code;
    }
}

// With the semaphore table full, construction and Draw report the failure
// with the error as the semaphore's number.
TEST(Failure, NoSemaphorePrintsTheFixedMessages) {
    std::vector<sem_id> taken;
    for (sem_id s; (s = create_sem(1, "filler")) > 0;) taken.push_back(s);
    sem_id failure = create_sem(1, "one more");
    ASSERT_LT(failure, 0);
    testing::internal::CaptureStdout();
    {
        ProbeCube cube;
        cube.SetDrawStep([](GLCube&) { ADD_FAILURE() << "drew without the semaphore"; });
        cube.Draw();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Uh oh, couldn't allocate the semaphore!\nError acquiring semaphore (" + std::to_string(failure) + ")\n");
    for (sem_id s : taken) delete_sem(s);
}

}  // namespace
