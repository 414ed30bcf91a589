// The drawn cube's constant data, free of OpenGL: the unit small cube's
// vertices and faces, the light, the materials by colour, and the 26
// visible small cubes with their places, template orientations and the
// facelets their stickers show.  Both drawings and the view geometry read
// them.
#ifndef QUINDLE_RENDER_CUBE_TABLES_H
#define QUINDLE_RENDER_CUBE_TABLES_H

#include "model/cube.h"

namespace cube_tables {

// A unit cube centred at the origin.
inline constexpr float cube_vertices[8][3] = {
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
inline constexpr unsigned char cubeFrontIndices[4]  = {4, 5, 6, 7};  // z = +0.5
inline constexpr unsigned char cubeTopIndices[4]    = {2, 3, 7, 6};  // y = +0.5
inline constexpr unsigned char cubeLeftIndices[4]   = {0, 4, 7, 3};  // x = -0.5
inline constexpr unsigned char cubeBackIndices[4]   = {0, 3, 2, 1};  // z = -0.5
inline constexpr unsigned char cubeBottomIndices[4] = {0, 1, 5, 4};  // y = -0.5
inline constexpr unsigned char cubeRightIndices[4]  = {1, 2, 6, 5};  // x = +0.5

// A directional light.
inline constexpr float light0_position[4] = {1, 1, 1, 0};

inline constexpr float cube_mat_red[4]    = {0.8f, 0.0f, 0.0f, 1.0f};
inline constexpr float cube_mat_yellow[4] = {0.8f, 0.8f, 0.0f, 1.0f};
inline constexpr float cube_mat_orange[4] = {0.9f, 0.4f, 0.0f, 1.0f};
inline constexpr float cube_mat_white[4]  = {0.9f, 0.9f, 0.9f, 1.0f};
inline constexpr float cube_mat_blue[4]   = {0.0f, 0.0f, 0.8f, 1.0f};
inline constexpr float cube_mat_green[4]  = {0.0f, 0.6f, 0.0f, 1.0f};
inline constexpr float cube_mat_black[4]  = {0.0f, 0.0f, 0.0f, 1.0f};

// The materials by colour number.
inline constexpr const float* cube_materials[] = {
    cube_mat_red, cube_mat_yellow, cube_mat_orange, cube_mat_white,
    cube_mat_blue, cube_mat_green, cube_mat_black,
};
static_assert(sizeof cube_materials / sizeof cube_materials[0] == BLACK + 1, "one material per colour");

// The faces of a small cube in drawing order; the first three carry the
// stickers of the templates (front, top, left).
struct Face {
    const unsigned char* indices;
    float normal[3];
    float sticker_scale[3];  // a sticker: 0.9 in the face, 1.005 along the normal
};
inline constexpr Face faces[] = {
    {cubeFrontIndices,  { 0,  0,  1}, {0.9f,   0.9f,   1.005f}},
    {cubeTopIndices,    { 0,  1,  0}, {0.9f,   1.005f, 0.9f}},
    {cubeLeftIndices,   {-1,  0,  0}, {1.005f, 0.9f,   0.9f}},
    {cubeBackIndices,   { 0,  0, -1}, {1, 1, 1}},
    {cubeBottomIndices, { 0, -1,  0}, {1, 1, 1}},
    {cubeRightIndices,  { 1,  0,  0}, {1, 1, 1}},
};
inline constexpr int FACE_COUNT = sizeof faces / sizeof faces[0];
inline constexpr int MAX_STICKERS = 3;
static_assert(FACE_COUNT == 6, "six faces per small cube");

enum Layer : int { FRONT_LAYER, MIDDLE_LAYER, BACK_LAYER };

// One orientation rotation: glRotatef(angle, x, y, z).
struct Rotation {
    float angle, x, y, z;
};
inline constexpr Rotation ABOUT_X_90      = { 90, 1, 0, 0};
inline constexpr Rotation ABOUT_X_MINUS90 = {-90, 1, 0, 0};
inline constexpr Rotation ABOUT_Y_90      = { 90, 0, 1, 0};
inline constexpr Rotation ABOUT_Y_MINUS90 = {-90, 0, 1, 0};
inline constexpr Rotation ABOUT_Y_180     = {180, 0, 1, 0};
inline constexpr Rotation ABOUT_Z_90      = { 90, 0, 0, 1};
inline constexpr Rotation ABOUT_Z_MINUS90 = {-90, 0, 0, 1};
inline constexpr Rotation ABOUT_Z_180     = {180, 0, 0, 1};

inline constexpr int MAX_ROTATIONS = 3;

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
inline constexpr SmallCube small_cubes[] = {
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
inline constexpr int SMALL_CUBE_COUNT = sizeof small_cubes / sizeof small_cubes[0];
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

}  // namespace cube_tables

#endif
