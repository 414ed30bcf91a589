// What the show's drawing decides before it draws, free of OpenGL: where
// the eye stands in the cube's coordinates, which slices turn together as
// rigid bodies and in which order they are drawn so that nearer ones cover
// farther ones, which faces of each small cube can be seen, and where faces
// land in the window.  Everything works on matrices handed in (column-major
// 4x4, as OpenGL keeps them) and on the constant tables of cube_tables.h.
//
// Cube coordinates are small-cube units before any slice turns: the small
// cubes' centres sit at -1, 0, +1 on each axis (x toward RIGHT, y toward
// TOP, z toward FRONT), the puzzle spans -1.5 to +1.5.
#ifndef QUINDLE_RENDER_VIEW_GEOMETRY_H
#define QUINDLE_RENDER_VIEW_GEOMETRY_H

#include <array>

#include "render/cube_tables.h"

namespace view_geometry {

using cube_tables::FACE_COUNT;
using cube_tables::MAX_STICKERS;
using cube_tables::SMALL_CUBE_COUNT;

using Vec3 = std::array<double, 3>;
// Column-major: element (row r, column c) is at [4c + r].
using Matrix = std::array<double, 16>;

// What a frame is drawn with, as its caller has set it in OpenGL: the
// modelview matrix loaded before the drawing, the projection and the
// viewport (x, y, width, height).
struct FrameView {
    Matrix modelview;
    Matrix projection;
    int viewport[4];
};

// How far the eye may stand behind a face's plane and still have the face
// sent to OpenGL, whose culling then decides (stickers stand 0.0025 proud).
constexpr double CULL_MARGIN = 0.01;
// Pixels added around a projected box: far more than the rounding between
// this projection and OpenGL's, and the half pixel to the pixel centres.
constexpr double BOX_MARGIN = 2.0;
// How far a sticker's box is taken from its small cube's centre: past the
// 0.5025 at which it lies.
constexpr double STICKER_OFFSET = 0.51;

// The cell (x, y, z, each -1..1) of small cube `index`:
// (column - 1, 1 - row, 1 - layer).
const int* cell_of(int index);
// Where face `face` of small cube `index`'s template points in the cube,
// after the small cube's orientation rotations: a unit axis vector.
const int* direction_of(int index, int face);

// The eye in the coordinates of `modelview` (the point that it maps to the
// eye's origin); false when the matrix is not an invertible affine one.
bool eye_of_modelview(const Matrix& modelview, Vec3& eye);

// v turned by `degrees` about coordinate axis `axis` (0 x, 1 y, 2 z), as
// glRotatef turns it.
Vec3 turn_about_axis(const Vec3& v, int axis, double degrees);

// The slices of one frame grouped into rigid bodies: along the one axis
// whose slices turn, neighbouring layers with the same angle form a body.
struct Bodies {
    int axis;              // 0 x (columns), 1 y (rows), 2 z (sections)
    int count;             // 1 to 3
    int body_of_layer[3];  // by the layer's index in its angle group
    float angle[3];        // each body's turn about the axis, in degrees
};

// The bodies of a frame whose slices are turned (animating) or not, with
// the nine slice angles (rows, columns, sections, three of each, indexed
// as the cube keeps them); false when slices of more than one axis turn,
// which no drawing order fits.
bool find_bodies(bool turned, const float angles[9], Bodies& out);
// The body that small cube `index` belongs to.
int body_of_cube(const Bodies& bodies, int index);
// The bodies far to near as the eye sees them: order[0] is drawn first.
// The planes between layers stay put while a layer turns about the axis,
// so a body the eye's plane leaves on one side cannot hide one on the
// other side, and of the bodies on one side the nearer may hide the
// farther only.
void order_bodies(const Bodies& bodies, const Vec3& eye, int order[3]);

// Which faces of each small cube are drawn: not when a cell of the same
// body lies behind the face (the hidden centre counts: the slices close it
// off), nor when the eye is clearly behind the face's plane (OpenGL's
// culling decides the faces near the edge).
struct ShownFaces {
    bool face[SMALL_CUBE_COUNT][FACE_COUNT];
};
ShownFaces shown_faces(const Bodies& bodies, const Vec3& eye);

// A rectangle of window coordinates.
struct ScreenBox {
    double x0, y0, x1, y1;
};
// True when the two boxes share a point.
bool overlap(const ScreenBox& a, const ScreenBox& b);

// Points of the cube as a modelview, a projection and a viewport put them
// in the window.
class WindowProjection {
public:
    WindowProjection(const Matrix& modelview, const Matrix& projection, const int viewport[4]);
    // The window box of `count` points, widened by BOX_MARGIN; false when a
    // point is not well in front of the eye.
    bool box(const double (*points)[3], int count, ScreenBox& out) const;

private:
    double mvp_[16];
    int viewport_[4];
};

// The window boxes of the stickers drawn so far, to tell where a black
// face drawn later may cover one: elsewhere it would paint black on black.
class StickerCover {
public:
    StickerCover(const WindowProjection& window, const Bodies& bodies);
    // Records the box of the sticker on face `face` of small cube `index`.
    void add_sticker(int index, int face);
    // True when face `face` of small cube `index` may cover a sticker
    // recorded so far (always, once a box could not be made).
    bool may_cover(int index, int face) const;

private:
    // The window box of face `face` of small cube `index`, `offset` from
    // its centre, turned with its body; false when it cannot be boxed.
    bool face_box(int index, int face, double offset, ScreenBox& out) const;

    const WindowProjection& window_;
    const Bodies& bodies_;
    double cos_[3], sin_[3];  // each body's turn
    ScreenBox stickers_[SMALL_CUBE_COUNT * MAX_STICKERS];
    int count_ = 0;
    bool unboxed_ = false;
};

}  // namespace view_geometry

#endif
