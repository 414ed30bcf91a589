// The cube's state: construction, reset, IsSolved and GetState.
#include "test_cube.h"

#include <gtest/gtest.h>

namespace {

TEST(CubeState, NewCubeIsInTheResetState) {
    OpenCube cube;
    for (int i = 0; i < 54; ++i)
        EXPECT_EQ(cube.facelets[i], i / 9) << "facelet " << i;
    EXPECT_EQ(cube.GetMoves(), 0);
    EXPECT_EQ(cube.notify, 1);
    EXPECT_TRUE(cube.IsSolved());
}

// The constructor's status(0) reaches Cube's own hook, not an override.
TEST(CubeState, ConstructionReportsNothingToAnOverride) {
    RecordingCube cube;
    EXPECT_TRUE(cube.reports.empty());
}

// reset brings back the facelets, the counter and the flag, and reports
// one status(0) whatever notify held, seeing the reset state.
TEST(CubeState, ResetReportsZeroWhateverNotifyHeld) {
    for (int flag : {0, 1, 2, 255}) {
        RecordingCube cube;
        cube.label();
        cube.rotate_top_left();
        cube.moves = 41;
        cube.notify = static_cast<uint8_t>(flag);
        cube.reports.clear();
        cube.seen.clear();
        cube.reset();
        ASSERT_EQ(cube.reports.size(), 1u) << "notify " << flag;
        EXPECT_EQ(cube.reports[0], (Report{0, 0, 1})) << "notify " << flag;
        EXPECT_EQ(cube.seen[0], OpenCube().state()) << "notify " << flag;
        EXPECT_EQ(cube.notify, 1);
        EXPECT_EQ(cube.state(), OpenCube().state());
    }
}

// Changing any single facelet of a solved cube, position 0 included,
// makes it unsolved.
TEST(CubeState, AnySingleOddFaceletIsNotSolved) {
    for (int i = 0; i < 54; ++i) {
        OpenCube cube;
        cube.facelets[i] = (cube.facelets[i] + 1) % 6;
        EXPECT_FALSE(cube.IsSolved()) << "facelet " << i;
    }
}

// Faces of one colour each count as solved whatever colour each face has.
TEST(CubeState, SolvedDoesNotCompareColoursWithFaces) {
    OpenCube cube;
    for (int i = 0; i < 54; ++i)
        cube.facelets[i] = (i / 9 + 2) % 6;
    EXPECT_TRUE(cube.IsSolved());
}

// GetState copies the 54 facelets in index order and writes nothing else.
TEST(CubeState, GetStateCopiesExactlyFiftyFourValues) {
    for (bool labelled : {false, true}) {
        OpenCube cube;
        if (labelled)
            cube.label();
        int out[56];
        for (int& v : out)
            v = -7;
        cube.GetState(out + 1);
        EXPECT_EQ(out[0], -7);
        EXPECT_EQ(out[55], -7);
        for (int i = 0; i < 54; ++i)
            EXPECT_EQ(out[i + 1], labelled ? i : i / 9) << "index " << i;
    }
}

}  // namespace
