// Whole solves: every reachable state ends solved, and what the cube
// reports is exactly what it does, so an observer that replays the reports
// sees the cube as it is at every step.
#include "solver_cases.h"

#include <gtest/gtest.h>

namespace {

// A cube that replays every reported move on a silent copy and checks at
// each report that the copy and the cube agree: nothing changes the
// facelets without a report.
class ReplayedCube : public OpenCube {
public:
    OpenCube shadow;
    int pending = 0;  // the code reported and not yet finished
    int layer_turns = 0;
    int rotations = 0;
    int faults = 0;

    void start() {
        for (int i = 0; i < 54; ++i)
            shadow.facelets[i] = facelets[i];
        pending = layer_turns = rotations = faults = 0;
    }
    void status(int code) override {
        if (code == 0) {
            if (pending == 0) {
                ++faults;  // a 0 without a move before it
                return;
            }
            shadow.make_move(pending);
            pending = 0;
        } else {
            if (pending != 0 || code < ACTION_TOP_LEFT || code > ACTION_COUNTERCLOCKWISE)
                ++faults;  // a code not followed by 0, or not a move
            pending = code;
            (code <= ACTION_FRONT_COUNTERCLOCKWISE ? layer_turns : rotations) += 1;
        }
        if (shadow.state() != state())
            ++faults;
    }
};

// Solves `cube` and checks everything a solve promises.
void check_solve(ReplayedCube& cube, const char* what, int n) {
    cube.notify = 1;
    cube.start();
    const int32_t moves = cube.GetMoves();
    cube.solve();
    ASSERT_TRUE(cube.IsSolved()) << what << " " << n;
    ASSERT_EQ(cube.notify, 1) << what << " " << n;
    ASSERT_EQ(cube.faults, 0) << what << " " << n;
    ASSERT_EQ(cube.pending, 0) << what << " " << n << ": last move not finished";
    ASSERT_EQ(cube.GetMoves() - moves, cube.layer_turns) << what << " " << n;
}

TEST(Solve, SolvesRandomMoveSequences) {
    std::mt19937 rng(31);
    for (int n = 0; n < 20000; ++n) {
        ReplayedCube cube;
        random_moves(cube, rng, 80);
        check_solve(cube, "sequence", n);
    }
}

TEST(Solve, SolvesScrambles) {
    for (unsigned seed = 0; seed < 10000; ++seed) {
        ReplayedCube cube;
        seeded_scramble(cube, seed);
        check_solve(cube, "seed", static_cast<int>(seed));
    }
}

// With notification off nothing is reported and the cube still ends solved.
TEST(Solve, SilentWithNotifyOff) {
    std::mt19937 rng(32);
    for (int n = 0; n < 200; ++n) {
        RecordingCube cube;
        random_moves(cube, rng);
        cube.notify = 0;
        cube.reports.clear();
        cube.solve();
        ASSERT_TRUE(cube.IsSolved());
        ASSERT_TRUE(cube.reports.empty());
        ASSERT_EQ(cube.notify, 0);
    }
}

// A solved cube, in any orientation, needs no turn and no report.
TEST(Solve, SolvedOrTurnedCubeReportsNothing) {
    const std::vector<int> setups[] = {{}, {UP}, {DN}, {LT}, {RT}, {CW}, {CCW}, {UP, LT}, {DN, DN, CW}};
    for (const std::vector<int>& setup : setups) {
        RecordingCube cube;
        for (int code : setup)
            cube.make_move(code);
        cube.reports.clear();
        const auto before = cube.state();
        cube.solve();
        EXPECT_TRUE(cube.reports.empty());
        EXPECT_EQ(cube.state(), before);
        EXPECT_EQ(cube.GetMoves(), 0);
    }
}

}  // namespace
