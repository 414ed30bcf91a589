// The animated cube: action thread, animation handshake and the OpenGL
// drawing of the 26 visible small cubes.
#include "render/glcube.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// ---------------------------------------------------------------------------
// Actions

constexpr int ACTION_COUNT = ACTION_PATTERN4 + 1;

// The model operation run for each action code; 0 has none.
using Operation = void (Cube::*)();
constexpr Operation action_operations[] = {
    nullptr,                               //  0 no action
    &Cube::reset,                          //  1
    &Cube::scramble,                       //  2
    &Cube::solve,                          //  3
    &Cube::rotate_top_left,                //  4
    &Cube::rotate_center_left,             //  5
    &Cube::rotate_bottom_left,             //  6
    &Cube::rotate_top_right,               //  7
    &Cube::rotate_center_right,            //  8
    &Cube::rotate_bottom_right,            //  9
    &Cube::rotate_left_up,                 // 10
    &Cube::rotate_center_up,               // 11
    &Cube::rotate_right_up,                // 12
    &Cube::rotate_left_down,               // 13
    &Cube::rotate_center_down,             // 14
    &Cube::rotate_right_down,              // 15
    &Cube::rotate_front_clockwise,         // 16
    &Cube::rotate_front_counterclockwise,  // 17
    &Cube::rotate_up,                      // 18
    &Cube::rotate_down,                    // 19
    &Cube::rotate_left,                    // 20
    &Cube::rotate_right,                   // 21
    &Cube::rotate_clockwise,               // 22
    &Cube::rotate_counterclockwise,        // 23
    &Cube::DoPattern1,                     // 24
    &Cube::DoPattern2,                     // 25
    &Cube::DoPattern3,                     // 26
    &Cube::DoPattern4,                     // 27
};
static_assert(sizeof action_operations / sizeof action_operations[0] == ACTION_COUNT,
              "one operation per action code");

constexpr int FIRST_MOVE = ACTION_TOP_LEFT;
constexpr int LAST_MOVE = ACTION_COUNTERCLOCKWISE;

// ---------------------------------------------------------------------------
// Start angles

// The slice groups, each of three angles.
enum Group : int { ROWS, COLUMNS, SECTIONS };
constexpr int ALL_SLICES = -1;

// The tiny angle, in degrees, at which a move starts its slices turning.
constexpr float START_ANGLE = 0.00001f;
constexpr double DEGREES_PER_SECOND = 180.0;
constexpr float QUARTER_TURN = 90.0f;

// The slices a move turns and the sign of its turn.
struct StartAngle {
    int code;
    Group group;
    int slice;   // 0..2, or ALL_SLICES for a whole-cube rotation
    float sign;  // -1: a -90 degree turn, +1: a +90 degree turn
};
constexpr StartAngle start_angles[] = {
    {ACTION_TOP_LEFT,               ROWS,     0,          -1},
    {ACTION_CENTER_LEFT,            ROWS,     1,          -1},
    {ACTION_BOTTOM_LEFT,            ROWS,     2,          -1},
    {ACTION_TOP_RIGHT,              ROWS,     0,          +1},
    {ACTION_CENTER_RIGHT,           ROWS,     1,          +1},
    {ACTION_BOTTOM_RIGHT,           ROWS,     2,          +1},
    {ACTION_LEFT_UP,                COLUMNS,  0,          -1},
    {ACTION_CENTER_UP,              COLUMNS,  1,          -1},
    {ACTION_RIGHT_UP,               COLUMNS,  2,          -1},
    {ACTION_LEFT_DOWN,              COLUMNS,  0,          +1},
    {ACTION_CENTER_DOWN,            COLUMNS,  1,          +1},
    {ACTION_RIGHT_DOWN,             COLUMNS,  2,          +1},
    {ACTION_FRONT_CLOCKWISE,        SECTIONS, 0,          -1},
    {ACTION_FRONT_COUNTERCLOCKWISE, SECTIONS, 0,          +1},
    {ACTION_UP,                     COLUMNS,  ALL_SLICES, -1},
    {ACTION_DOWN,                   COLUMNS,  ALL_SLICES, +1},
    {ACTION_LEFT,                   ROWS,     ALL_SLICES, -1},
    {ACTION_RIGHT,                  ROWS,     ALL_SLICES, +1},
    {ACTION_CLOCKWISE,              SECTIONS, ALL_SLICES, -1},
    {ACTION_COUNTERCLOCKWISE,       SECTIONS, ALL_SLICES, +1},
};
static_assert(sizeof start_angles / sizeof start_angles[0] == LAST_MOVE - FIRST_MOVE + 1,
              "one row per movement code");

// True when every row of start_angles sits at its own code.
constexpr bool start_angles_in_order() {
    for (int i = 0; i <= LAST_MOVE - FIRST_MOVE; ++i)
        if (start_angles[i].code != FIRST_MOVE + i) return false;
    return true;
}
static_assert(start_angles_in_order(), "start_angles rows out of code order");

// ---------------------------------------------------------------------------
// Geometry and colours

// A unit cube centred at the origin.
constexpr GLfloat cube_vertices[8][3] = {
    {-0.5f, -0.5f, -0.5f},  // 0
    { 0.5f, -0.5f, -0.5f},  // 1
    { 0.5f,  0.5f, -0.5f},  // 2
    {-0.5f,  0.5f, -0.5f},  // 3
    {-0.5f, -0.5f,  0.5f},  // 4
    { 0.5f, -0.5f,  0.5f},  // 5
    { 0.5f,  0.5f,  0.5f},  // 6
    {-0.5f,  0.5f,  0.5f},  // 7
};

// Each face's corners, counterclockwise seen from outside.
constexpr GLubyte cubeFrontIndices[4]  = {4, 5, 6, 7};  // z = +0.5
constexpr GLubyte cubeTopIndices[4]    = {2, 3, 7, 6};  // y = +0.5
constexpr GLubyte cubeLeftIndices[4]   = {0, 4, 7, 3};  // x = -0.5
constexpr GLubyte cubeBackIndices[4]   = {0, 3, 2, 1};  // z = -0.5
constexpr GLubyte cubeBottomIndices[4] = {0, 1, 5, 4};  // y = -0.5
constexpr GLubyte cubeRightIndices[4]  = {1, 2, 6, 5};  // x = +0.5

// A directional light.
constexpr GLfloat light0_position[4] = {1, 1, 1, 0};

constexpr GLfloat cube_mat_red[4]    = {0.8f, 0.0f, 0.0f, 1.0f};
constexpr GLfloat cube_mat_yellow[4] = {0.8f, 0.8f, 0.0f, 1.0f};
constexpr GLfloat cube_mat_orange[4] = {0.9f, 0.4f, 0.0f, 1.0f};
constexpr GLfloat cube_mat_white[4]  = {0.9f, 0.9f, 0.9f, 1.0f};
constexpr GLfloat cube_mat_blue[4]   = {0.0f, 0.0f, 0.8f, 1.0f};
constexpr GLfloat cube_mat_green[4]  = {0.0f, 0.6f, 0.0f, 1.0f};
constexpr GLfloat cube_mat_black[4]  = {0.0f, 0.0f, 0.0f, 1.0f};

// The materials by colour number.
constexpr const GLfloat* cube_materials[] = {
    cube_mat_red, cube_mat_yellow, cube_mat_orange, cube_mat_white,
    cube_mat_blue, cube_mat_green, cube_mat_black,
};
static_assert(sizeof cube_materials / sizeof cube_materials[0] == BLACK + 1, "one material per colour");

// The faces of a small cube in drawing order; the first three carry the
// stickers of the templates (front, top, left).
struct Face {
    const GLubyte* indices;
    GLfloat normal[3];
    GLfloat sticker_scale[3];  // a sticker: 0.9 in the face, 1.005 along the normal
};
constexpr Face faces[] = {
    {cubeFrontIndices,  { 0,  0,  1}, {0.9f,   0.9f,   1.005f}},
    {cubeTopIndices,    { 0,  1,  0}, {0.9f,   1.005f, 0.9f}},
    {cubeLeftIndices,   {-1,  0,  0}, {1.005f, 0.9f,   0.9f}},
    {cubeBackIndices,   { 0,  0, -1}, {1, 1, 1}},
    {cubeBottomIndices, { 0, -1,  0}, {1, 1, 1}},
    {cubeRightIndices,  { 1,  0,  0}, {1, 1, 1}},
};
constexpr int FACE_COUNT = sizeof faces / sizeof faces[0];
constexpr int MAX_STICKERS = 3;
static_assert(FACE_COUNT == 6, "six faces per small cube");

// ---------------------------------------------------------------------------
// The 26 visible small cubes

enum Layer : int { FRONT_LAYER, MIDDLE_LAYER, BACK_LAYER };

// One orientation rotation: glRotatef(angle, x, y, z).
struct Rotation {
    GLfloat angle, x, y, z;
};
constexpr Rotation ABOUT_X_90      = { 90, 1, 0, 0};
constexpr Rotation ABOUT_X_MINUS90 = {-90, 1, 0, 0};
constexpr Rotation ABOUT_Y_90      = { 90, 0, 1, 0};
constexpr Rotation ABOUT_Y_MINUS90 = {-90, 0, 1, 0};
constexpr Rotation ABOUT_Y_180     = {180, 0, 1, 0};
constexpr Rotation ABOUT_Z_90      = { 90, 0, 0, 1};
constexpr Rotation ABOUT_Z_MINUS90 = {-90, 0, 0, 1};
constexpr Rotation ABOUT_Z_180     = {180, 0, 0, 1};

constexpr int MAX_ROTATIONS = 3;

// A small cube: where it sits, how its template is turned, which facelets
// its stickers show (in the template's order: front, top, left).
struct SmallCube {
    Layer layer;
    int row, column;
    int rotation_count;
    Rotation rotations[MAX_ROTATIONS];
    int sides;
    int facelet[MAX_STICKERS];
};

// Rows in drawing order: layer front to back, row top to bottom, column
// left to right.  The middle layer's centre is hidden and has no row.
constexpr SmallCube small_cubes[] = {
    {FRONT_LAYER,  0, 0, 0, {},                                     3, { 0, 42, 29}},  // F0 U6 L2
    {FRONT_LAYER,  0, 1, 0, {},                                     2, { 1, 43}},      // F1 U7
    {FRONT_LAYER,  0, 2, 1, {ABOUT_Y_90},                           3, { 9, 44,  2}},  // R0 U8 F2
    {FRONT_LAYER,  1, 0, 1, {ABOUT_Z_90},                           2, { 3, 32}},      // F3 L5
    {FRONT_LAYER,  1, 1, 0, {},                                     1, { 4}},          // F4
    {FRONT_LAYER,  1, 2, 1, {ABOUT_Z_MINUS90},                      2, { 5, 12}},      // F5 R3
    {FRONT_LAYER,  2, 0, 1, {ABOUT_Z_90},                           3, { 6, 35, 45}},  // F6 L8 D0
    {FRONT_LAYER,  2, 1, 1, {ABOUT_Z_180},                          2, { 7, 46}},      // F7 D1
    {FRONT_LAYER,  2, 2, 2, {ABOUT_Y_90, ABOUT_Z_90},               3, {15,  8, 47}},  // R6 F8 D2
    {MIDDLE_LAYER, 0, 0, 1, {ABOUT_Y_MINUS90},                      2, {28, 39}},      // L1 U3
    {MIDDLE_LAYER, 0, 1, 1, {ABOUT_X_MINUS90},                      1, {40}},          // U4
    {MIDDLE_LAYER, 0, 2, 1, {ABOUT_Y_90},                           2, {10, 41}},      // R1 U5
    {MIDDLE_LAYER, 1, 0, 1, {ABOUT_Y_MINUS90},                      1, {31}},          // L4
    {MIDDLE_LAYER, 1, 2, 1, {ABOUT_Y_90},                           1, {13}},          // R4
    {MIDDLE_LAYER, 2, 0, 2, {ABOUT_Z_180, ABOUT_Y_90},              2, {34, 48}},      // L7 D3
    {MIDDLE_LAYER, 2, 1, 1, {ABOUT_X_90},                           1, {49}},          // D4
    {MIDDLE_LAYER, 2, 2, 2, {ABOUT_Z_180, ABOUT_Y_MINUS90},         2, {16, 50}},      // R7 D5
    {BACK_LAYER,   0, 0, 1, {ABOUT_Y_MINUS90},                      3, {27, 36, 20}},  // L0 U0 B2
    {BACK_LAYER,   0, 1, 1, {ABOUT_Y_180},                          2, {19, 37}},      // B1 U1
    {BACK_LAYER,   0, 2, 1, {ABOUT_Y_180},                          3, {18, 38, 11}},  // B0 U2 R2
    {BACK_LAYER,   1, 0, 2, {ABOUT_Y_180, ABOUT_Z_MINUS90},         2, {23, 30}},      // B5 L3
    {BACK_LAYER,   1, 1, 1, {ABOUT_Y_180},                          1, {22}},          // B4
    {BACK_LAYER,   1, 2, 2, {ABOUT_Y_180, ABOUT_Z_90},              2, {21, 14}},      // B3 R5
    {BACK_LAYER,   2, 0, 3, {ABOUT_Y_180, ABOUT_Y_90, ABOUT_Z_90},  3, {33, 26, 51}},  // L6 B8 D6
    {BACK_LAYER,   2, 1, 2, {ABOUT_Y_180, ABOUT_Z_180},             2, {25, 52}},      // B7 D7
    {BACK_LAYER,   2, 2, 2, {ABOUT_Y_180, ABOUT_Z_90},              3, {24, 17, 53}},  // B6 R8 D8
};
constexpr int SMALL_CUBE_COUNT = sizeof small_cubes / sizeof small_cubes[0];
static_assert(SMALL_CUBE_COUNT == 26, "the 26 visible small cubes");

// True when the rows are in drawing order, skip the hidden centre, and
// every row's counts fit its arrays.
constexpr bool small_cubes_well_formed() {
    int previous = -1;
    for (const SmallCube& c : small_cubes) {
        int order = 9 * c.layer + 3 * c.row + c.column;
        if (order <= previous || order == 9 + 4) return false;
        if (c.rotation_count < 0 || c.rotation_count > MAX_ROTATIONS) return false;
        if (c.sides < 1 || c.sides > MAX_STICKERS) return false;
        previous = order;
    }
    return true;
}
static_assert(small_cubes_well_formed(), "small_cubes rows out of order or malformed");

// ---------------------------------------------------------------------------
// What the drawing without a depth buffer knows of the geometry

// How far the eye may stand behind a face's plane and still have the face
// sent to OpenGL, whose culling then decides (stickers stand 0.0025 proud).
constexpr double CULL_MARGIN = 0.01;

// The angle group (0 rows, 1 columns, 2 sections) of the slices that turn
// about `axis` (0 x, 1 y, 2 z), and back.
int group_of_axis(int axis) {
    return axis == 0 ? 1 : axis == 1 ? 0 : 2;
}
// The index in its angle group of the layer at `coordinate` (-1..1) along
// `axis`: columns run left to right, rows top to bottom, sections front to
// back.
int layer_index(int axis, int coordinate) {
    return axis == 0 ? coordinate + 1 : 1 - coordinate;
}
double layer_coordinate(int axis, int index) {
    return axis == 0 ? index - 1 : 1 - index;
}

// v turned by `degrees` about coordinate axis `axis`, as glRotatef turns it.
void turn_about_axis(const double v[3], int axis, double degrees, double out[3]) {
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    out[axis] = v[axis];
    out[i] = v[i] * c - v[j] * s;
    out[j] = v[i] * s + v[j] * c;
}

// Turns integer vector v a quarter turn counterclockwise about `axis`.
void quarter_turn(int axis, int v[3]) {
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    const int vi = v[i];
    v[i] = -v[j];
    v[j] = vi;
}

using Cells = int[SMALL_CUBE_COUNT][3];
using Directions = int[SMALL_CUBE_COUNT][FACE_COUNT][3];

// Each small cube's cell: (column - 1, 1 - row, 1 - layer).
const Cells& small_cube_cells() {
    static const auto cells = [] {
        struct { Cells c; } t{};
        for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
            t.c[i][0] = small_cubes[i].column - 1;
            t.c[i][1] = 1 - small_cubes[i].row;
            t.c[i][2] = 1 - small_cubes[i].layer;
        }
        return t;
    }();
    return cells.c;
}

// Where each template face of each small cube points in the cube, after the
// small cube's orientation rotations (all quarter turns about an axis).
const Directions& small_cube_directions() {
    static const auto directions = [] {
        struct { Directions d; } t{};
        for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
            const SmallCube& c = small_cubes[i];
            for (int f = 0; f < FACE_COUNT; ++f) {
                int v[3];
                for (int k = 0; k < 3; ++k) v[k] = static_cast<int>(faces[f].normal[k]);
                // The last rotation given acts first on the template.
                for (int r = c.rotation_count - 1; r >= 0; --r) {
                    const Rotation& rot = c.rotations[r];
                    int axis = rot.x != 0 ? 0 : rot.y != 0 ? 1 : 2;
                    int quarters = ((static_cast<int>(rot.angle) / 90) % 4 + 4) % 4;
                    for (int q = 0; q < quarters; ++q) quarter_turn(axis, v);
                }
                std::copy(v, v + 3, t.d[i][f]);
            }
        }
        return t;
    }();
    return directions.d;
}

// The eye in the coordinates of the current modelview matrix (the point
// that it maps to the eye's origin); false when the matrix is not an
// invertible affine one.
bool eye_of_modelview(double eye[3]) {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return false;
    // Column-major: element (row r, column c) is m[4c + r].
    auto a = [&](int r, int c) { return static_cast<double>(m[4 * c + r]); };
    const double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                       a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                       a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    if (!(std::fabs(det) > 1e-12)) return false;
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1)) / det;
        }
    for (int r = 0; r < 3; ++r) eye[r] = -(inv[r][0] * m[12] + inv[r][1] * m[13] + inv[r][2] * m[14]);
    return true;
}

// A rectangle of window coordinates.
struct ScreenBox {
    double x0, y0, x1, y1;
};
bool overlap(const ScreenBox& a, const ScreenBox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
// Pixels added around a projected box: far more than the rounding between
// this projection and OpenGL's, and the half pixel to the pixel centres.
constexpr double BOX_MARGIN = 2.0;

// Points of the cube (small-cube units, before any slice turns) as the
// current modelview, projection and viewport put them in the window.
class WindowProjection {
public:
    void load(const GLfloat* modelview) {
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) sum += projection[4 * k + r] * modelview[4 * c + k];
                mvp_[4 * c + r] = sum;
            }
    }
    // The window box of `count` points, widened by BOX_MARGIN; false when a
    // point is not well in front of the eye.
    bool box(const double (*points)[3], int count, ScreenBox& out) const {
        out = {1e300, 1e300, -1e300, -1e300};
        for (int i = 0; i < count; ++i) {
            const double* p = points[i];
            double clip[4];
            for (int r = 0; r < 4; ++r)
                clip[r] = mvp_[r] * p[0] + mvp_[4 + r] * p[1] + mvp_[8 + r] * p[2] + mvp_[12 + r];
            if (!(clip[3] > 1e-3)) return false;
            const double x = viewport_[0] + (clip[0] / clip[3] + 1) * 0.5 * viewport_[2];
            const double y = viewport_[1] + (clip[1] / clip[3] + 1) * 0.5 * viewport_[3];
            out = {std::min(out.x0, x), std::min(out.y0, y), std::max(out.x1, x), std::max(out.y1, y)};
        }
        out = {out.x0 - BOX_MARGIN, out.y0 - BOX_MARGIN, out.x1 + BOX_MARGIN, out.y1 + BOX_MARGIN};
        return true;
    }

private:
    double mvp_[16];
    GLint viewport_[4];
};

// The default drawing step: the real OpenGL drawing.
void draw_with_gl(GLCube& cube) {
    cube.draw_cube();
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and actions

GLCube::GLCube()
    : draw_sem(-1),
      action_thread_id(-1),
      sem_held(false),
      animating(false),
      turn_done(false),
      frame_pending(false),
      current_action(ACTION_NONE),
      scale(2.0f),
      row_angle{0.0f, 0.0f, 0.0f},
      column_angle{0.0f, 0.0f, 0.0f},
      section_angle{0.0f, 0.0f, 0.0f},
      angle_step(2.0f),
      closing(false),
      action_holds_sem(false),
      action_thread_started(false),
      draw_step(draw_with_gl) {
    draw_sem = create_sem(1, "draw_sem");
    if (draw_sem < 0) printf("Uh oh, couldn't allocate the semaphore!\n");
}

GLCube::~GLCube() {
    stop_action();
    delete_sem(draw_sem);
}

void GLCube::stop_action() {
    // Every wait of the action thread sees `closing`; one extra unit wakes
    // it from acquire_sem, should it be queued there.  The semaphore is
    // deleted right after, so the unit cannot open the exclusion to anyone.
    set_and_wake(closing, true);
    if (!action_thread_started) return;
    release_sem(draw_sem);
    status_t result;
    wait_for_thread(action_thread_id, &result);
    action_thread_started = false;
}

void GLCube::StartAction(int code) {
    if (current_action != ACTION_NONE) return;
    // The previous action has returned; its thread is ending or has ended.
    if (action_thread_started) {
        status_t result;
        wait_for_thread(action_thread_id, &result);
        action_thread_started = false;
    }
    current_action = code;
    action_thread_id = spawn_thread(ThreadEntry, "action_thread", B_NORMAL_PRIORITY, this);
    if (action_thread_id < 0) {
        fprintf(stderr, "quindle: could not start a thread for action %d (error %ld); the cube stays idle\n",
                code, static_cast<long>(action_thread_id));
        current_action = ACTION_NONE;
        return;
    }
    action_thread_started = true;
    resume_thread(action_thread_id);
}

int GLCube::GetCurrentAction() {
    return current_action;
}

int32 GLCube::ThreadEntry(void* data) {
    static_cast<GLCube*>(data)->do_action();
    return 0;
}

void GLCube::do_action() {
    int code = current_action;
    if (code == ACTION_NONE) {
        printf("GLCube::do_action called with no action!\n");
    } else if (code == ACTION_RESET) {
        // reset changes every facelet and reports only status(0): take the
        // semaphore here so that no frame is drawn meanwhile, and let that
        // status(0) give it back as after any move.
        if (wait_while(frame_pending, true) && acquire_sem(draw_sem) == B_NO_ERROR) action_holds_sem = true;
        reset();
    } else if (code > 0 && code < ACTION_COUNT) {
        // Named first: see the same call in model/solver.cpp (a GCC 12
        // -fsanitize=bounds miscompile of the one-expression form).
        const auto& operation = action_operations[code];
        (this->*operation)();
    }
    current_action = ACTION_NONE;
}

// ---------------------------------------------------------------------------
// The handshake

bool GLCube::wait_while(const std::atomic<bool>& flag, bool value) {
    std::unique_lock<std::mutex> hold(wake_lock);
    wake.wait(hold, [&] { return flag != value || closing; });
    return !closing;
}

void GLCube::set_and_wake(std::atomic<bool>& flag, bool value) {
    flag = value;
    // Taking the lock orders the change against a waiter that has just
    // tested the flag and not yet gone to sleep: it cannot miss the wake.
    { std::lock_guard<std::mutex> hold(wake_lock); }
    wake.notify_all();
}

void GLCube::announce(int code) {
    const StartAngle& s = start_angles[code - FIRST_MOVE];
    std::atomic<float>* group = s.group == ROWS ? row_angle : s.group == COLUMNS ? column_angle : section_angle;
    for (int i = 0; i < 3; ++i)
        if (s.slice == ALL_SLICES || s.slice == i) group[i] = s.sign * START_ANGLE;
    animating = true;
}

void GLCube::status(int code) {
    bool shown = wait_while(frame_pending, true);
    if (code == ACTION_NONE) {
        for (int i = 0; i < 3; ++i) {
            row_angle[i] = 0.0f;
            column_angle[i] = 0.0f;
            section_angle[i] = 0.0f;
        }
        // Give back only what this thread holds: a completion without an
        // announcement must not raise the count above 1.
        if (action_holds_sem) {
            action_holds_sem = false;
            release_sem(draw_sem);
        }
        frame_pending = true;
        return;
    }
    if (code < FIRST_MOVE || code > LAST_MOVE) {
        printf("Unknown movement type (%d) !\n", code);
        return;
    }
    if (!shown) return;  // being destroyed: the move goes on unshown
    announce(code);
    // The render thread keeps draw_sem from the first frame that sees the
    // announcement until the frame drawn at +-90, and then hands it over:
    // it clears `animating` and leaves the semaphore taken for this thread,
    // so no frame can come in between.
    if (!wait_while(animating, true)) return;
    action_holds_sem = true;
}

void GLCube::Update(int ms) {
    // A negative time would turn the slices back through 0, where they
    // would stop for good; it counts as no time.
    angle_step = static_cast<float>(static_cast<double>(ms < 0 ? 0 : ms) * DEGREES_PER_SECOND / 1000.0);
    if (!animating) return;
    std::atomic<float>* groups[] = {row_angle, column_angle, section_angle};
    for (std::atomic<float>* group : groups)
        for (int i = 0; i < 3; ++i) {
            float a = group[i];
            if (a > 0) a += angle_step;
            else if (a < 0) a -= angle_step;
            if (std::fabs(a) >= QUARTER_TURN) {
                a = a > 0 ? QUARTER_TURN : -QUARTER_TURN;
                turn_done = true;
            }
            group[i] = a;
        }
}

void GLCube::Draw() {
    if (!sem_held) {
        if (acquire_sem(draw_sem) != B_NO_ERROR) {
            printf("Error acquiring semaphore (%ld)\n", static_cast<long>(draw_sem));
            return;
        }
        sem_held = true;
    }
    draw_step(*this);
    if (frame_pending) set_and_wake(frame_pending, false);
    if (!animating) {
        release_sem(draw_sem);
        sem_held = false;
    } else if (turn_done) {
        // The frame at +-90 is on screen: hand draw_sem to the action
        // thread, which gives it back once the move is applied.
        sem_held = false;
        turn_done = false;
        set_and_wake(animating, false);
    }
}

void GLCube::SetDrawStep(DrawStep step) {
    draw_step = step ? std::move(step) : DrawStep(draw_with_gl);
}

// ---------------------------------------------------------------------------
// Drawing

void GLCube::draw_cube_reference() {
    enable_lighting(true);
    glScalef(scale, scale, scale);
    draw_front_cube_section();
    draw_middle_cube_section();
    draw_back_cube_section();
}

// What draw_cube knows of one frame: the axis whose slices turn, which
// rigid body each layer along it belongs to, the bodies' angles, and the
// eye in the cube's coordinates (small-cube units, before any slice turns).
struct GLCube::Bodies {
    bool turned;          // the slices' rotations apply (animating)
    float angles[9];      // rows, columns, sections, as drawn
    int axis;             // 0 x (columns), 1 y (rows), 2 z (sections)
    int body_of_layer[3]; // by the layer's index in its angle group
    float body_angle[3];
    int count;
    double eye[3];
    // The window boxes of the stickers drawn so far; `unboxed` when one
    // could not be boxed (then every black face is drawn).
    WindowProjection window;
    ScreenBox stickers[SMALL_CUBE_COUNT * MAX_STICKERS];
    int sticker_count;
    bool unboxed;
};

namespace {

// The window box of a face of the small cube at `cell`, facing `d`, lying
// `offset` from its centre, with the cube's body turned by `degrees` about
// `axis`; false when it cannot be boxed.
bool face_box(const WindowProjection& window, const int* cell, const int* d, double offset, int axis,
              double degrees, ScreenBox& out) {
    int u = 0;
    while (d[u] != 0) ++u;
    int v = u + 1;
    while (d[v] != 0) ++v;
    double corners[4][3];
    for (int k = 0; k < 4; ++k) {
        double p[3];
        for (int j = 0; j < 3; ++j) p[j] = cell[j] + offset * d[j];
        p[u] += (k & 1) ? 0.5 : -0.5;
        p[v] += (k & 2) ? 0.5 : -0.5;
        turn_about_axis(p, axis, degrees, corners[k]);
    }
    return window.box(corners, 4, out);
}

// How far a sticker's box is taken from its small cube's centre: past the
// 0.5025 at which it lies.
constexpr double STICKER_OFFSET = 0.51;

}  // namespace

void GLCube::draw_cube() {
    enable_lighting(true);
    glScalef(scale, scale, scale);

    // One reading of the flags and angles for the whole frame.
    Bodies b{};
    b.turned = animating;
    for (int i = 0; i < 3; ++i) {
        b.angles[i] = row_angle[i];
        b.angles[3 + i] = column_angle[i];
        b.angles[6 + i] = section_angle[i];
    }
    // Only one axis may turn: slices of two axes turned at once cut through
    // each other, and no drawing order fits them.  No move does that.
    int turning_axes = 0;
    b.axis = 1;
    if (b.turned) {
        const int group_axis[3] = {1, 0, 2};  // rows turn about y, columns x, sections z
        for (int g = 0; g < 3; ++g)
            if (b.angles[3 * g] != 0 || b.angles[3 * g + 1] != 0 || b.angles[3 * g + 2] != 0) {
                ++turning_axes;
                b.axis = group_axis[g];
            }
    }
    bool seen = turning_axes <= 1 && eye_of_modelview(b.eye);
    if (!seen) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        draw_front_cube_section();
        draw_middle_cube_section();
        draw_back_cube_section();
        glDisable(GL_DEPTH_TEST);
        return;
    }
    glDisable(GL_DEPTH_TEST);
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    b.window.load(modelview);
    b.sticker_count = 0;
    b.unboxed = false;

    // Neighbouring layers with the same angle turn as one body.
    const float* group = &b.angles[3 * group_of_axis(b.axis)];
    float layer_angle[3];
    for (int i = 0; i < 3; ++i) layer_angle[i] = turning_axes ? group[i] : 0.0f;
    b.count = 0;
    for (int i = 0; i < 3; ++i) {
        if (i == 0 || layer_angle[i] != layer_angle[i - 1]) b.body_angle[b.count++] = layer_angle[i];
        b.body_of_layer[i] = b.count - 1;
    }

    // Far to near: the planes between layers stay put while a layer turns
    // about the axis, so they separate the bodies; a body the eye's plane
    // leaves on one side cannot hide one on the other side, and of the
    // bodies on one side the nearer may hide the farther only.
    double distance[3] = {0, 0, 0};
    for (int body = 0; body < b.count; ++body) {
        double lo = 2, hi = -2;
        for (int i = 0; i < 3; ++i) {
            if (b.body_of_layer[i] != body) continue;
            double c = layer_coordinate(b.axis, i);
            lo = std::min(lo, c - 0.5);
            hi = std::max(hi, c + 0.5);
        }
        const double e = b.eye[b.axis];
        distance[body] = std::max({0.0, lo - e, e - hi});
    }
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + b.count, [&](int x, int y) { return distance[x] > distance[y]; });

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, cube_vertices);
    current_material = -1;
    // The farthest body needs no black faces: all they could cover is the
    // black background.  A nearer body's black faces are drawn only where
    // they may cover a sticker drawn before them.
    for (int k = 0; k < b.count; ++k) draw_body(b, order[k], k > 0);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void GLCube::draw_body(Bodies& b, int body, bool cover) {
    // The eye as the body sees it: turned back by the body's angle.
    double eye[3];
    turn_about_axis(b.eye, b.axis, -b.body_angle[body], eye);
    const int axis = b.axis;
    auto body_of_cell = [&](const int p[3]) { return b.body_of_layer[layer_index(axis, p[axis])]; };

    // A face is drawn unless a cell of the same body lies behind it (the
    // hidden centre counts: the slices close it off) or the eye is clearly
    // behind its plane (culling decides the faces near the edge).
    auto shown = [&](int index, int face) {
        const int* p = small_cube_cells()[index];
        const int* d = small_cube_directions()[index][face];
        int q[3] = {p[0] + d[0], p[1] + d[1], p[2] + d[2]};
        bool inside = q[0] >= -1 && q[0] <= 1 && q[1] >= -1 && q[1] <= 1 && q[2] >= -1 && q[2] <= 1;
        if (inside && body_of_cell(q) == body) return false;
        double plane = d[0] * p[0] + d[1] * p[1] + d[2] * p[2] + 0.5;
        return d[0] * eye[0] + d[1] * eye[1] + d[2] * eye[2] > plane - CULL_MARGIN;
    };

    // A black face matters only over a sticker drawn before it: elsewhere
    // it would paint black on black.
    auto may_cover = [&](int index, int face) {
        if (b.unboxed) return true;
        ScreenBox box;
        if (!face_box(b.window, small_cube_cells()[index], small_cube_directions()[index][face], 0.5, axis,
                      b.body_angle[body], box))
            return true;
        for (int k = 0; k < b.sticker_count; ++k)
            if (overlap(box, b.stickers[k])) return true;
        return false;
    };
    auto record_sticker = [&](int index, int face) {
        ScreenBox box;
        if (b.sticker_count == int(sizeof b.stickers / sizeof b.stickers[0]) ||
            !face_box(b.window, small_cube_cells()[index], small_cube_directions()[index][face], STICKER_OFFSET,
                      axis, b.body_angle[body], box)) {
            b.unboxed = true;
            return;
        }
        b.stickers[b.sticker_count++] = box;
    };

    for (int pass = cover ? 0 : 1; pass < 2; ++pass) {
        for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
            if (body_of_cell(small_cube_cells()[i]) != body) continue;
            const SmallCube& c = small_cubes[i];
            GLubyte indices[FACE_COUNT * 4];
            int quads = 0;
            int sticker_faces[MAX_STICKERS];
            int stickers = 0;
            if (pass == 0) {
                for (int f = 0; f < FACE_COUNT; ++f) {
                    if (!shown(i, f) || !may_cover(i, f)) continue;
                    std::copy(faces[f].indices, faces[f].indices + 4, indices + 4 * quads);
                    ++quads;
                }
                if (quads == 0) continue;
            } else {
                for (int f = 0; f < c.sides; ++f)
                    if (shown(i, f)) {
                        sticker_faces[stickers++] = f;
                        record_sticker(i, f);
                    }
                if (stickers == 0) continue;
            }
            glPushMatrix();
            place_small_cube(i, b.turned, b.angles);
            if (pass == 0) {
                // Black lit by any normal is black: one call for them all.
                use_material(BLACK);
                glDrawElements(GL_QUADS, 4 * quads, GL_UNSIGNED_BYTE, indices);
            } else {
                for (int s = 0; s < stickers; ++s) {
                    const Face& face = faces[sticker_faces[s]];
                    use_material(facelets[c.facelet[sticker_faces[s]]]);
                    glNormal3fv(face.normal);
                    glPushMatrix();
                    glScalef(face.sticker_scale[0], face.sticker_scale[1], face.sticker_scale[2]);
                    glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, face.indices);
                    glPopMatrix();
                }
            }
            glPopMatrix();
        }
    }
}

void GLCube::use_material(int c) {
    if (c == current_material) return;
    current_material = c;
    setColor(c);
}

void GLCube::enable_lighting(bool on) {
    if (!on) {
        glDisable(GL_LIGHTING);
        return;
    }
    glLightfv(GL_LIGHT0, GL_POSITION, light0_position);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void GLCube::setColor(int c) {
    if (c < 0 || c > BLACK) {
        printf("Unknown color specified!\n");
        return;
    }
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, cube_materials[c]);
}

void GLCube::draw_small_cube(const int* colours, int sides) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, cube_vertices);
    for (int f = 0; f < sides; ++f) {
        const Face& face = faces[f];
        setColor(colours[f]);
        glNormal3fv(face.normal);
        glPushMatrix();
        glScalef(face.sticker_scale[0], face.sticker_scale[1], face.sticker_scale[2]);
        glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, face.indices);
        glPopMatrix();
        setColor(BLACK);
        glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, face.indices);
    }
    setColor(BLACK);
    for (int f = sides; f < FACE_COUNT; ++f) {
        glNormal3fv(faces[f].normal);
        glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, faces[f].indices);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void GLCube::draw_one_sided_cube(int a) {
    const int colours[] = {a};
    draw_small_cube(colours, 1);
}

void GLCube::draw_two_sided_cube(int a, int b) {
    const int colours[] = {a, b};
    draw_small_cube(colours, 2);
}

void GLCube::draw_three_sided_cube(int a, int b, int c) {
    const int colours[] = {a, b, c};
    draw_small_cube(colours, 3);
}

void GLCube::place_small_cube(int index, bool turned, const float* angles) {
    const SmallCube& c = small_cubes[index];
    if (turned) {
        glRotatef(angles[6 + c.layer], 0, 0, 1);
        glRotatef(angles[c.row], 0, 1, 0);
        glRotatef(angles[3 + c.column], 1, 0, 0);
    }
    glTranslatef(static_cast<GLfloat>(c.column - 1), static_cast<GLfloat>(1 - c.row),
                 static_cast<GLfloat>(1 - c.layer));
    for (int r = 0; r < c.rotation_count; ++r) {
        const Rotation& rot = c.rotations[r];
        glRotatef(rot.angle, rot.x, rot.y, rot.z);
    }
}

void GLCube::draw_section(int layer) {
    for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
        const SmallCube& c = small_cubes[i];
        if (c.layer != layer) continue;
        glPushMatrix();
        const bool turned = animating;
        float angles[9] = {};
        if (turned) {
            angles[6 + layer] = section_angle[layer];
            angles[c.row] = row_angle[c.row];
            angles[3 + c.column] = column_angle[c.column];
        }
        place_small_cube(i, turned, angles);
        const int* f = c.facelet;
        switch (c.sides) {
        case 1: draw_one_sided_cube(facelets[f[0]]); break;
        case 2: draw_two_sided_cube(facelets[f[0]], facelets[f[1]]); break;
        default: draw_three_sided_cube(facelets[f[0]], facelets[f[1]], facelets[f[2]]); break;
        }
        glPopMatrix();
    }
}

void GLCube::draw_front_cube_section() {
    draw_section(FRONT_LAYER);
}

void GLCube::draw_middle_cube_section() {
    draw_section(MIDDLE_LAYER);
}

void GLCube::draw_back_cube_section() {
    draw_section(BACK_LAYER);
}
