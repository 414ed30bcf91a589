// The solver's stages one at a time: the reports of solve_top on simple
// cubes, and each stage's promise on many states made by the stages before.
#include "solver_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The movement codes that the cube reported, without the 0s.
std::vector<int> moves_reported(const RecordingCube& cube) {
    std::vector<int> codes;
    for (const Report& r : cube.reports)
        if (r.code != 0)
            codes.push_back(r.code);
    return codes;
}

// The codes up to and including the n-th rotate_left.
std::vector<int> up_to_nth_left(const std::vector<int>& codes, int n) {
    std::vector<int> prefix;
    for (int code : codes) {
        prefix.push_back(code);
        if (code == LT && --n == 0)
            break;
    }
    return prefix;
}

// Faces of a solve_top'ed reset cube: FRONT GREEN, RIGHT RED, BACK BLUE,
// LEFT ORANGE, TOP WHITE, BOTTOM YELLOW.
std::array<int32_t, 54> top_solved_reset_cube() {
    constexpr int face_colour[6] = {GREEN, RED, BLUE, ORANGE, WHITE, YELLOW};
    std::array<int32_t, 54> s{};
    for (int i = 0; i < 54; ++i)
        s[i] = face_colour[i / 9];
    return s;
}

TEST(SolveTop, ResetCubeOnlyTurnsTheWholeCube) {
    RecordingCube cube;
    cube.solve_top();
    std::vector<int> expected;
    for (int code : {LT, LT, LT, LT, LT, LT, LT, UP})
        expected.insert(expected.end(), {code, 0});
    EXPECT_EQ(cube.codes(), expected);
    EXPECT_EQ(cube.GetMoves(), 0);
    EXPECT_EQ(cube.state(), top_solved_reset_cube());
}

// A whole-cube turn that takes BLUE off TOP costs one or two reported
// rotations first; everything after them is as for the reset cube.
TEST(SolveTop, BringsBlueToTopFirst) {
    struct Case {
        std::vector<int> setup, first;
    };
    const Case cases[] = {
        {{DN}, {UP}}, {{CW}, {CCW}}, {{UP}, {DN}}, {{CCW}, {CW}}, {{UP, UP}, {UP, UP}},
    };
    RecordingCube reference;
    reference.solve_top();
    for (const Case& c : cases) {
        RecordingCube cube;
        for (int code : c.setup)
            cube.make_move(code);
        cube.reports.clear();
        cube.solve_top();
        std::vector<int> expected = c.first;
        const std::vector<int> rest = moves_reported(reference);
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(moves_reported(cube), expected) << "setup " << c.setup[0];
        EXPECT_EQ(cube.state(), top_solved_reset_cube()) << "setup " << c.setup[0];
    }
}

// One turn away from the reset cube: the corner steps undo it.
TEST(SolveTop, CornerTablesUndoOneTurn) {
    struct Case {
        int setup;
        std::vector<int> corner_steps;  // reports up to the fourth rotate_left
        bool same_end;                  // ends as the reset cube does
    };
    const Case cases[] = {
        {TL, {TR, LT, LT, LT, LT}, true},
        {FC, {FA, LT, LT, LT, LT}, false},
        {LU, {LD, LT, LT, LT, LT}, false},
        {RU, {LT, FA, LT, LT, LT}, false},
        {CU, {DN, LU, LT, FC, LT, LT, LT}, true},
    };
    for (const Case& c : cases) {
        RecordingCube cube;
        cube.make_move(c.setup);
        cube.reports.clear();
        cube.solve_top();
        EXPECT_EQ(up_to_nth_left(moves_reported(cube), 4), c.corner_steps) << "setup " << c.setup;
        if (c.same_end) {
            EXPECT_EQ(cube.state(), top_solved_reset_cube()) << "setup " << c.setup;
        }
    }
}

// The side centres are never consulted: a turned middle slice stays turned.
TEST(SolveTop, LeavesATurnedMiddleSliceTurned) {
    RecordingCube cube;
    cube.rotate_center_left();
    cube.reports.clear();
    const int32_t moves = cube.GetMoves();
    cube.solve_top();
    EXPECT_EQ(cube.GetMoves(), moves);
    auto expected = top_solved_reset_cube();
    for (int i : {R1, R4, R7})
        expected[i] = YELLOW;
    for (int i : {L1, L4, L7})
        expected[i] = WHITE;
    for (int i : {U3, U4, U5})
        expected[i] = RED;
    for (int i : {D3, D4, D5})
        expected[i] = ORANGE;
    EXPECT_EQ(cube.state(), expected);
}

// Many reachable states, carried stage by stage; each stage's test starts
// from what the stages before it made.
class Stages : public ::testing::Test {
protected:
    static constexpr int STATES = 3000;

    // The n-th start state: random moves or a seeded scramble.
    static RecordingCube start(int n) {
        static std::mt19937 rng(21);
        RecordingCube cube;
        if (n % 2)
            random_moves(cube, rng);
        else
            seeded_scramble(cube, 1000 + n);
        cube.reports.clear();
        return cube;
    }

    // Runs `stage` on `cube` and checks what every stage promises: notify
    // kept, reports paired, only the counted turns counted, at most
    // max_turns of them.
    static void run(RecordingCube& cube, void (Cube::*stage)(), int max_turns) {
        cube.reports.clear();
        const int32_t moves = cube.GetMoves();
        (cube.*stage)();
        ASSERT_EQ(cube.notify, 1);
        int turns = 0;
        for (size_t i = 0; i < cube.reports.size(); i += 2) {
            ASSERT_NE(cube.reports[i].code, 0);
            ASSERT_LT(i + 1, cube.reports.size());
            ASSERT_EQ(cube.reports[i + 1].code, 0);
            turns += cube.reports[i].code <= FA;
        }
        ASSERT_EQ(cube.GetMoves() - moves, turns);
        ASSERT_LE(turns, max_turns);
    }
};

// The pieces of the finished BLUE layer, as solve_top leaves them.
struct Fixed {
    int facelet, colour;
};
constexpr Fixed blue_layer[] = {
    {U2, WHITE}, {B0, BLUE}, {R2, RED},      // corner slot 3
    {U0, WHITE}, {L0, ORANGE}, {B2, BLUE},   // corner slot 4
    {D8, YELLOW}, {R8, RED}, {B6, BLUE},     // corner slot 7
    {D6, YELLOW}, {B8, BLUE}, {L6, ORANGE},  // corner slot 8
    {R5, RED}, {B3, BLUE},                   // edge slot 7
    {B5, BLUE}, {L3, ORANGE},                // edge slot 8
    {D7, YELLOW}, {B7, BLUE},                // edge slot 11
    {B4, BLUE}, {F4, GREEN},
};

TEST_F(Stages, SolveTopBuildsTheBlueLayerFacingBack) {
    constexpr int centre_order[4] = {WHITE, RED, YELLOW, ORANGE};
    for (int n = 0; n < STATES; ++n) {
        RecordingCube cube = start(n);
        run(cube, &Cube::solve_top, 55);
        for (const Fixed& f : blue_layer)
            ASSERT_EQ(cube.facelets[f.facelet], f.colour) << "state " << n << " facelet " << f.facelet;
        int rotations = 0;
        for (size_t i = 0; i < cube.reports.size(); i += 2)
            rotations += cube.reports[i].code >= UP;
        ASSERT_LE(rotations, 10);
        // U4, R4, D4, L4 read WHITE, RED, YELLOW, ORANGE from some start.
        const int centres[4] = {cube.facelets[U4], cube.facelets[R4], cube.facelets[D4], cube.facelets[L4]};
        const int shift = static_cast<int>(std::find(centre_order, centre_order + 4, centres[0]) - centre_order);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(centres[k], centre_order[(shift + k) % 4]) << "state " << n;
    }
}

// The BACK layer: BACK and the rows and columns of the sides next to it.
constexpr int back_layer[] = {B0, B1, B2, B3, B4, B5, B6, B7, B8, U0, U1, U2,
                              R2, R5, R8, D6, D7, D8, L0, L3, L6};

TEST_F(Stages, AlignCornersPutsTheGreenCornersInTheirSlots) {
    bool orange_white_in_6 = false;
    for (int n = 0; n < STATES; ++n) {
        RecordingCube cube = start(n);
        run(cube, &Cube::solve_top, 55);
        const auto before = cube.state();
        const bool in_6 = cube.find_corner(GREEN, ORANGE, WHITE) == 6;
        run(cube, &Cube::align_corners, 29);
        if (in_6) {
            orange_white_in_6 = true;
            const std::vector<int> first = {cube.reports[0].code, cube.reports[2].code};
            ASSERT_EQ(first, (std::vector<int>{FC, FC})) << "state " << n;
        }
        ASSERT_EQ(cube.find_corner(GREEN, ORANGE, WHITE), 1) << "state " << n;
        ASSERT_EQ(cube.find_corner(GREEN, WHITE, RED), 2) << "state " << n;
        ASSERT_EQ(cube.find_corner(GREEN, YELLOW, ORANGE), 5) << "state " << n;
        ASSERT_EQ(cube.find_corner(GREEN, RED, YELLOW), 6) << "state " << n;
        for (int i : back_layer)
            ASSERT_EQ(cube.facelets[i], before[i]) << "state " << n << " facelet " << i;
        // With the corners in place, a second run has nothing to do.
        cube.reports.clear();
        cube.align_corners();
        ASSERT_TRUE(cube.reports.empty()) << "state " << n;
    }
    EXPECT_TRUE(orange_white_in_6);
}

// Which of F0, F2, F6, F8 show GREEN -> the FRONT turns that come before
// the first color_align_front, as the twist step's cases name them.
struct TwistCase {
    std::vector<int> green;
    std::vector<int> first;  // reports before the first rotate_top_right
};

TEST_F(Stages, SolveBottomCompletesBothOuterLayers) {
    const TwistCase twist_cases[] = {
        {{}, {}},         {{F0}, {FC}},         {{F2}, {}},           {{F6}, {FC, FC}},
        {{F8}, {FA}},     {{F0, F2}, {FC, FC}}, {{F0, F6}, {}},       {{F0, F8}, {}},
        {{F2, F6}, {FC}}, {{F2, F8}, {FC, FC}}, {{F6, F8}, {FC}},
    };
    constexpr int CASES = sizeof twist_cases / sizeof twist_cases[0];
    int seen[CASES] = {};
    bool all_green_seen = false;
    for (int n = 0; n < STATES; ++n) {
        RecordingCube cube = start(n);
        run(cube, &Cube::solve_top, 55);
        run(cube, &Cube::align_corners, 29);
        std::vector<int> green;
        for (int i : {F0, F2, F6, F8})
            if (cube.facelets[i] == GREEN)
                green.push_back(i);
        run(cube, &Cube::solve_bottom, 100);
        const std::vector<int> codes = moves_reported(cube);
        if (green.size() == 4) {
            all_green_seen = true;
            ASSERT_EQ(codes[0], DN) << "state " << n << ": no twist turn when all show GREEN";
        }
        for (int k = 0; k < CASES; ++k)
            if (green == twist_cases[k].green) {
                ++seen[k];
                const std::vector<int> first(codes.begin(), std::find(codes.begin(), codes.end(), TR));
                ASSERT_EQ(first, twist_cases[k].first) << "state " << n;
            }
        for (int i = U0; i <= U8; ++i)
            ASSERT_EQ(cube.facelets[i], BLUE) << "state " << n;
        for (int i = D0; i <= D8; ++i)
            ASSERT_EQ(cube.facelets[i], GREEN) << "state " << n;
        constexpr int top_row_colour[4] = {WHITE, RED, YELLOW, ORANGE};
        for (int face = FRONT; face <= LEFT; ++face)
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(cube.facelets[9 * face + k], top_row_colour[face]) << "state " << n;
                ASSERT_EQ(cube.facelets[9 * face + 6 + k], cube.facelets[9 * face + 6]) << "state " << n;
            }
    }
    EXPECT_TRUE(all_green_seen);
    for (int k = 0; k < CASES; ++k)
        EXPECT_GT(seen[k], 0) << "twist case " << k << " never came up";
}

TEST_F(Stages, AlignEdgesSolves) {
    for (int n = 0; n < STATES; ++n) {
        RecordingCube cube = start(n);
        run(cube, &Cube::solve_top, 55);
        run(cube, &Cube::align_corners, 29);
        run(cube, &Cube::solve_bottom, 100);
        run(cube, &Cube::align_edges, 44);
        ASSERT_TRUE(cube.IsSolved()) << "state " << n;
    }
}

TEST(AlignEdges, SolvedCubeWithWhiteInFrontTurnsOnce) {
    RecordingCube cube;
    cube.rotate_right();
    cube.reports.clear();
    cube.align_edges();
    EXPECT_EQ(cube.codes(), (std::vector<int>{LT, 0}));
    EXPECT_TRUE(cube.IsSolved());
}

TEST(AlignEdges, AllFourMiddleEdgesFlipped) {
    RecordingCube cube;
    // Flip the four edges of the vertical middle slice, then turn the cube
    // back so that BLUE is on TOP and RED on FRONT.
    cube.rotate_counterclockwise();
    cube.recolor_top_edges();
    cube.rotate_up();
    cube.rotate_up();
    cube.recolor_top_edges();
    cube.rotate_down();
    cube.rotate_down();
    cube.rotate_clockwise();
    ASSERT_FALSE(cube.IsSolved());
    cube.reports.clear();
    const int32_t moves = cube.GetMoves();
    cube.align_edges();
    EXPECT_TRUE(cube.IsSolved());
    EXPECT_EQ(cube.GetMoves() - moves, 28);
    const std::vector<int> codes = moves_reported(cube);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), UP), 2);
    EXPECT_EQ(codes.front(), CCW);
}

}  // namespace
