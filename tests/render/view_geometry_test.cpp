// The show drawing's view geometry without OpenGL, on matrices built on the
// CPU: the eye found from the modelview, the small cubes' cells and face
// directions against the facelet layout, the rigid bodies and their order
// far to near, the faces drawn, and window boxes, each on a table of camera
// positions and poses whose answers are worked out by hand.
#include "cpu_camera.h"
#include "render/view_geometry.h"
#include "test_cube.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace view_geometry;
using cube_tables::small_cubes;

// A camera of the show's kind: tilt about x, turn about y, distance, scale.
struct Camera {
    double tilt, turn, distance, scale;
};

std::string name_of(const Camera& c) {
    return "camera tilt " + std::to_string(c.tilt) + " turn " + std::to_string(c.turn) + " distance " +
           std::to_string(c.distance) + " scale " + std::to_string(c.scale);
}

Matrix modelview_of(const Camera& c) {
    return cpu_camera::modelview(c.tilt, c.turn, c.distance, c.scale);
}

// The eye worked out from the camera: (0, 0, distance) turned back by the
// tilt about x and the turn about y, in units of the scale.
Vec3 expected_eye(const Camera& c) {
    const double t = c.tilt * M_PI / 180, u = c.turn * M_PI / 180, d = c.distance / c.scale;
    return {-d * std::cos(t) * std::sin(u), d * std::sin(t), d * std::cos(t) * std::cos(u)};
}

const Camera SHOW{20, -20, 20, 2};

// ---------------------------------------------------------------------------
// The eye

TEST(Eye, FoundFromTheModelviewOnATableOfCameras) {
    const Camera cameras[] = {
        SHOW,          {0, 0, 20, 2},   {89, 0, 20, 2},   {-35, 160, 20, 2}, {-60, -100, 20, 2},
        {5, 93, 20, 2}, {30, 45, 7, 1},  {0, 180, 20, 0.5}, {-90, 0, 12, 2},
    };
    for (const Camera& c : cameras) {
        SCOPED_TRACE(name_of(c));
        Vec3 eye{};
        ASSERT_TRUE(eye_of_modelview(modelview_of(c), eye));
        const Vec3 want = expected_eye(c);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(eye[k], want[k], 1e-9) << "coordinate " << k;
    }
}

TEST(Eye, NoEyeForAProjectiveOrSingularMatrix) {
    Vec3 eye{};
    EXPECT_FALSE(eye_of_modelview(cpu_camera::multiply(cpu_camera::projection(300, 200), modelview_of(SHOW)), eye));
    EXPECT_FALSE(eye_of_modelview(cpu_camera::scaling(0), eye));
    Matrix flat = modelview_of(SHOW);
    for (int r = 0; r < 3; ++r) flat[4 * 2 + r] = 0;  // z is dropped
    EXPECT_FALSE(eye_of_modelview(flat, eye));
}

// ---------------------------------------------------------------------------
// Cells and face directions

// The outward normal of each face of the puzzle, in face order.
constexpr int FACE_NORMAL[6][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};

// Every sticker lies on its facelet's small cube and faces out of the
// facelet's face; the six faces of a small cube point six ways.
TEST(Layout, StickersFaceOutOfTheirFaceletsFaces) {
    int stickers = 0;
    for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
        const int* p = cell_of(i);
        for (int f = 0; f < small_cubes[i].sides; ++f) {
            const int facelet = small_cubes[i].facelet[f];
            const std::array<int, 3> want = facelet_cell(facelet / 9, facelet % 9 / 3, facelet % 3);
            EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), want) << "small cube " << i << " sticker " << f;
            const int* d = direction_of(i, f);
            const int* n = FACE_NORMAL[facelet / 9];
            EXPECT_TRUE(d[0] == n[0] && d[1] == n[1] && d[2] == n[2])
                << "small cube " << i << " sticker " << f << " faces the wrong way";
            ++stickers;
        }
        std::map<std::array<int, 3>, int> ways;
        for (int f = 0; f < FACE_COUNT; ++f) {
            const int* d = direction_of(i, f);
            EXPECT_EQ(std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]), 1) << "small cube " << i << " face " << f;
            ++ways[{d[0], d[1], d[2]}];
        }
        EXPECT_EQ(ways.size(), 6u) << "small cube " << i;
    }
    EXPECT_EQ(stickers, 54);
}

// ---------------------------------------------------------------------------
// Bodies and their order

// The nine slice angles with one group's angles set: rows, columns or
// sections (0, 1, 2), three values top/left/front first.
std::array<float, 9> angles_of(int group, std::array<float, 3> values) {
    std::array<float, 9> a{};
    for (int i = 0; i < 3; ++i) a[3 * group + i] = values[i];
    return a;
}
constexpr int ROWS = 0, COLUMNS = 1, SECTIONS = 2;
constexpr int X = 0, Y = 1, Z = 2;

struct BodyCase {
    const char* name;
    bool turned;
    std::array<float, 9> angles;
    Vec3 eye;
    int axis, count;
    std::array<int, 3> body_of_layer;
    std::vector<int> order;  // far to near
};

TEST(Bodies, GroupedAndOrderedFarToNearOnATableOfEyes) {
    const BodyCase cases[] = {
        {"at rest", false, {}, {3, 3, 9}, Y, 1, {0, 0, 0}, {0}},
        {"angles ignored when not turned", false, angles_of(ROWS, {-30, 0, 0}), {3, 3, 9}, Y, 1, {0, 0, 0}, {0}},
        {"top row turned, eye above", true, angles_of(ROWS, {-30, 0, 0}), {0, 10, 0}, Y, 2, {0, 1, 1}, {1, 0}},
        {"top row turned, eye below", true, angles_of(ROWS, {-30, 0, 0}), {0, -10, 0}, Y, 2, {0, 1, 1}, {0, 1}},
        {"top row turned, eye level with the rest", true, angles_of(ROWS, {-30, 0, 0}), {9, 0, 2}, Y, 2,
         {0, 1, 1}, {0, 1}},
        {"bottom row turned, eye above", true, angles_of(ROWS, {0, 0, 60}), {1, 8, 5}, Y, 2, {0, 0, 1}, {1, 0}},
        {"middle column turned, eye right", true, angles_of(COLUMNS, {0, 45, 0}), {10, 0, 0}, X, 3, {0, 1, 2},
         {0, 1, 2}},
        {"middle column turned, eye left", true, angles_of(COLUMNS, {0, 45, 0}), {-10, 1, 1}, X, 3, {0, 1, 2},
         {2, 1, 0}},
        {"middle column turned, eye in its slab", true, angles_of(COLUMNS, {0, 45, 0}), {0.2, 1, 10}, X, 3,
         {0, 1, 2}, {0, 2, 1}},
        {"front section turned, eye behind", true, angles_of(SECTIONS, {-20, 0, 0}), {1, 2, -9}, Z, 2, {0, 1, 1},
         {0, 1}},
        {"front section turned, eye in front", true, angles_of(SECTIONS, {-20, 0, 0}), {1, 2, 9}, Z, 2,
         {0, 1, 1}, {1, 0}},
        {"whole cube turning is one body", true, angles_of(SECTIONS, {-45, -45, -45}), {3, 3, 9}, Z, 1,
         {0, 0, 0}, {0}},
        {"outer columns alike, middle apart", true, angles_of(COLUMNS, {30, 0, 30}), {10, 0, 0}, X, 3,
         {0, 1, 2}, {0, 1, 2}},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bodies b{};
        ASSERT_TRUE(find_bodies(c.turned, c.angles.data(), b));
        EXPECT_EQ(b.axis, c.axis);
        ASSERT_EQ(b.count, c.count);
        EXPECT_EQ((std::array<int, 3>{b.body_of_layer[0], b.body_of_layer[1], b.body_of_layer[2]}), c.body_of_layer);
        int order[3] = {-1, -1, -1};
        order_bodies(b, c.eye, order);
        EXPECT_EQ(std::vector<int>(order, order + b.count), c.order);
    }
}

TEST(Bodies, SlicesOfTwoAxesHaveNoDrawingOrder) {
    std::array<float, 9> a{};
    a[0] = -30;     // the top row
    a[6 + 1] = 30;  // the middle section
    Bodies b{};
    EXPECT_FALSE(find_bodies(true, a.data(), b));
    EXPECT_TRUE(find_bodies(false, a.data(), b)) << "not turned: the angles do not count";
}

TEST(Bodies, EachSmallCubeBelongsToTheBodyOfItsLayer) {
    Bodies b{};
    ASSERT_TRUE(find_bodies(true, angles_of(COLUMNS, {0, 45, 0}).data(), b));
    int per_body[3] = {0, 0, 0};
    for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
        const int body = body_of_cube(b, i);
        EXPECT_EQ(body, cell_of(i)[0] + 1) << "small cube " << i;
        ++per_body[body];
    }
    EXPECT_EQ(per_body[0], 9);
    EXPECT_EQ(per_body[1], 8);  // the hidden centre is not drawn
    EXPECT_EQ(per_body[2], 9);
}

// ---------------------------------------------------------------------------
// The faces drawn

// Shown faces counted by body and by the way they point in their body.
using Tally = std::map<std::pair<int, std::array<int, 3>>, int>;
const std::array<int, 3> PLUS_X{1, 0, 0}, MINUS_X{-1, 0, 0}, PLUS_Y{0, 1, 0}, MINUS_Y{0, -1, 0}, PLUS_Z{0, 0, 1},
    MINUS_Z{0, 0, -1};

struct CullCase {
    const char* name;
    Camera camera;
    bool turned;
    std::array<float, 9> angles;
    Tally shown;
};

TEST(Culling, OnlyTheFacesTheEyeCanSeeOnATableOfCameras) {
    const CullCase cases[] = {
        {"show camera at rest: front, top, right", SHOW, false, {},
         {{{0, PLUS_Z}, 9}, {{0, PLUS_Y}, 9}, {{0, PLUS_X}, 9}}},
        {"from below behind: back, left, bottom", {-25, 160, 20, 2}, false, {},
         {{{0, MINUS_Z}, 9}, {{0, MINUS_Y}, 9}, {{0, MINUS_X}, 9}}},
        {"straight in front: front only", {0, 0, 20, 2}, false, {}, {{{0, PLUS_Z}, 9}}},
        {"nearly above: top only", {89, 0, 20, 2}, false, {}, {{{0, PLUS_Y}, 9}}},
        {"left, a little above: left only", {5, 93, 20, 2}, false, {}, {{{0, MINUS_X}, 9}}},
        {"below right: right and bottom", {-60, -100, 20, 2}, false, {},
         {{{0, PLUS_X}, 9}, {{0, MINUS_Y}, 9}}},
        // Near the edge: the eye 0.3 below the plane of the top sees no top,
        // 0.005 above it sees the top (OpenGL's culling decides the rest).
        {"eye a little below the top's plane: front only", {std::asin(1.2 / 10) * 180 / M_PI, 0, 20, 2}, false,
         {}, {{{0, PLUS_Z}, 9}}},
        {"eye just above the top's plane: front and top", {std::asin(1.505 / 10) * 180 / M_PI, 0, 20, 2}, false,
         {}, {{{0, PLUS_Z}, 9}, {{0, PLUS_Y}, 9}}},
        // The turned top layer shows its top; below it the rest shows the
        // tops of its eight middle-row cubes (the centre is not drawn).
        {"top row turned, from above", {90, 0, 20, 2}, true, angles_of(ROWS, {-45, 0, 0}),
         {{{0, PLUS_Y}, 9}, {{1, PLUS_Y}, 8}}},
        // Each column shows the side that faces right: the outer face of the
        // right column, and the faces the turn opens up between columns.
        {"middle column turned, from the right", {0, -90, 20, 2}, true, angles_of(COLUMNS, {0, 45, 0}),
         {{{2, PLUS_X}, 9}, {{1, PLUS_X}, 8}, {{0, PLUS_X}, 9}}},
        // A quarter turn left of the whole cube brings the template's right
        // side to the front and its back side to the right.
        {"whole cube a quarter turn left, show camera", SHOW, true, angles_of(ROWS, {-90, -90, -90}),
         {{{0, PLUS_X}, 9}, {{0, PLUS_Y}, 9}, {{0, MINUS_Z}, 9}}},
    };
    for (const CullCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 eye{};
        ASSERT_TRUE(eye_of_modelview(modelview_of(c.camera), eye));
        Bodies b{};
        ASSERT_TRUE(find_bodies(c.turned, c.angles.data(), b));
        const ShownFaces shown = shown_faces(b, eye);
        Tally tally;
        for (int i = 0; i < SMALL_CUBE_COUNT; ++i)
            for (int f = 0; f < FACE_COUNT; ++f)
                if (shown.face[i][f]) {
                    const int* d = direction_of(i, f);
                    ++tally[{body_of_cube(b, i), {d[0], d[1], d[2]}}];
                }
        EXPECT_EQ(tally, c.shown);
    }
}

// ---------------------------------------------------------------------------
// Window boxes

constexpr int VIEWPORT[4] = {0, 0, 300, 200};

TEST(WindowBoxes, TheCubesCentreLandsMidViewport) {
    const struct {
        int viewport[4];
        double x, y;
    } cases[] = {
        {{0, 0, 300, 200}, 150, 100},
        {{-40, -10, 300, 200}, 110, 90},  // a window larger than the drawable, as when embedded
        {{0, 0, 64, 64}, 32, 32},
    };
    for (const auto& c : cases) {
        const WindowProjection window(modelview_of(SHOW), cpu_camera::projection(c.viewport[2], c.viewport[3]),
                                      c.viewport);
        const double centre[1][3] = {{0, 0, 0}};
        ScreenBox box{};
        ASSERT_TRUE(window.box(centre, 1, box));
        EXPECT_NEAR(box.x0, c.x - BOX_MARGIN, 1e-9);
        EXPECT_NEAR(box.x1, c.x + BOX_MARGIN, 1e-9);
        EXPECT_NEAR(box.y0, c.y - BOX_MARGIN, 1e-9);
        EXPECT_NEAR(box.y1, c.y + BOX_MARGIN, 1e-9);
    }
}

TEST(WindowBoxes, BoxesSpanTheirPointsAndRefusePointsBehindTheEye) {
    // Straight in front: +x is to the right and +y up in the window.
    const WindowProjection window(modelview_of({0, 0, 20, 2}), cpu_camera::projection(300, 200), VIEWPORT);
    const double corners[2][3] = {{-1.5, -1.5, 1.5}, {1.5, 1.5, 1.5}};
    ScreenBox box{};
    ASSERT_TRUE(window.box(corners, 2, box));
    EXPECT_LT(box.x0 + BOX_MARGIN, 150);
    EXPECT_GT(box.x1 - BOX_MARGIN, 150);
    EXPECT_LT(box.y0 + BOX_MARGIN, 100);
    EXPECT_GT(box.y1 - BOX_MARGIN, 100);
    // Symmetric about the centre.
    EXPECT_NEAR(box.x0 + box.x1, 300, 1e-9);
    EXPECT_NEAR(box.y0 + box.y1, 200, 1e-9);
    const double behind[2][3] = {{0, 0, 0}, {0, 0, 12}};  // the eye is at z = 10
    EXPECT_FALSE(window.box(behind, 2, box));
}

TEST(WindowBoxes, OverlapOnATableOfBoxes) {
    const struct {
        ScreenBox a, b;
        bool overlap;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true},
        {{0, 0, 10, 10}, {10, 10, 20, 20}, true},  // a shared corner
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false},
        {{0, 0, 10, 10}, {0, 11, 10, 20}, false},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},  // inside
        {{0, 0, 10, 10}, {-5, 4, 15, 6}, true},  // across
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overlap(c.a, c.b), c.overlap);
        EXPECT_EQ(overlap(c.b, c.a), c.overlap);
    }
}

// A black face may cover a sticker only where their boxes meet.
TEST(StickerCover, BlackFacesCoverOnlyNearRecordedStickers) {
    const WindowProjection window(modelview_of({0, 0, 20, 2}), cpu_camera::projection(300, 200), VIEWPORT);
    Bodies b{};
    ASSERT_TRUE(find_bodies(false, angles_of(ROWS, {}).data(), b));
    StickerCover cover(window, b);
    const int top_left = 0, centre = 4, bottom_right = 8;  // front-layer small cubes
    EXPECT_FALSE(cover.may_cover(top_left, 0)) << "nothing recorded yet";
    cover.add_sticker(top_left, 0);  // F0
    EXPECT_TRUE(cover.may_cover(top_left, 0));
    EXPECT_TRUE(cover.may_cover(centre, 0)) << "the boxes of neighbours touch";
    EXPECT_FALSE(cover.may_cover(bottom_right, 0)) << "far from F0";
}

// With the eye so close that a face reaches behind it, no box can be made
// and every black face counts as covering.
TEST(StickerCover, AnUnboxableStickerMakesEveryFaceCover) {
    const WindowProjection window(cpu_camera::translation(0, 0, -1), cpu_camera::projection(300, 200), VIEWPORT);
    Bodies b{};
    ASSERT_TRUE(find_bodies(false, angles_of(ROWS, {}).data(), b));
    StickerCover cover(window, b);
    const int top_left = 0, bottom_right = 8;
    cover.add_sticker(top_left, 0);  // at z = 1.51: behind the eye at z = 1
    EXPECT_TRUE(cover.may_cover(bottom_right, 0));
}

}  // namespace
