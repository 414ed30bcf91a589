// Test helper: the display window's camera and projection built on the CPU
// (column-major 4x4 matrices, as OpenGL's glTranslate, glRotate, glScale
// and gluPerspective make them; gl_matrix.h), in double precision for the
// view geometry's tests with answers worked out by hand, or in GL's own
// single precision as the show computes them.
#ifndef QUINDLE_TESTS_RENDER_CPU_CAMERA_H
#define QUINDLE_TESTS_RENDER_CPU_CAMERA_H

#include "render/gl_matrix.h"
#include "render/view_geometry.h"

namespace cpu_camera {

using view_geometry::Matrix;

// a * b.
inline Matrix multiply(const Matrix& a, const Matrix& b) {
    return gl_matrix::multiply<double>(a, b);
}

inline Matrix identity() {
    return gl_matrix::identity();
}

inline Matrix translation(double x, double y, double z) {
    return gl_matrix::translate<double>(identity(), x, y, z);
}

inline Matrix scaling(double s) {
    return gl_matrix::scale<double>(identity(), s, s, s);
}

// The show's camera: `distance` units back, tilted by `tilt` about x and
// turned by `turn` about y (20, 20 and -20 in the show), without the
// cube's drawing scale.
template <typename Real = double>
Matrix camera(double tilt, double turn, double distance = 20) {
    using namespace gl_matrix;
    return rotate<Real>(rotate<Real>(translate<Real>(identity(), 0, 0, Real(-distance)), Real(tilt), 1, 0, 0),
                        Real(turn), 0, 1, 0);
}

// The show's camera followed by the cube's drawing scale.
template <typename Real = double>
Matrix modelview(double tilt, double turn, double distance = 20, double scale = 2) {
    const Real s = Real(scale);
    return gl_matrix::scale<Real>(camera<Real>(tilt, turn, distance), s, s, s);
}

// The show's projection on a viewport of width x height.
template <typename Real = double>
Matrix projection(int width, int height) {
    return gl_matrix::perspective<Real>(40.0, double(width) / height, 1.0, 40.0);
}

}  // namespace cpu_camera

#endif
