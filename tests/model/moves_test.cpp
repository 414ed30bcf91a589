// The twenty moves checked against the cube's geometry and against each
// other: every move is a rigid quarter turn of whole small cubes.
#include "test_cube.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Vec {
    int x, y, z;
    bool operator==(const Vec& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Outward normal of each face, in face order.
constexpr Vec face_normal[6] = {
    {0, 0, 1},   // FRONT
    {1, 0, 0},   // RIGHT
    {0, 0, -1},  // BACK
    {-1, 0, 0},  // LEFT
    {0, 1, 0},   // TOP
    {0, -1, 0},  // BOTTOM
};

// The small cube that carries position (row, column) of `face`, read with
// the face seen from outside the cube.
Vec small_cube(int face, int row, int col) {
    const std::array<int, 3> c = facelet_cell(face, row, col);
    return {c[0], c[1], c[2]};
}

// Where a facelet sits: its small cube and the outward normal of its face.
struct Place {
    Vec cube, normal;
};

// The place of facelet index i.
Place place_of(int i) {
    const int face = i / 9, k = i % 9;
    return {small_cube(face, k / 3, k % 3), face_normal[face]};
}

// The facelet index at place p; -1 if no facelet sits there.
int facelet_at(const Place& p) {
    for (int i = 0; i < 54; ++i) {
        const Place q = place_of(i);
        if (q.cube == p.cube && q.normal == p.normal)
            return i;
    }
    return -1;
}

enum Axis { X, Y, Z };
constexpr int ALL = 2;  // layer value meaning every small cube

// v turned by +90 degrees (counterclockwise seen from the positive end)
// about `axis`, or by -90 degrees when `quarter` is -1.
Vec turned(Vec v, Axis axis, int quarter) {
    for (int n = 0; n < (quarter > 0 ? 1 : 3); ++n) {
        switch (axis) {
        case X: v = {v.x, -v.z, v.y}; break;
        case Y: v = {v.z, v.y, -v.x}; break;
        case Z: v = {-v.y, v.x, v.z}; break;
        }
    }
    return v;
}

// Coordinate of v along `axis`.
int along(const Vec& v, Axis axis) {
    return axis == X ? v.x : axis == Y ? v.y : v.z;
}

// Each move as a quarter turn: the layer it turns and the direction.
struct Geometry {
    int code;
    Axis axis;
    int layer;    // -1, 0, +1 on the axis, or ALL
    int quarter;  // +1 for +90 degrees, -1 for -90 degrees
};
constexpr Geometry move_geometry[] = {
    {ACTION_TOP_LEFT,               Y,  1,   -1},
    {ACTION_CENTER_LEFT,            Y,  0,   -1},
    {ACTION_BOTTOM_LEFT,            Y, -1,   -1},
    {ACTION_TOP_RIGHT,              Y,  1,   +1},
    {ACTION_CENTER_RIGHT,           Y,  0,   +1},
    {ACTION_BOTTOM_RIGHT,           Y, -1,   +1},
    {ACTION_LEFT_UP,                X, -1,   -1},
    {ACTION_CENTER_UP,              X,  0,   -1},
    {ACTION_RIGHT_UP,               X,  1,   -1},
    {ACTION_LEFT_DOWN,              X, -1,   +1},
    {ACTION_CENTER_DOWN,            X,  0,   +1},
    {ACTION_RIGHT_DOWN,             X,  1,   +1},
    {ACTION_FRONT_CLOCKWISE,        Z,  1,   -1},
    {ACTION_FRONT_COUNTERCLOCKWISE, Z,  1,   +1},
    {ACTION_UP,                     X,  ALL, -1},
    {ACTION_DOWN,                   X,  ALL, +1},
    {ACTION_LEFT,                   Y,  ALL, -1},
    {ACTION_RIGHT,                  Y,  ALL, +1},
    {ACTION_CLOCKWISE,              Z,  ALL, -1},
    {ACTION_COUNTERCLOCKWISE,       Z,  ALL, +1},
};
static_assert(sizeof move_geometry / sizeof move_geometry[0] == 20, "one row per move");

// Names a geometry case by its code in test output.
void PrintTo(const Geometry& g, std::ostream* os) {
    *os << "code " << g.code;
}

class MoveGeometry : public testing::TestWithParam<Geometry> {};

// The move carries every facelet of its layer to the place that the
// quarter turn carries its small cube and normal to, and leaves every
// other facelet where it is.
TEST_P(MoveGeometry, CarriesEveryFaceletWhereTheQuarterTurnTakesIt) {
    const Geometry g = GetParam();
    OpenCube cube;
    cube.label();
    cube.make_move(g.code);
    for (int i = 0; i < 54; ++i) {
        const Place from = place_of(i);
        int to = i;
        if (g.layer == ALL || along(from.cube, g.axis) == g.layer) {
            to = facelet_at({turned(from.cube, g.axis, g.quarter), turned(from.normal, g.axis, g.quarter)});
            ASSERT_GE(to, 0) << "facelet " << i << " turned off the cube";
        }
        EXPECT_EQ(cube.facelets[to], i) << "facelet " << i << " should reach " << to;
    }
}

INSTANTIATE_TEST_SUITE_P(AllMoves, MoveGeometry, testing::ValuesIn(move_geometry),
                         [](const testing::TestParamInfo<Geometry>& item) {
                             return "code" + std::to_string(item.param.code);
                         });

// Each operation by its name makes the move of its code, with the same
// facelets, count and reports as make_move.
TEST(MoveNames, EachNamedOperationIsTheMoveOfItsCode) {
    struct Named {
        int code;
        void (Cube::*operation)();
        const char* name;
    };
    const Named named[] = {
        {ACTION_TOP_LEFT,               &Cube::rotate_top_left,               "rotate_top_left"},
        {ACTION_CENTER_LEFT,            &Cube::rotate_center_left,            "rotate_center_left"},
        {ACTION_BOTTOM_LEFT,            &Cube::rotate_bottom_left,            "rotate_bottom_left"},
        {ACTION_TOP_RIGHT,              &Cube::rotate_top_right,              "rotate_top_right"},
        {ACTION_CENTER_RIGHT,           &Cube::rotate_center_right,           "rotate_center_right"},
        {ACTION_BOTTOM_RIGHT,           &Cube::rotate_bottom_right,           "rotate_bottom_right"},
        {ACTION_LEFT_UP,                &Cube::rotate_left_up,                "rotate_left_up"},
        {ACTION_CENTER_UP,              &Cube::rotate_center_up,              "rotate_center_up"},
        {ACTION_RIGHT_UP,               &Cube::rotate_right_up,               "rotate_right_up"},
        {ACTION_LEFT_DOWN,              &Cube::rotate_left_down,              "rotate_left_down"},
        {ACTION_CENTER_DOWN,            &Cube::rotate_center_down,            "rotate_center_down"},
        {ACTION_RIGHT_DOWN,             &Cube::rotate_right_down,             "rotate_right_down"},
        {ACTION_FRONT_CLOCKWISE,        &Cube::rotate_front_clockwise,        "rotate_front_clockwise"},
        {ACTION_FRONT_COUNTERCLOCKWISE, &Cube::rotate_front_counterclockwise, "rotate_front_counterclockwise"},
        {ACTION_UP,                     &Cube::rotate_up,                     "rotate_up"},
        {ACTION_DOWN,                   &Cube::rotate_down,                   "rotate_down"},
        {ACTION_LEFT,                   &Cube::rotate_left,                   "rotate_left"},
        {ACTION_RIGHT,                  &Cube::rotate_right,                  "rotate_right"},
        {ACTION_CLOCKWISE,              &Cube::rotate_clockwise,              "rotate_clockwise"},
        {ACTION_COUNTERCLOCKWISE,       &Cube::rotate_counterclockwise,       "rotate_counterclockwise"},
    };
    static_assert(sizeof named / sizeof named[0] == ACTION_COUNTERCLOCKWISE - ACTION_TOP_LEFT + 1,
                  "one row per move");
    for (const Named& n : named) {
        RecordingCube by_name, by_code;
        by_name.label();
        by_code.label();
        // Named first: GCC 12 under -fsanitize=bounds miscompiles the
        // one-expression call through a table element's member pointer.
        const auto& operation = n.operation;
        (by_name.*operation)();
        by_code.make_move(n.code);
        EXPECT_EQ(by_name.state(), by_code.state()) << n.name;
        EXPECT_EQ(by_name.GetMoves(), by_code.GetMoves()) << n.name;
        EXPECT_EQ(by_name.reports, by_code.reports) << n.name;
        EXPECT_EQ(by_name.codes(), (std::vector<int>{n.code, 0})) << n.name;
    }
}

// A code that is no move makes none: the state, the count and the reports
// stay as they were.
TEST(MoveNames, CodesThatAreNoMoveMakeNone) {
    const int not_moves[] = {-1, ACTION_NONE, ACTION_RESET, ACTION_SCRAMBLE, ACTION_SOLVE,
                             ACTION_PATTERN1, ACTION_PATTERN4, 100};
    for (int code : not_moves) {
        RecordingCube cube;
        cube.label();
        const auto before = cube.state();
        cube.make_move(code);
        EXPECT_EQ(cube.state(), before) << code;
        EXPECT_EQ(cube.GetMoves(), 0) << code;
        EXPECT_TRUE(cube.reports.empty()) << code;
    }
}

// The layout itself: every place on the surface holds exactly one facelet.
TEST(Layout, EverySurfacePlaceHoldsOneFacelet) {
    for (int i = 0; i < 54; ++i)
        EXPECT_EQ(facelet_at(place_of(i)), i);
}

// A move and the move that undoes it.
struct Pair {
    int code, opposite;
    bool counted;
};
constexpr Pair opposite_pairs[] = {
    {ACTION_TOP_LEFT,        ACTION_TOP_RIGHT,              true},
    {ACTION_CENTER_LEFT,     ACTION_CENTER_RIGHT,           true},
    {ACTION_BOTTOM_LEFT,     ACTION_BOTTOM_RIGHT,           true},
    {ACTION_LEFT_UP,         ACTION_LEFT_DOWN,              true},
    {ACTION_CENTER_UP,       ACTION_CENTER_DOWN,            true},
    {ACTION_RIGHT_UP,        ACTION_RIGHT_DOWN,             true},
    {ACTION_FRONT_CLOCKWISE, ACTION_FRONT_COUNTERCLOCKWISE, true},
    {ACTION_UP,              ACTION_DOWN,                   false},
    {ACTION_LEFT,            ACTION_RIGHT,                  false},
    {ACTION_CLOCKWISE,       ACTION_COUNTERCLOCKWISE,       false},
};

// Names a pair by its codes in test output.
void PrintTo(const Pair& p, std::ostream* os) {
    *os << "codes " << p.code << "/" << p.opposite;
}

class MoveAlgebra : public testing::TestWithParam<Pair> {
protected:
    // A cube with distinct labels, so that any misplaced facelet shows.
    void SetUp() override {
        cube.label();
        before = cube.state();
    }
    OpenCube cube;
    std::array<int32_t, 54> before{};
};

// Four equal moves give back the state; counted moves add 4, rotations 0.
TEST_P(MoveAlgebra, FourEqualMovesGiveBackTheState) {
    for (int code : {GetParam().code, GetParam().opposite}) {
        for (int n = 0; n < 4; ++n) {
            cube.make_move(code);
            if (n < 3) {
                EXPECT_NE(cube.state(), before) << "code " << code << " after " << n + 1;
            }
        }
        EXPECT_EQ(cube.state(), before) << "code " << code;
    }
    EXPECT_EQ(cube.GetMoves(), GetParam().counted ? 8 : 0);
}

// A move followed by its opposite, either way round, gives back the state.
TEST_P(MoveAlgebra, AMoveAndItsOppositeGiveBackTheState) {
    cube.make_move(GetParam().code);
    cube.make_move(GetParam().opposite);
    EXPECT_EQ(cube.state(), before);
    cube.make_move(GetParam().opposite);
    cube.make_move(GetParam().code);
    EXPECT_EQ(cube.state(), before);
    EXPECT_EQ(cube.GetMoves(), GetParam().counted ? 4 : 0);
}

// From the reset state a layer turn unsolves the cube and counts once; a
// whole-cube rotation keeps it solved and does not count.
TEST_P(MoveAlgebra, LayerTurnsUnsolveAndCountRotationsDoNeither) {
    for (int code : {GetParam().code, GetParam().opposite}) {
        OpenCube fresh;
        fresh.make_move(code);
        EXPECT_EQ(fresh.IsSolved(), !GetParam().counted) << "code " << code;
        EXPECT_EQ(fresh.GetMoves(), GetParam().counted ? 1 : 0) << "code " << code;
    }
}

INSTANTIATE_TEST_SUITE_P(OppositePairs, MoveAlgebra, testing::ValuesIn(opposite_pairs),
                         [](const testing::TestParamInfo<Pair>& item) {
                             return "code" + std::to_string(item.param.code);
                         });

// A single whole-cube rotation equals the three layer turns about its axis
// in the same direction.
TEST(MoveAlgebra, SingleRotationEqualsItsThreeLayerTurns) {
    struct Case {
        int rotation, layers[3];
    };
    const Case cases[] = {
        {ACTION_UP,    {ACTION_LEFT_UP,   ACTION_CENTER_UP,    ACTION_RIGHT_UP}},
        {ACTION_DOWN,  {ACTION_LEFT_DOWN, ACTION_CENTER_DOWN,  ACTION_RIGHT_DOWN}},
        {ACTION_LEFT,  {ACTION_TOP_LEFT,  ACTION_CENTER_LEFT,  ACTION_BOTTOM_LEFT}},
        {ACTION_RIGHT, {ACTION_TOP_RIGHT, ACTION_CENTER_RIGHT, ACTION_BOTTOM_RIGHT}},
    };
    for (const Case& c : cases) {
        OpenCube whole, layered;
        whole.label();
        layered.label();
        whole.make_move(c.rotation);
        for (int code : c.layers)
            layered.make_move(code);
        EXPECT_EQ(whole.state(), layered.state()) << "code " << c.rotation;
    }
}

// Colours seen after single moves from the reset state.
TEST(MoveColours, FrontClockwiseFromReset) {
    OpenCube cube;
    cube.rotate_front_clockwise();
    for (int k : {0, 3, 6})
        EXPECT_EQ(cube.facelets[9 * RIGHT + k], BLUE);
    for (int k : {6, 7, 8})
        EXPECT_EQ(cube.facelets[9 * TOP + k], WHITE);
    for (int k : {2, 5, 8})
        EXPECT_EQ(cube.facelets[9 * LEFT + k], GREEN);
    for (int k : {0, 1, 2})
        EXPECT_EQ(cube.facelets[9 * BOTTOM + k], YELLOW);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(cube.facelets[9 * FRONT + k], RED);
}

TEST(MoveColours, WholeCubeUpFromReset) {
    OpenCube cube;
    cube.rotate_up();
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(cube.facelets[9 * TOP + k], RED);
        EXPECT_EQ(cube.facelets[9 * BACK + k], BLUE);
        EXPECT_EQ(cube.facelets[9 * BOTTOM + k], ORANGE);
        EXPECT_EQ(cube.facelets[9 * FRONT + k], GREEN);
    }
    EXPECT_TRUE(cube.IsSolved());
    EXPECT_EQ(cube.GetMoves(), 0);
}

}  // namespace
