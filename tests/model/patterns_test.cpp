// The demonstration patterns: their results from the reset state, their
// counts and what an observer sees of them.
#include "test_cube.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int R = RED, Y = YELLOW, O = ORANGE, W = WHITE, U = BLUE, G = GREEN;

// A pattern, the moves it counts, the movement codes it reports and the
// faces it leaves on a reset cube (FRONT, RIGHT, BACK, LEFT, TOP, BOTTOM;
// rows from 0, columns from 0).
struct PatternCase {
    const char* name;
    void (Cube::*play)();
    int counted;
    int reported;
    int faces[6][9];
};

// Names a pattern case in test output.
void PrintTo(const PatternCase& p, std::ostream* os) {
    *os << p.name;
}

const PatternCase pattern_cases[] = {
    {"Pattern1", &Cube::DoPattern1, 12, 17,
     {{Y, W, W, W, Y, W, W, W, Y},
      {R, R, O, R, O, R, O, R, R},
      {W, Y, Y, Y, W, Y, Y, Y, W},
      {O, O, R, O, R, O, R, O, O},
      {U, U, U, U, U, U, U, U, U},
      {G, G, G, G, G, G, G, G, G}}},
    {"Pattern2", &Cube::DoPattern2, 12, 15,
     {{O, R, O, R, O, R, O, R, O},
      {U, G, U, G, U, G, U, G, U},
      {R, O, R, O, R, O, R, O, R},
      {G, U, G, U, G, U, G, U, G},
      {Y, W, Y, W, Y, W, Y, W, Y},
      {W, Y, W, Y, W, Y, W, Y, W}}},
    {"Pattern3", &Cube::DoPattern3, 24, 35,
     {{W, W, W, W, W, W, W, W, W},
      {R, R, R, R, R, R, R, R, R},
      {Y, Y, Y, Y, Y, Y, Y, Y, Y},
      {O, O, O, O, O, O, O, O, O},
      {U, G, U, G, U, G, U, G, U},
      {G, U, G, U, G, U, G, U, G}}},
};

class Patterns : public testing::TestWithParam<PatternCase> {};

// From the reset state the pattern leaves exactly its faces, adds its
// count, and reports each of its moves with a code and a 0.
TEST_P(Patterns, ResultCountAndReports) {
    const PatternCase& p = GetParam();
    RecordingCube cube;
    (cube.*p.play)();
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(cube.facelets[9 * face + k], p.faces[face][k]) << "face " << face << " position " << k;
    EXPECT_EQ(cube.GetMoves(), p.counted);
    EXPECT_EQ(cube.notify, 1);
    ASSERT_EQ(cube.reports.size(), 2u * p.reported);
    for (size_t i = 0; i < cube.reports.size(); ++i)
        EXPECT_EQ(cube.reports[i].code == 0, i % 2 == 1) << "report " << i;
}

// With notify 0 the pattern reports nothing, gives the same faces and
// counts, and leaves the flag at 0.
TEST_P(Patterns, SilentWithNotifyOff) {
    const PatternCase& p = GetParam();
    RecordingCube loud, quiet;
    quiet.notify = 0;
    quiet.moves = 5;
    (loud.*p.play)();
    (quiet.*p.play)();
    EXPECT_TRUE(quiet.reports.empty());
    EXPECT_EQ(quiet.state(), loud.state());
    EXPECT_EQ(quiet.GetMoves(), 5 + p.counted);
    EXPECT_EQ(quiet.notify, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Patterns, testing::ValuesIn(pattern_cases),
                         [](const testing::TestParamInfo<PatternCase>& item) { return std::string(item.param.name); });

// DoPattern2's clockwise turn of the whole cube reports as one 22.
TEST(Pattern2, ReportSequence) {
    RecordingCube cube;
    cube.DoPattern2();
    const std::vector<int> codes = {10, 0, 10, 0, 12, 0, 12, 0, 20, 0, 10, 0, 10, 0, 12, 0, 12, 0, 20, 0,
                                    22, 0, 10, 0, 10, 0, 12, 0, 12, 0};
    EXPECT_EQ(cube.codes(), codes);
}

// DoPattern4 is an empty slot: nothing changes and nothing is reported.
TEST(Pattern4, DoesNothing) {
    for (int flag : {0, 1}) {
        RecordingCube cube;
        cube.label();
        cube.rotate_top_left();
        cube.notify = static_cast<uint8_t>(flag);
        cube.reports.clear();
        const auto before = cube.state();
        cube.DoPattern4();
        EXPECT_EQ(cube.state(), before);
        EXPECT_EQ(cube.GetMoves(), 1);
        EXPECT_EQ(cube.notify, flag);
        EXPECT_TRUE(cube.reports.empty());
    }
}

}  // namespace
