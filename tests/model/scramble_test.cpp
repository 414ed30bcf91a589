// The scramble, driven through its draw seam by fixed sequences.
#include "test_cube.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// The draw source handed to scramble: a fixed list, then one value over
// and over.
struct Draws {
    std::vector<int> list;
    int then = 0;
    size_t next = 0;
};
Draws draws;

// The next draw from `draws`.
int next_draw() {
    return draws.next < draws.list.size() ? draws.list[draws.next++] : draws.then;
}

// Hands the list and the repeated value to the seam.
void set_draws(std::vector<int> list, int then) {
    draws = Draws{std::move(list), then, 0};
}

// A generator for long runs of arbitrary draws.
std::mt19937 generator;

// The next non-negative draw from `generator`.
int generator_draw() {
    return static_cast<int>(generator() >> 1);
}

// The movement code of each scramble candidate 0..17.
constexpr int candidate_code[18] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 18, 19};

// The opposite of each single move 4..21 (same layer or axis, other way).
constexpr int opposite_code[18] = {7, 8, 9, 4, 5, 6, 13, 14, 15, 10, 11, 12, 17, 16, 19, 18, 21, 20};

// True for the counted layer turns, codes 4..17.
bool is_layer_turn(int code) {
    return code >= ACTION_TOP_LEFT && code <= ACTION_FRONT_COUNTERCLOCKWISE;
}

// The movement codes of the reports, the closing zeros left out.
std::vector<int> moves_seen(const RecordingCube& cube) {
    std::vector<int> out;
    for (int c : cube.codes())
        if (c != 0)
            out.push_back(c);
    return out;
}

// A fixed list of draws, the value repeated after it, and the moves the
// scramble makes for the list (the repeated value's turns follow).
struct DrawCase {
    const char* name;
    std::vector<int> list;
    int then;
    std::vector<int> made;
};

// Names a draw case in test output.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

const DrawCase draw_cases[] = {
    {"RefusedOppositeIsSpent",         {0, 3, 1},        0, {4, 5}},
    {"RotationsDoNotCount",            {14, 15, 14},     0, {20, 20}},
    {"RefusedTwiceAfterRotation",      {16, 17, 17},     0, {18}},
    {"ThreeEqualTurnsAllowed",         {12, 12, 12},     0, {16, 16, 16}},
    {"OnlyTheLastMoveRefuses",         {0, 14, 3},       1, {4, 20, 7}},
    {"LayerTurnAfterRotationAllowed",  {15, 3, 0},       2, {21, 7}},
    {"DrawTakenModuloEighteen",        {18, 39, 19},     0, {4, 5}},
    {"EachCandidateInTurn",            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 0,
                                       {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 18}},
};

class ScrambleDraws : public testing::TestWithParam<DrawCase> {};

// The scramble makes exactly the moves the draws pick, refused draws
// spent, and fills up to 20 layer turns; the facelets change as the same
// moves made directly.
TEST_P(ScrambleDraws, MakesThePickedMovesUpToTwentyTurns) {
    const DrawCase& c = GetParam();
    std::vector<int> expected = c.made;
    int turns = 0;
    for (int code : expected)
        turns += is_layer_turn(code);
    while (turns < 20) {
        expected.push_back(candidate_code[c.then]);
        ++turns;
    }
    RecordingCube cube;
    cube.label();
    set_draws(c.list, c.then);
    cube.scramble(next_draw);
    EXPECT_EQ(moves_seen(cube), expected);
    EXPECT_EQ(cube.GetMoves(), 0);

    OpenCube direct;
    direct.label();
    for (int code : expected)
        direct.make_move(code);
    EXPECT_EQ(cube.state(), direct.state());
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrambleDraws, testing::ValuesIn(draw_cases),
                         [](const testing::TestParamInfo<DrawCase>& item) { return std::string(item.param.name); });

// moves reads -1 while a move announces itself and during rotations, 0
// after each counted turn, and 0 at the end whatever it held before.
TEST(Scramble, CounterDuringAndAfter) {
    RecordingCube cube;
    cube.moves = 37;
    set_draws({14, 0, 3}, 1);
    cube.scramble(next_draw);
    ASSERT_GE(cube.reports.size(), 4u);
    EXPECT_EQ(cube.reports[0], (Report{ACTION_LEFT, -1, 1}));
    EXPECT_EQ(cube.reports[1], (Report{0, -1, 1}));
    EXPECT_EQ(cube.reports[2], (Report{ACTION_TOP_LEFT, -1, 1}));
    EXPECT_EQ(cube.reports[3], (Report{0, 0, 1}));
    for (size_t i = 0; i + 1 < cube.reports.size(); i += 2) {
        EXPECT_EQ(cube.reports[i].moves, -1) << "report " << i;
        EXPECT_EQ(cube.reports[i + 1].moves, is_layer_turn(cube.reports[i].code) ? 0 : -1) << "report " << i;
    }
    EXPECT_EQ(cube.GetMoves(), 0);
}

// With notify 0 the scramble reports nothing and makes the same moves.
TEST(Scramble, SilentWithNotifyOff) {
    RecordingCube loud, quiet;
    quiet.notify = 0;
    set_draws({0, 14, 7, 3, 16}, 5);
    loud.scramble(next_draw);
    set_draws({0, 14, 7, 3, 16}, 5);
    quiet.scramble(next_draw);
    EXPECT_TRUE(quiet.reports.empty());
    EXPECT_EQ(quiet.state(), loud.state());
    EXPECT_EQ(quiet.notify, 0);
}

// Every scramble starts afresh: the first draw of the next scramble is
// never refused because of the last move of the one before, on the same
// cube or on another.
TEST(Scramble, TwoScramblesAreIndependent) {
    RecordingCube first, second;
    set_draws({}, 0);  // ends with rotate_top_left, candidate 0
    first.scramble(next_draw);
    set_draws({3}, 1);  // candidate 3 would be refused directly after 0
    first.reports.clear();
    first.scramble(next_draw);
    ASSERT_FALSE(first.reports.empty());
    EXPECT_EQ(first.reports[0].code, ACTION_TOP_RIGHT);

    set_draws({3}, 1);
    second.scramble(next_draw);
    ASSERT_FALSE(second.reports.empty());
    EXPECT_EQ(second.reports[0].code, ACTION_TOP_RIGHT);
}

// Two cubes scrambling at once (one per monitor's show) each refuse only
// the opposite of their own last move: here the second cube's whole
// scramble runs between two draws of the first's.
RecordingCube* interleaved_other = nullptr;
int interleaved_calls = 0;

// Always candidate 1.
int draw_one() { return 1; }

// Candidate 0, then (after the other cube's whole scramble, which ends on
// candidate 1) candidate 3, refused after 0, then candidate 1 for good.
int draw_around_other() {
    switch (++interleaved_calls) {
    case 1: return 0;
    case 2: interleaved_other->scramble(draw_one); return 3;
    default: return 1;
    }
}

TEST(Scramble, InterleavedScramblesOfTwoCubesKeepTheirOwnLastMove) {
    RecordingCube first, second;
    interleaved_other = &second;
    interleaved_calls = 0;
    first.scramble(draw_around_other);
    const std::vector<int> seen = moves_seen(first);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], candidate_code[0]);
    EXPECT_EQ(seen[1], candidate_code[1]) << "candidate 3 follows candidate 0 on the first cube";
    EXPECT_FALSE(moves_seen(second).empty());
}

// A draw source that hands out negative numbers still picks a candidate.
TEST(Scramble, NegativeDrawStaysInRange) {
    RecordingCube cube;
    set_draws({-1, -18}, 0);
    cube.scramble(next_draw);
    const std::vector<int> seen = moves_seen(cube);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], ACTION_DOWN);      // -1 taken as 17
    EXPECT_EQ(seen[1], ACTION_TOP_LEFT);  // -18 taken as 0
}

// Draws from a generator: 20 counted turns, never a move directly followed
// by its opposite, the counter 0 at the end.
TEST(Scramble, RandomDrawsKeepTheRules) {
    generator.seed(12345);
    for (int round = 0; round < 50; ++round) {
        RecordingCube cube;
        cube.scramble(generator_draw);
        const std::vector<int> seen = moves_seen(cube);
        int turns = 0;
        for (size_t i = 0; i < seen.size(); ++i) {
            turns += is_layer_turn(seen[i]);
            if (i > 0) {
                const int a = seen[i - 1], b = seen[i];
                const bool opposite = opposite_code[a - ACTION_TOP_LEFT] == b;
                EXPECT_FALSE(opposite) << "round " << round << ": " << a << " then " << b;
            }
        }
        EXPECT_EQ(turns, 20) << "round " << round;
        EXPECT_EQ(cube.GetMoves(), 0);
    }
}

// scramble() draws from rand(): with the same seed it makes the same moves
// as the seam fed by rand().
TEST(Scramble, DefaultDrawsFromRand) {
    OpenCube by_default, by_seam;
    std::srand(99);
    by_default.scramble();
    std::srand(99);
    by_seam.scramble(std::rand);
    EXPECT_EQ(by_default.state(), by_seam.state());
    EXPECT_FALSE(by_default.IsSolved());
    EXPECT_EQ(by_default.GetMoves(), 0);
}

}  // namespace
