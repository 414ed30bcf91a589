// The show's tempo at any frame rate: a cube driven by the render loop's
// frame steps (the window's scaled milliseconds, Update, Draw) on a clock
// of the test's own at 10, 30 and 60 frames a second, its action thread
// waited for after every frame, so that every run is the same.  A pattern
// of n moves takes n quarter turns of 0.5 / speed seconds within one frame,
// each move's result still drawn unturned for a frame; the time carried
// from move to move stays within its action, and no frame turns a move by
// more than half again its own time.
#include "frame_check.h"
#include "probe_cube.h"
#include "smooth_tempo.h"
#include "thread_state.h"
#include "window/glcubewindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Pattern 1 and its moves (whole-cube rotations included).
constexpr int PATTERN = ACTION_PATTERN1;
constexpr int PATTERN_MOVES = 17;
// A quarter turn lasts 0.5 s of scaled time.
constexpr double QUARTER_TURN_US = 500000;
// The show's pause between actions.
constexpr bigtime_t PAUSE_US = 2000000;

// The speed factor for a Rots setting.
float speed_of(int rots) {
    return float(rots) / 10 + 0.5f;
}

// How far a frame shows its move turned; 0 when it shows none turning.
float turned_by(const Frame& f) {
    float largest = 0;
    if (f.animating)
        for (float a : f.angles) largest = std::max(largest, std::fabs(a));
    return largest;
}

// Where a cube's action thread is held, as a late one would be (a busy
// machine, a solver's search): before each move after the first announces
// itself, or after each move's completion, before the action goes on.
enum Hold { NOWHERE, ANNOUNCEMENTS, COMPLETIONS };

// A cube whose action thread waits at `hold` until the test lets it go.
class HeldCube : public ProbeCube {
public:
    explicit HeldCube(Hold hold) : hold_(hold) {}
    ~HeldCube() override {
        release_all();
        stop_action();
    }
    void status(int code) override {
        if (code != 0 && hold_ == ANNOUNCEMENTS) wait_here();
        ProbeCube::status(code);
        if (code == 0 && hold_ == COMPLETIONS) wait_here();
    }
    // The action thread waits at the hold.
    bool waiting() {
        std::lock_guard<std::mutex> hold(lock_);
        return arrived_ > released_;
    }
    // Lets the waiting action thread go on.
    void release() {
        std::lock_guard<std::mutex> hold(lock_);
        ++released_;
        changed_.notify_all();
    }

private:
    void wait_here() {
        std::unique_lock<std::mutex> hold(lock_);
        const int n = ++arrived_;
        changed_.wait(hold, [&] { return released_ >= n || hold_ == NOWHERE; });
    }
    void release_all() {
        std::lock_guard<std::mutex> hold(lock_);
        hold_ = NOWHERE;
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    Hold hold_;
    int arrived_ = 0, released_ = 0;
};

// The render loop on the test's clock: each frame the window's time step,
// Update and Draw; then a wait until the action thread has done what the
// frame let it do.
class PacedLoop {
public:
    PacedLoop(HeldCube& cube, bigtime_t frame_us, float speed) : cube_(cube), frame_us_(frame_us), speed_(speed) {
        cube_.SetDrawStep([this](GLCube&) { record(); });
    }

    // One frame `us` after the last one (a frame period unless given).
    void frame(bigtime_t us = 0) {
        now_ += us ? us : frame_us_;
        const int32 ms = GLCubeWindow::scaled_milliseconds(us ? us : frame_us_, speed_, &carry_us_);
        largest_ms_ = std::max(largest_ms_, ms);
        own_step_ = float(ms * 180.0 / 1000.0);
        cube_.Update(ms);
        cube_.Draw();
        settle();
    }

    // What a run of one action showed: the frames from `first` on; the
    // time of the last frame before its first turn and of the first frame
    // that shows its last move at 90 degrees.
    struct Run {
        size_t first;
        bigtime_t start = 0, end = 0;
        int turned_frames = 0;
    };
    // Starts `code` as the show's sequencer does after a frame, and draws
    // frames until the frame that shows the action's last result has been
    // drawn.  An action thread held (see HeldCube) is let go `held_frames`
    // frames after a move's result frame.
    Run run(int code, int held_frames = 0) {
        Run r;
        r.first = frames_.size();
        r.start = now_;
        cube_.StartAction(code);
        // The first move is let go at once.
        wait([&] { return cube_.is_animating() || cube_.waiting() || cube_.GetCurrentAction() == 0; });
        if (cube_.waiting()) go_on();
        while (!stuck_) {
            const bool result_frame = cube_.is_frame_pending();
            frame();
            if (result_frame && cube_.waiting()) {
                for (int k = 0; k < held_frames; ++k) frame();
                go_on();
            }
            if (cube_.GetCurrentAction() == 0 && !cube_.is_frame_pending()) break;
        }
        for (size_t i = r.first; i < frames_.size(); ++i) {
            const float turned = turned_by(frames_[i]);
            if (turned == 0) continue;
            ++r.turned_frames;
            if (turned == 90) r.end = times_[i];
        }
        return r;
    }

    const std::vector<Frame>& frames() const { return frames_; }
    // The angle each drawn frame's own time turns the slices by.
    const std::vector<float>& own_steps() const { return own_steps_; }
    // The largest angle a frame's own time turned the slices by.
    float largest_step() const { return float(largest_ms_ * 180.0 / 1000.0); }

private:
    // Waits for `done`; a failure (and the run ends) when it never holds.
    template <typename Done>
    void wait(Done done) {
        if (stuck_) return;
        stuck_ = !thread_state::wait_for(done);
        if (stuck_) ADD_FAILURE() << "the action thread did not move on";
    }
    // Waits until the action thread has reacted to the frame just drawn:
    // a turn goes on, a move's result waits to be drawn, the next move
    // announced itself or is held, or the action is over.
    void settle() {
        wait([&] {
            return cube_.is_animating() || cube_.is_frame_pending() || cube_.waiting() ||
                   cube_.GetCurrentAction() == 0;
        });
    }
    // Lets the held action thread go on, and waits until the next move has
    // announced itself, is held again or the action is over.
    void go_on() {
        cube_.release();
        wait([&] { return cube_.is_animating() || cube_.waiting() || cube_.GetCurrentAction() == 0; });
    }
    void record() {
        Frame f;
        f.facelets = cube_.state();
        f.animating = cube_.is_animating();
        f.angles = cube_.angles();
        f.stable = cube_.state() == f.facelets;
        frames_.push_back(f);
        times_.push_back(now_);
        own_steps_.push_back(own_step_);
    }

    HeldCube& cube_;
    const bigtime_t frame_us_;
    const float speed_;
    bigtime_t now_ = 0;
    double carry_us_ = 0;
    int32 largest_ms_ = 0;
    float own_step_ = 0;
    bool stuck_ = false;
    std::vector<Frame> frames_;
    std::vector<bigtime_t> times_;
    std::vector<float> own_steps_;
};

// The movement codes announced from the `from`-th on.
std::vector<int> announced_since(ProbeCube& cube, size_t from) {
    std::vector<int> codes = cube.announced();
    codes.erase(codes.begin(), codes.begin() + long(from));
    return codes;
}

// The least time pattern 1 can take when no frame turns more than
// MOST_STEPS_A_FRAME times its own step.
double smooth_pattern_us(bigtime_t frame_us, float speed) {
    const double step = double(frame_us) * speed * 180 / 1e6;
    return fewest_smooth_frames(PATTERN_MOVES, step) * double(frame_us);
}

struct TempoCase {
    int fps;
    int rots;
    Hold hold;
    int held_frames;  // frames the action thread is late after each result
};
std::vector<TempoCase> tempo_cases() {
    std::vector<TempoCase> all;
    for (int fps : {10, 30, 60})
        for (int rots : {1, 6, 10}) all.push_back({fps, rots, NOWHERE, 0});
    // A late action thread: it announces a move, or goes on after one,
    // frames after the result of the one before was drawn.
    all.push_back({30, 6, ANNOUNCEMENTS, 2});
    all.push_back({60, 10, COMPLETIONS, 3});
    return all;
}

class Tempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(Tempo, PatternTakesItsQuarterTurnsWithinOneFrame) {
    const TempoCase& c = GetParam();
    const bigtime_t frame_us = bigtime_t(std::lround(1e6 / c.fps));
    const float speed = speed_of(c.rots);
    HeldCube cube(c.hold);
    PacedLoop loop(cube, frame_us, speed);
    const Facelets start = cube.state();
    const PacedLoop::Run r = loop.run(PATTERN, c.held_frames);
    if (HasFailure()) return;

    const std::vector<int> codes = announced_since(cube, 0);
    ASSERT_EQ(codes.size(), size_t(PATTERN_MOVES));
    const std::vector<Frame> frames(loop.frames().begin() + long(r.first), loop.frames().end());
    // Every move turns from 0 (its first frame by that frame's time alone)
    // to 90, and its result is drawn unturned before the next one starts.
    EXPECT_EQ(check_frames(frames, codes, start, loop.largest_step() + 0.001f), "");

    const double expected_us = PATTERN_MOVES * QUARTER_TURN_US / speed;
    const double took_us = double(r.end - r.start);
    std::printf("%2d fps, Rots %2d%s: %.3f s for %.3f s of quarter turns (%+.1f %%), %.1f frames a move\n", c.fps,
                c.rots, c.held_frames ? ", action thread late" : "", took_us / 1e6, expected_us / 1e6,
                100 * (took_us / expected_us - 1), double(frames.size()) / PATTERN_MOVES);
    // Where frames are too few for the quarter turns, the smoothest tempo
    // is the fastest one that turns no frame more than half again its own.
    const double target_us = std::max(expected_us, smooth_pattern_us(frame_us, speed));
    EXPECT_GT(took_us, target_us - double(frame_us));
    EXPECT_LT(took_us, target_us + double(frame_us));
}

INSTANTIATE_TEST_SUITE_P(Paces, Tempo, ::testing::ValuesIn(tempo_cases()),
                         [](const ::testing::TestParamInfo<TempoCase>& item) {
                             return std::to_string(item.param.fps) + "fps_rots" + std::to_string(item.param.rots) +
                                    (item.param.hold == ANNOUNCEMENTS ? "_late_announcing"
                                     : item.param.hold == COMPLETIONS ? "_late_going_on"
                                                                      : "");
                         });

// The largest ratio of a frame's turn (from the move's frame before, or
// from 0 for its first) to the turn of that frame's own time, over the
// frames from `first` on.
double largest_step_ratio(const std::vector<Frame>& frames, const std::vector<float>& own_steps, size_t first) {
    double largest = 0;
    float before = 0;
    for (size_t i = first; i < frames.size(); ++i) {
        const float turned = turned_by(frames[i]);
        if (turned > 0 && own_steps[i] > 0) largest = std::max(largest, double(turned - before) / own_steps[i]);
        before = turned;
    }
    return largest;
}

struct SmoothCase {
    int fps;
    int rots;
};
constexpr SmoothCase SMOOTH_CASES[] = {
    {10, 1}, {10, 10}, {30, 1}, {30, 10}, {60, 1}, {60, 10},
};

class Smooth : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(Smooth, NoFrameTurnsHalfAgainMoreThanItsOwnTime) {
    const SmoothCase& c = GetParam();
    const bigtime_t frame_us = bigtime_t(std::lround(1e6 / c.fps));
    const float speed = speed_of(c.rots);
    HeldCube cube(NOWHERE);
    PacedLoop loop(cube, frame_us, speed);
    const Facelets start = cube.state();
    const PacedLoop::Run r = loop.run(PATTERN);
    if (HasFailure()) return;

    const std::vector<Frame> frames(loop.frames().begin() + long(r.first), loop.frames().end());
    EXPECT_EQ(check_frames(frames, announced_since(cube, 0), start, loop.largest_step() + 0.001f), "");
    const double ratio = largest_step_ratio(loop.frames(), loop.own_steps(), r.first);
    const double quarter_turns_us = PATTERN_MOVES * QUARTER_TURN_US / speed;
    const double target_us = std::max(quarter_turns_us, smooth_pattern_us(frame_us, speed));
    const double took_us = double(r.end - r.start);
    std::printf("%2d fps, speed %.1f: largest step %.2f frames, %zu frames, %.3f s for %.3f s of quarter turns\n",
                c.fps, double(speed), ratio, frames.size(), took_us / 1e6, quarter_turns_us / 1e6);
    EXPECT_LE(ratio, MOST_STEPS_A_FRAME + 1e-4);
    EXPECT_NEAR(took_us, target_us, 0.05 * target_us);
}

INSTANTIATE_TEST_SUITE_P(Paces, Smooth, ::testing::ValuesIn(SMOOTH_CASES),
                         [](const ::testing::TestParamInfo<SmoothCase>& item) {
                             return std::to_string(item.param.fps) + "fps_rots" + std::to_string(item.param.rots);
                         });

// The turned frames of one move: its angle magnitude frame by frame.
std::vector<float> turn_of_move(const std::vector<Frame>& frames, size_t first) {
    std::vector<float> magnitudes;
    for (size_t i = first; i < frames.size(); ++i) {
        const float turned = turned_by(frames[i]);
        if (turned > 0) magnitudes.push_back(turned);
    }
    return magnitudes;
}

struct AfterCase {
    const char* name;
    bigtime_t idle_us;  // an idle frame this long between the actions; 0: none
};
constexpr AfterCase AFTER_CASES[] = {
    {"straight after the action", 0},
    {"after the show's pause", PAUSE_US},
};

TEST(TempoCarry, EndsWithItsAction) {
    // 27 degrees a frame: the pattern's moves end past 90 by various amounts.
    // The action thread goes on only after the frame that shows a move's
    // result, so that frame's time is carried even after the last move.
    const bigtime_t frame_us = 100000;
    const float speed = speed_of(10);
    std::vector<float> fresh;
    {
        HeldCube cube(COMPLETIONS);
        PacedLoop loop(cube, frame_us, speed);
        const PacedLoop::Run r = loop.run(ACTION_TOP_LEFT);
        fresh = turn_of_move(loop.frames(), r.first);
    }
    ASSERT_GE(fresh.size(), 3u);
    for (const AfterCase& c : AFTER_CASES) {
        SCOPED_TRACE(c.name);
        HeldCube cube(COMPLETIONS);
        PacedLoop loop(cube, frame_us, speed);
        loop.run(PATTERN);
        if (HasFailure()) return;
        // The time the pattern had left over when it ended.
        EXPECT_GT(cube.carried_turn(), 0.0f);
        if (c.idle_us) loop.frame(c.idle_us);
        const PacedLoop::Run r = loop.run(ACTION_TOP_LEFT);
        // The next action's move turns as on a cube that had done nothing.
        EXPECT_EQ(turn_of_move(loop.frames(), r.first), fresh);
    }
}

}  // namespace
