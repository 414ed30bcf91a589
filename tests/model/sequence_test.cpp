// The fixed turn sequences of the solver, checked on a cube whose facelets
// carry their own index as colour, so that the whole permutation shows:
// the listed facelets go where they should and nothing else moves.
#include "solver_cases.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// One facelet's journey: the value at `from` ends at `to`.
struct Goes {
    int from, to;
};

struct Sequence {
    const char* name;
    void (Cube::*run)();
    int turns;                // counted turns it makes
    std::vector<Goes> moved;  // every facelet that moves
    bool blue_on_f5;          // set F5 to BLUE first (align_last_edge)
};

const Sequence sequences[] = {
    {"swap_bottom_corners", &Cube::swap_bottom_corners, 9,
     {{D0, R6}, {L8, D2}, {F6, F8}, {D2, D0}, {F8, L8}, {R6, F6},
      {F0, U6}, {U6, L2}, {L2, F0}, {F2, R0}, {R0, U8}, {U8, F2},
      {U7, F5}, {F1, R3}, {F5, F1}, {R3, U7},
      {F3, F7}, {L5, D1}, {F7, U3}, {D1, L1}, {U3, L5}, {L1, F3}},
     false},
    {"color_align_front", &Cube::color_align_front, 10,
     {{F0, L2}, {L2, U6}, {U6, F0}, {F6, D0}, {D0, L8}, {L8, F6}, {F8, R6}, {R6, D2}, {D2, F8},
      {F3, F5}, {F5, F7}, {F7, F3}, {R3, D1}, {D1, L5}, {L5, R3}},
     false},
    {"shuffle_edges", &Cube::shuffle_edges, 6,
     {{U7, D1}, {F1, F7}, {D1, U1}, {F7, B1}, {U1, U7}, {B1, F1}},
     false},
    {"recolor_top_edges", &Cube::recolor_top_edges, 14,
     {{F1, U7}, {U7, F1}, {B1, U1}, {U1, B1}},
     false},
    {"align_last_edge, BLUE on F5", &Cube::align_last_edge, 8,
     {{F5, U7}, {R3, F1}, {U7, R3}, {F1, F5}, {F3, R5}, {L5, B3}, {R5, L5}, {B3, F3}},
     true},
    {"align_last_edge, BLUE on R3", &Cube::align_last_edge, 7,
     {{R3, U7}, {F5, F1}, {U7, L5}, {F1, F3}, {L5, F5}, {F3, R3},
      {R5, L3}, {B3, B5}, {B5, R5}, {L3, B3},
      {R4, F4}, {B4, R4}, {L4, B4}, {F4, L4}},
     false},
};

TEST(FixedSequence, MovesExactlyTheListedFacelets) {
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        RecordingCube cube;
        cube.label();
        if (s.blue_on_f5)
            std::swap(cube.facelets[F5], cube.facelets[BLUE]);  // the label BLUE sits on F4
        cube.reports.clear();
        const auto before = cube.state();
        auto expected = before;
        for (const Goes& g : s.moved)
            expected[g.to] = before[g.from];
        (cube.*s.run)();
        EXPECT_EQ(cube.state(), expected);
        EXPECT_EQ(cube.GetMoves(), s.turns);
        ASSERT_EQ(cube.reports.size(), 2u * s.turns);
        for (size_t i = 0; i < cube.reports.size(); i += 2) {
            EXPECT_GE(cube.reports[i].code, ACTION_TOP_LEFT);
            EXPECT_LE(cube.reports[i].code, ACTION_FRONT_COUNTERCLOCKWISE);
            EXPECT_EQ(cube.reports[i + 1].code, 0);
        }
    }
}

// What a sequence leaves on a reset cube, facelet by facelet.
struct OnReset {
    const char* name;
    void (Cube::*run)();
    std::vector<std::pair<int, int>> colours;  // facelet, colour
};

TEST(FixedSequence, OnAResetCube) {
    const OnReset cases[] = {
        {"swap_bottom_corners", &Cube::swap_bottom_corners,
         {{D0, GREEN}, {L8, RED}, {F6, YELLOW}, {R6, GREEN}, {D2, WHITE}, {F8, RED}}},
        {"shuffle_edges", &Cube::shuffle_edges,
         {{U7, BLUE}, {F1, ORANGE}, {D1, BLUE}, {F7, RED}, {U1, GREEN}, {B1, RED}}},
        {"recolor_top_edges", &Cube::recolor_top_edges,
         {{F1, BLUE}, {U7, RED}, {B1, BLUE}, {U1, ORANGE}}},
    };
    for (const OnReset& c : cases) {
        OpenCube cube;
        (cube.*c.run)();
        for (const auto& [facelet, colour] : c.colours)
            EXPECT_EQ(cube.facelets[facelet], colour) << c.name << " facelet " << facelet;
        for (int i = B0; i <= B8; ++i) {
            if (i != B1) {
                EXPECT_EQ(cube.facelets[i], ORANGE) << c.name;
            }
        }
    }
}

}  // namespace
