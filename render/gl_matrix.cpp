// OpenGL's matrix operations on the CPU, in the precision asked for.
#include "render/gl_matrix.h"

#include <cmath>

namespace gl_matrix {

namespace {

// The element at row r, column c of a column-major matrix.
inline double& at(Matrix& m, int r, int c) {
    // Row 0, column 3 is index 12, where a translation keeps its x.
    return m[4 * c + r];
}

}  // namespace

Matrix identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// Elements are stored as double but narrowed to Real before each product, so the float version
// gives float rounding throughout. The result is a times b: applied to a column vector, b acts
// first.
template <typename Real>
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix p;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            Real sum = Real(a[r]) * Real(b[4 * c]);
            for (int k = 1; k < 4; ++k) sum += Real(a[4 * k + r]) * Real(b[4 * c + k]);
            p[4 * c + r] = sum;
        }
    return p;
}

// m * the identity matrix with x, y and z in its elements at[0..2].
template <typename Real>
Matrix times_changed_identity(const Matrix& m, const int (&at)[3], Real x, Real y, Real z) {
    // Here `at` is the parameter, a list of flat indices, and hides the helper function of that
    // name.
    Matrix t = identity();
    t[at[0]] = x;
    t[at[1]] = y;
    t[at[2]] = z;
    return multiply<Real>(m, t);
}

template <typename Real>
Matrix translate(const Matrix& m, Real x, Real y, Real z) {
    // Indices 12 to 14 are rows 0 to 2 of the last column.
    return times_changed_identity<Real>(m, {12, 13, 14}, x, y, z);
}

template <typename Real>
Matrix rotate(const Matrix& m, Real degrees, Real x, Real y, Real z) {
    // The angle in radians taken in double precision, its sine and cosine
    // in Real (std::sin of a float is sinf).
    const Real radians = Real(double(degrees) * M_PI / 180.0);
    const Real s = std::sin(radians), c = std::cos(radians);
    Matrix t = identity();
    // An axis along a coordinate needs no normalising: only its sign matters, so z = -2 turns like
    // z = -1. The untouched elements stay exactly 0 or 1. For 90 degrees about +z, s is 1 and c
    // nearly 0, so x turns to y.
    if (x == 0 && y == 0 && z != 0) {
        const Real sz = z < 0 ? -s : s;
        at(t, 0, 0) = c;
        at(t, 1, 1) = c;
        at(t, 0, 1) = -sz;
        at(t, 1, 0) = sz;
    } else if (x == 0 && z == 0 && y != 0) {
        const Real sy = y < 0 ? -s : s;
        at(t, 0, 0) = c;
        at(t, 2, 2) = c;
        at(t, 0, 2) = sy;
        at(t, 2, 0) = -sy;
    } else if (y == 0 && z == 0 && x != 0) {
        const Real sx = x < 0 ? -s : s;
        at(t, 1, 1) = c;
        at(t, 2, 2) = c;
        at(t, 1, 2) = -sx;
        at(t, 2, 1) = sx;
    } else {
        const Real length = std::sqrt(x * x + y * y + z * z);
        // A zero or very short axis has no usable direction, so m comes back unchanged. A short
        // axis along one coordinate never gets here, as the branches above accept any nonzero
        // length.
        if (length <= Real(1.0e-4)) return m;
        x /= length;
        y /= length;
        z /= length;
        // General axis-angle form, which needs the unit axis made above. For 120 degrees about (1,
        // 1, 1), c is -0.5 and one_c 1.5: the diagonal becomes 0.5 - 0.5 = 0 and element (1, 0)
        // becomes 0.5 + 0.5 = 1, so x turns to y.
        const Real one_c = 1 - c;
        at(t, 0, 0) = one_c * (x * x) + c;
        at(t, 0, 1) = one_c * (x * y) - z * s;
        at(t, 0, 2) = one_c * (z * x) + y * s;
        at(t, 1, 0) = one_c * (x * y) + z * s;
        at(t, 1, 1) = one_c * (y * y) + c;
        at(t, 1, 2) = one_c * (y * z) - x * s;
        at(t, 2, 0) = one_c * (z * x) - y * s;
        at(t, 2, 1) = one_c * (y * z) + x * s;
        at(t, 2, 2) = one_c * (z * z) + c;
    }
    return multiply<Real>(m, t);
}

template <typename Real>
Matrix scale(const Matrix& m, Real x, Real y, Real z) {
    // Indices 0, 5 and 10 are the first three diagonal elements.
    return times_changed_identity<Real>(m, {0, 5, 10}, x, y, z);
}

// Returns the projection alone, not multiplied onto another matrix. All arithmetic is in double;
// Real only rounds the finished elements.
template <typename Real>
Matrix perspective(double fovy, double aspect, double near, double far) {
    const double radians = fovy / 2 * M_PI / 180;
    const double depth = far - near, sine = std::sin(radians);
    Matrix p = identity();
    // Each of these would be a divisor below, so a degenerate view volume gives the identity.
    if (depth == 0 || sine == 0 || aspect == 0) return p;
    const double cotangent = std::cos(radians) / sine;
    p[0] = Real(cotangent / aspect);
    p[5] = Real(cotangent);
    // With near 1 and far 3 this is -2 and p[14] is -3: z = -1 gives -1 / 1 = -1 and z = -3 gives
    // 3 / 3 = 1, the two ends of the depth range.
    p[10] = Real(-(far + near) / depth);
    p[11] = -1;
    p[14] = Real(-2 * near * far / depth);
    // Clears the identity's 1, so that w is exactly -z.
    p[15] = 0;
    return p;
}

// The template bodies are in this source file, so other files can link only to the float and
// double versions instantiated here.
template Matrix multiply<float>(const Matrix&, const Matrix&);
template Matrix multiply<double>(const Matrix&, const Matrix&);
template Matrix translate<float>(const Matrix&, float, float, float);
template Matrix translate<double>(const Matrix&, double, double, double);
template Matrix rotate<float>(const Matrix&, float, float, float, float);
template Matrix rotate<double>(const Matrix&, double, double, double, double);
template Matrix scale<float>(const Matrix&, float, float, float);
template Matrix scale<double>(const Matrix&, double, double, double);
template Matrix perspective<float>(double, double, double, double);
template Matrix perspective<double>(double, double, double, double);

}  // namespace gl_matrix
