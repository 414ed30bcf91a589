// The notification contract of the moves: status(code) before the move,
// status(0) after, only while notify holds 1.
#include "test_cube.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MoveCase {
    int code;
    bool counted;
};
constexpr MoveCase all_moves[] = {
    {ACTION_TOP_LEFT, true},         {ACTION_CENTER_LEFT, true},
    {ACTION_BOTTOM_LEFT, true},      {ACTION_TOP_RIGHT, true},
    {ACTION_CENTER_RIGHT, true},     {ACTION_BOTTOM_RIGHT, true},
    {ACTION_LEFT_UP, true},          {ACTION_CENTER_UP, true},
    {ACTION_RIGHT_UP, true},         {ACTION_LEFT_DOWN, true},
    {ACTION_CENTER_DOWN, true},      {ACTION_RIGHT_DOWN, true},
    {ACTION_FRONT_CLOCKWISE, true},  {ACTION_FRONT_COUNTERCLOCKWISE, true},
    {ACTION_UP, false},              {ACTION_DOWN, false},
    {ACTION_LEFT, false},            {ACTION_RIGHT, false},
    {ACTION_CLOCKWISE, false},       {ACTION_COUNTERCLOCKWISE, false},
};
static_assert(sizeof all_moves / sizeof all_moves[0] == 20, "every move");

// Names a move case by its code in test output.
void PrintTo(const MoveCase& m, std::ostream* os) {
    *os << "code " << m.code;
}

class Notification : public testing::TestWithParam<MoveCase> {
protected:
    // A labelled cube with a counter away from 0.
    void SetUp() override {
        cube.label();
        cube.moves = 7;
        before = cube.state();
    }
    RecordingCube cube;
    std::array<int32_t, 54> before{};
};

// One status(code) seeing the old facelets and count, then one status(0)
// seeing the new facelets and the raised count (composites included).
TEST_P(Notification, ReportsCodeBeforeAndZeroAfter) {
    const MoveCase m = GetParam();
    cube.make_move(m.code);
    const int32_t after = m.counted ? 8 : 7;
    ASSERT_EQ(cube.reports.size(), 2u);
    EXPECT_EQ(cube.reports[0], (Report{m.code, 7, 1}));
    EXPECT_EQ(cube.reports[1], (Report{0, after, 1}));
    EXPECT_EQ(cube.seen[0], before);
    EXPECT_EQ(cube.seen[1], cube.state());
    EXPECT_NE(cube.state(), before);
    EXPECT_EQ(cube.GetMoves(), after);
    EXPECT_EQ(cube.notify, 1);
}

// With notify other than 1 a move reports nothing, changes the facelets
// and the counter exactly as with notification on, and leaves the flag.
TEST_P(Notification, SilentWhileNotifyIsNotOne) {
    const MoveCase m = GetParam();
    OpenCube loud;
    loud.label();
    loud.moves = 7;
    loud.make_move(m.code);
    for (int flag : {0, 2}) {
        RecordingCube quiet;
        quiet.label();
        quiet.moves = 7;
        quiet.notify = static_cast<uint8_t>(flag);
        quiet.make_move(m.code);
        EXPECT_TRUE(quiet.reports.empty()) << "notify " << flag;
        EXPECT_EQ(quiet.state(), loud.state()) << "notify " << flag;
        EXPECT_EQ(quiet.GetMoves(), loud.GetMoves()) << "notify " << flag;
        EXPECT_EQ(quiet.notify, flag);
    }
}

INSTANTIATE_TEST_SUITE_P(AllMoves, Notification, testing::ValuesIn(all_moves),
                         [](const testing::TestParamInfo<MoveCase>& item) {
                             return "code" + std::to_string(item.param.code);
                         });

// The flag for the closing report is read after status(code) returns: an
// observer that switches notification off inside status(code) gets no
// status(0) for that move, and the move still happens.
class SilencingCube : public RecordingCube {
public:
    void status(int code) override {
        RecordingCube::status(code);
        if (code != 0)
            notify = 0;
    }
};

TEST(Notification, FlagIsReadAfterTheFirstReport) {
    for (int code : {ACTION_TOP_LEFT, ACTION_LEFT, ACTION_CLOCKWISE}) {
        SilencingCube cube;
        cube.make_move(code);
        EXPECT_EQ(cube.codes(), (std::vector<int>{code})) << "code " << code;
        EXPECT_FALSE(cube.state() == OpenCube().state()) << "code " << code;
        EXPECT_EQ(cube.notify, 0);
    }
}

}  // namespace
