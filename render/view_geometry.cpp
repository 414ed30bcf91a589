// The show drawing's decisions on the CPU: the eye, the rigid bodies and
// their order, the faces that can show, and window boxes of faces.
#include "render/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace view_geometry {

using cube_tables::faces;
using cube_tables::Rotation;
using cube_tables::small_cubes;
using cube_tables::SmallCube;

namespace {

using Cells = int[SMALL_CUBE_COUNT][3];
using Directions = int[SMALL_CUBE_COUNT][FACE_COUNT][3];

// Turns integer vector v a quarter turn counterclockwise about `axis`.
void quarter_turn(int axis, int v[3]) {
    // i and j follow `axis` cyclically, which keeps the turn right-handed: about z (2) they are x
    // and y, and (1, 0, 0) becomes (0, 1, 0).
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    const int vi = v[i];
    v[i] = -v[j];
    v[j] = vi;
}

// Each small cube's cell.
const Cells& small_cube_cells() {
    // Built on the first call and kept until the program ends, so the pointers cell_of() hands out
    // stay valid. The struct is there because a lambda cannot return a bare array.
    static const auto cells = [] {
        struct { Cells c; } t{};
        for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
            // Rows and layers count against their axes: column 0, row 0, layer 0 gives (-1, 1, 1).
            t.c[i][0] = small_cubes[i].column - 1;
            t.c[i][1] = 1 - small_cubes[i].row;
            t.c[i][2] = 1 - small_cubes[i].layer;
        }
        return t;
    }();
    return cells.c;
}

// Where each template face of each small cube points (all orientation
// rotations are quarter turns about an axis).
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
                    // Brings the angle to 0..3 counterclockwise quarters; the added 4 is for
                    // negative angles, whose remainder in C++ is negative: -90 gives -1, then 3.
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

// The angle group (0 rows, 1 columns, 2 sections) of the slices that turn
// about `axis` (0 x, 1 y, 2 z).
int group_of_axis(int axis) {
    return axis == 0 ? 1 : axis == 1 ? 0 : 2;
}
// The index in its angle group of the layer at `coordinate` (-1..1) along
// `axis`: columns run left to right, rows top to bottom, sections front to
// back.
int layer_index(int axis, int coordinate) {
    // With y at +1 the index is 0, the top row. layer_coordinate() is the inverse, so the two must
    // change together.
    return axis == 0 ? coordinate + 1 : 1 - coordinate;
}
// The coordinate along `axis` of the layer with index `index` in its group.
double layer_coordinate(int axis, int index) {
    return axis == 0 ? index - 1 : 1 - index;
}
// The body of the cell at p (any cell of the 3x3x3 grid).
int body_of_cell(const Bodies& b, const int p[3]) {
    // Only the coordinate along the turning axis counts. It must lie in -1..1, or the lookup
    // leaves body_of_layer.
    return b.body_of_layer[layer_index(b.axis, p[b.axis])];
}

}  // namespace

const int* cell_of(int index) {
    return small_cube_cells()[index];
}

const int* direction_of(int index, int face) {
    return small_cube_directions()[index][face];
}

bool eye_of_modelview(const Matrix& m, Vec3& eye) {
    // The bottom row must be exactly 0 0 0 1, as the solution below handles only a 3x3 part and a
    // translation.
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return false;
    auto a = [&](int r, int c) { return m[4 * c + r]; };
    const double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                       a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                       a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    // Written as a negation so that a NaN determinant is refused too; `eye` is then left
    // untouched.
    if (!(std::fabs(det) > 1e-12)) return false;
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cyclic indices give each cofactor its sign without a separate factor, and taking
            // rows from c and columns from r does the transposing.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1)) / det;
        }
    // Solves R * eye + t = 0. With no rotation and a translation of (0, 0, -10), the eye is at (0,
    // 0, 10).
    for (int r = 0; r < 3; ++r) eye[r] = -(inv[r][0] * m[12] + inv[r][1] * m[13] + inv[r][2] * m[14]);
    return true;
}

Vec3 turn_about_axis(const Vec3& v, int axis, double degrees) {
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Vec3 out;
    out[axis] = v[axis];
    // At 90 degrees this is quarter_turn(). StickerCover::face_box() repeats the formula with
    // stored cosines and sines, so both must keep the same sense of rotation.
    out[i] = v[i] * c - v[j] * s;
    out[j] = v[i] * s + v[j] * c;
    return out;
}

bool find_bodies(bool turned, const float angles[9], Bodies& out) {
    int turning_axes = 0;
    // Any axis would do when nothing turns, since all layers then form one body; the code below
    // still needs a valid one.
    out.axis = 1;
    if (turned) {
        const int group_axis[3] = {1, 0, 2};  // rows turn about y, columns x, sections z
        for (int g = 0; g < 3; ++g)
            if (angles[3 * g] != 0 || angles[3 * g + 1] != 0 || angles[3 * g + 2] != 0) {
                ++turning_axes;
                out.axis = group_axis[g];
            }
    }
    if (turning_axes > 1) return false;
    const float* group = &angles[3 * group_of_axis(out.axis)];
    float layer_angle[3];
    // Angles passed with `turned` false are ignored here, even if they are not zero.
    for (int i = 0; i < 3; ++i) layer_angle[i] = turning_axes ? group[i] : 0.0f;
    out.count = 0;
    for (int i = 0; i < 3; ++i) {
        // Only neighbours are compared, and exactly: 0, 0, 30 gives two bodies, while 30, 0, 30
        // gives three, because the outer layers do not touch.
        if (i == 0 || layer_angle[i] != layer_angle[i - 1]) out.angle[out.count++] = layer_angle[i];
        out.body_of_layer[i] = out.count - 1;
    }
    return true;
}

int body_of_cube(const Bodies& bodies, int index) {
    return body_of_cell(bodies, cell_of(index));
}

void order_bodies(const Bodies& b, const Vec3& eye, int order[3]) {
    double distance[3] = {0, 0, 0};
    for (int body = 0; body < b.count; ++body) {
        // Starts beyond the outermost layer edges, -1.5 and 1.5, so the body's first layer
        // replaces both.
        double lo = 2, hi = -2;
        for (int i = 0; i < 3; ++i) {
            if (b.body_of_layer[i] != body) continue;
            double c = layer_coordinate(b.axis, i);
            lo = std::min(lo, c - 0.5);
            hi = std::max(hi, c + 0.5);
        }
        const double e = eye[b.axis];
        // The gap along the axis between eye and body, 0 when the eye is level with it. For three
        // bodies about y and the eye at y = 3 the gaps are 1.5, 2.5 and 3.5, so the order is 2, 1,
        // 0.
        distance[body] = std::max({0.0, lo - e, e - hi});
    }
    // Entries from b.count on keep their own index and name no body; only the first b.count are
    // sorted.
    for (int i = 0; i < 3; ++i) order[i] = i;
    std::stable_sort(order, order + b.count, [&](int x, int y) { return distance[x] > distance[y]; });
}

ShownFaces shown_faces(const Bodies& b, const Vec3& eye) {
    // The eye as each body sees it: turned back by the body's angle.
    Vec3 body_eye[3];
    // Turning the eye back instead of the faces lets the plane test below use the unturned cells
    // and directions.
    for (int body = 0; body < b.count; ++body) body_eye[body] = turn_about_axis(eye, b.axis, -b.angle[body]);
    ShownFaces shown;
    for (int index = 0; index < SMALL_CUBE_COUNT; ++index) {
        const int* p = cell_of(index);
        const int body = body_of_cell(b, p);
        const Vec3& e = body_eye[body];
        for (int face = 0; face < FACE_COUNT; ++face) {
            const int* d = direction_of(index, face);
            const int q[3] = {p[0] + d[0], p[1] + d[1], p[2] + d[2]};
            const bool inside = q[0] >= -1 && q[0] <= 1 && q[1] >= -1 && q[1] <= 1 && q[2] >= -1 && q[2] <= 1;
            // `inside` must be tested first, as body_of_cell() cannot take a cell off the grid. A
            // neighbour in another body does not hide the face, since the slices may have turned
            // apart.
            if (inside && body_of_cell(b, q) == body) {
                shown.face[index][face] = false;
                continue;
            }
            // The plane's distance from the cube's centre along d. For a cell at x = 1 it is 1.5
            // facing +x, so the eye needs x above 1.49; facing -x it is -0.5, so the eye needs x
            // below 0.51.
            const double plane = d[0] * p[0] + d[1] * p[1] + d[2] * p[2] + 0.5;
            shown.face[index][face] = d[0] * e[0] + d[1] * e[1] + d[2] * e[2] > plane - CULL_MARGIN;
        }
    }
    return shown;
}

bool overlap(const ScreenBox& a, const ScreenBox& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

WindowProjection::WindowProjection(const Matrix& modelview, const Matrix& projection, const int viewport[4]) {
    std::copy(viewport, viewport + 4, viewport_);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            // Projection times modelview, so box() takes a point to clip coordinates in one step.
            for (int k = 0; k < 4; ++k) sum += projection[4 * k + r] * modelview[4 * c + k];
            mvp_[4 * c + r] = sum;
        }
}

bool WindowProjection::box(const double (*points)[3], int count, ScreenBox& out) const {
    // An inside-out box, which the first point replaces on all four sides.
    out = {1e300, 1e300, -1e300, -1e300};
    for (int i = 0; i < count; ++i) {
        const double* p = points[i];
        double clip[4];
        for (int r = 0; r < 4; ++r) clip[r] = mvp_[r] * p[0] + mvp_[4 + r] * p[1] + mvp_[8 + r] * p[2] + mvp_[12 + r];
        // Dividing by a w near zero or negative would give a meaningless or mirrored position. A
        // NaN fails here too, and `out` is then not a usable box.
        if (!(clip[3] > 1e-3)) return false;
        // Maps -1..1 onto the viewport: 0 in a viewport 640 wide starting at 0 lands at 320.
        const double x = viewport_[0] + (clip[0] / clip[3] + 1) * 0.5 * viewport_[2];
        const double y = viewport_[1] + (clip[1] / clip[3] + 1) * 0.5 * viewport_[3];
        out = {std::min(out.x0, x), std::min(out.y0, y), std::max(out.x1, x), std::max(out.y1, y)};
    }
    out = {out.x0 - BOX_MARGIN, out.y0 - BOX_MARGIN, out.x1 + BOX_MARGIN, out.y1 + BOX_MARGIN};
    return true;
}

StickerCover::StickerCover(const WindowProjection& window, const Bodies& bodies)
    : window_(window), bodies_(bodies) {
    // Both arguments are held by reference and must outlive this object. The cosines and sines are
    // taken once here, so the bodies must not change afterwards.
    for (int body = 0; body < bodies.count; ++body) {
        const double a = static_cast<double>(bodies.angle[body]) * M_PI / 180.0;
        cos_[body] = std::cos(a);
        sin_[body] = std::sin(a);
    }
}

bool StickerCover::face_box(int index, int face, double offset, ScreenBox& out) const {
    const int* cell = cell_of(index);
    const int* d = direction_of(index, face);
    const int axis = bodies_.axis, body = body_of_cell(bodies_, cell);
    const double c = cos_[body], s = sin_[body];
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    // The two axes that lie in the face.
    int u = 0;
    while (d[u] != 0) ++u;
    // d has a single nonzero component, so both searches end within the array: d = (0, 1, 0) gives
    // u = 0 and v = 2.
    int v = u + 1;
    while (d[v] != 0) ++v;
    double corners[4][3];
    for (int k = 0; k < 4; ++k) {
        double p[3];
        for (int n = 0; n < 3; ++n) p[n] = cell[n] + offset * d[n];
        // The two bits of k choose the signs, so k = 1 is (+0.5, -0.5). The corners do not run
        // round the outline, which a bounding box does not need.
        p[u] += (k & 1) ? 0.5 : -0.5;
        p[v] += (k & 2) ? 0.5 : -0.5;
        // Turned with the body, as turn_about_axis turns it.
        corners[k][axis] = p[axis];
        corners[k][i] = p[i] * c - p[j] * s;
        corners[k][j] = p[i] * s + p[j] * c;
    }
    return window_.box(corners, 4, out);
}

void StickerCover::add_sticker(int index, int face) {
    ScreenBox box;
    // A full array or a failed box sets unboxed_, which is not cleared again: with one sticker
    // unrecorded, may_cover() can no longer rule anything out.
    if (count_ == int(sizeof stickers_ / sizeof stickers_[0]) || !face_box(index, face, STICKER_OFFSET, box)) {
        unboxed_ = true;
        return;
    }
    stickers_[count_++] = box;
}

bool StickerCover::may_cover(int index, int face) const {
    if (unboxed_) return true;
    ScreenBox box;
    // 0.5 is the face's own plane. When in doubt the answer is true, which costs at most a
    // needless draw, whereas a wrong false would leave a sticker showing through.
    if (!face_box(index, face, 0.5, box)) return true;
    for (int k = 0; k < count_; ++k)
        if (overlap(box, stickers_[k])) return true;
    return false;
}

}  // namespace view_geometry
