// The piece searches and the edge placement: the searches give what the
// turn-and-probe schedule gives and are silent; place_edge makes exactly
// its listed turns and keeps what it promises to keep.
#include "solver_cases.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

bool same_cyclic(int x, int y, int z, int a, int b, int c) {
    return (x == a && y == b && z == c) || (x == b && y == c && z == a) || (x == c && y == a && z == b);
}

// The corner search as a schedule: silent whole-cube rotations bring each
// slot in turn to (U6, F0, L2).
int probe_corner(OpenCube cube, int a, int b, int c) {
    cube.notify = 0;
    for (int i = 1; i <= 8; ++i) {
        if (same_cyclic(cube.facelets[U6], cube.facelets[F0], cube.facelets[L2], a, b, c))
            return i;
        if (i <= 3) {
            cube.rotate_left();
        } else if (i == 4) {
            cube.rotate_clockwise();
            cube.rotate_clockwise();
        } else {
            cube.rotate_right();
        }
    }
    return 9;
}

// The edge search as a schedule: each slot in turn comes to (U7, F1).
int probe_edge(OpenCube cube, int a, int b) {
    cube.notify = 0;
    for (int i = 1; i <= 12; ++i) {
        const int x = cube.facelets[U7], y = cube.facelets[F1];
        if ((x == a && y == b) || (x == b && y == a))
            return i;
        if (i <= 3) {
            cube.rotate_left();
        } else if (i == 4) {
            cube.rotate_left();
            cube.rotate_clockwise();
        } else if (i <= 7) {
            cube.rotate_up();
        } else if (i == 8) {
            cube.rotate_up();
            cube.rotate_clockwise();
        } else {
            cube.rotate_right();
        }
    }
    return 13;
}

// Every ordered triple and pair of distinct colours, found or not, on
// random reachable states.
TEST(Search, ResultsEqualTheTurnAndProbeSchedule) {
    std::mt19937 rng(11);
    for (int n = 0; n < 300; ++n) {
        OpenCube cube;
        if (n % 2)
            random_moves(cube, rng);
        else
            seeded_scramble(cube, n);
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b) {
                if (b == a)
                    continue;
                ASSERT_EQ(cube.find_edge(a, b), probe_edge(cube, a, b)) << "state " << n << " edge " << a << b;
                for (int c = 0; c < 6; ++c) {
                    if (c != a && c != b) {
                        ASSERT_EQ(cube.find_corner(a, b, c), probe_corner(cube, a, b, c))
                            << "state " << n << " corner " << a << b << c;
                    }
                }
            }
    }
}

// No report, and facelets, moves and notify as before, whatever notify is.
TEST(Search, LeavesEverythingAsItWasAndReportsNothing) {
    std::mt19937 rng(12);
    for (int flag : {0, 1}) {
        for (int n = 0; n < 50; ++n) {
            RecordingCube cube;
            random_moves(cube, rng);
            cube.notify = static_cast<uint8_t>(flag);
            cube.reports.clear();
            const auto before = cube.state();
            const int32_t moves = cube.GetMoves();
            for (int a = 0; a < 6; ++a)
                for (int b = 0; b < 6; ++b) {
                    cube.find_edge(a, b);
                    for (int c = 0; c < 6; ++c)
                        cube.find_corner(a, b, c);
                }
            EXPECT_TRUE(cube.reports.empty());
            EXPECT_EQ(cube.state(), before);
            EXPECT_EQ(cube.GetMoves(), moves);
            EXPECT_EQ(cube.notify, flag);
        }
    }
}

TEST(Search, FindsTheResetCubesPieces) {
    struct Corner {
        int a, b, c, slot;
    };
    const Corner corners[] = {
        {BLUE, RED, WHITE, 1},  {RED, WHITE, BLUE, 1},     {WHITE, BLUE, RED, 1},
        {BLUE, WHITE, RED, 9},  {GREEN, ORANGE, WHITE, 8}, {BLUE, YELLOW, RED, 2},
    };
    struct Edge {
        int a, b, slot;
    };
    const Edge edges[] = {
        {BLUE, RED, 1}, {RED, BLUE, 1}, {GREEN, WHITE, 12}, {RED, ORANGE, 13},
    };
    Cube cube;
    for (const Corner& c : corners)
        EXPECT_EQ(cube.find_corner(c.a, c.b, c.c), c.slot) << c.a << c.b << c.c;
    for (const Edge& e : edges)
        EXPECT_EQ(cube.find_edge(e.a, e.b), e.slot) << e.a << e.b;
}

// The movement codes of a report list, checking that each is followed by 0.
std::vector<int> paired_codes(const std::vector<Report>& reports) {
    std::vector<int> codes;
    for (size_t i = 0; i < reports.size(); i += 2) {
        EXPECT_NE(reports[i].code, 0) << "report " << i;
        EXPECT_TRUE(i + 1 < reports.size() && reports[i + 1].code == 0) << "report " << i << " not followed by 0";
        codes.push_back(reports[i].code);
    }
    return codes;
}

TEST(PlaceEdge, MakesTheListedTurnsOnAResetCube) {
    struct Case {
        int p, t;
        std::vector<int> turns;
        int u7, f1;
    };
    const Case cases[] = {
        {1,  BLUE,   {},                                  BLUE,   RED},
        {1,  RED,    {FA, CL, FC, FC, CR, CR, FA},         RED,    BLUE},
        {2,  BLUE,   {TL, FA, CL, FC, TR, FA, CR, FC},     BLUE,   YELLOW},
        {8,  WHITE,  {FC, CR, CR, FA},                     WHITE,  ORANGE},
        {11, GREEN,  {BL, BL, FC, CL, FA, BR, BR, FA, CR, FC}, GREEN, ORANGE},
    };
    for (const Case& c : cases) {
        RecordingCube cube;
        const auto before = cube.state();
        cube.place_edge(c.p, c.t);
        EXPECT_EQ(paired_codes(cube.reports), c.turns) << "p " << c.p;
        EXPECT_EQ(cube.GetMoves(), static_cast<int>(c.turns.size()));
        EXPECT_EQ(cube.facelets[U7], c.u7);
        EXPECT_EQ(cube.facelets[F1], c.f1);
        for (int i : {U0, U2, U6, U8, D0, D2, D6, D8})
            EXPECT_EQ(cube.facelets[i], before[i]) << "corner facelet " << i;
    }
    // p = 11 leaves the bottom-right and bottom-left edges in place.
    RecordingCube cube;
    cube.place_edge(11, GREEN);
    EXPECT_EQ(cube.facelets[D5], GREEN);
    EXPECT_EQ(cube.facelets[R7], YELLOW);
    EXPECT_EQ(cube.facelets[D3], GREEN);
    EXPECT_EQ(cube.facelets[L7], WHITE);
}

constexpr int corner_facelets[] = {U6, F0, L2, U8, R0, F2, U2, B0, R2, U0, L0, B2,
                                   D0, L8, F6, D2, F8, R6, D8, R8, B6, D6, B8, L6};
constexpr int kept_edge_slots[][2] = {{U5, R1}, {U1, B1}, {U3, L1}, {D5, R7}, {D7, B7}, {D3, L7}};

// From every slot with either colour on TOP: the edge ends in slot 1 the
// asked way round, every corner, the TOP and BOTTOM centres and the other
// edges of slots 2, 3, 4, 10, 11, 12 stay, and only layer turns are made.
TEST(PlaceEdge, BringsAnyEdgeToTopFrontAndKeepsItsPromise) {
    constexpr int edge_slot[12][2] = {{U7, F1}, {U5, R1}, {U1, B1}, {U3, L1}, {L5, F3}, {F5, R3},
                                      {R5, B3}, {B5, L3}, {D1, F7}, {D5, R7}, {D7, B7}, {D3, L7}};
    std::mt19937 rng(13);
    for (int n = 0; n < 100; ++n) {
        RecordingCube start;
        random_moves(start, rng);
        for (int p = 1; p <= 12; ++p)
            for (int side = 0; side < 2; ++side) {
                RecordingCube cube = start;
                cube.reports.clear();
                const auto before = cube.state();
                const int t = before[edge_slot[p - 1][side]], other = before[edge_slot[p - 1][1 - side]];
                cube.place_edge(p, t);
                ASSERT_EQ(cube.facelets[U7], t) << "p " << p;
                ASSERT_EQ(cube.facelets[F1], other) << "p " << p;
                for (int i : corner_facelets)
                    ASSERT_EQ(cube.facelets[i], before[i]) << "p " << p << " facelet " << i;
                ASSERT_EQ(cube.facelets[U4], before[U4]);
                ASSERT_EQ(cube.facelets[D4], before[D4]);
                for (int k = 0; k < 6; ++k) {
                    const int* e = kept_edge_slots[k];
                    if (e[0] == edge_slot[p - 1][0])
                        continue;
                    ASSERT_EQ(cube.facelets[e[0]], before[e[0]]) << "p " << p << " slot facelet " << e[0];
                    ASSERT_EQ(cube.facelets[e[1]], before[e[1]]) << "p " << p << " slot facelet " << e[1];
                }
                const std::vector<int> codes = paired_codes(cube.reports);
                for (int code : codes)
                    ASSERT_LE(code, FA) << "only layer turns";
                ASSERT_EQ(cube.GetMoves() - start.GetMoves(), static_cast<int>(codes.size()));
                ASSERT_LE(codes.size(), 11u);
            }
    }
}

}  // namespace
