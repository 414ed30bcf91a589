// Test helper: the display window's camera and projection built on the CPU
// (column-major 4x4 matrices, as OpenGL's glTranslate, glRotate, glScale
// and gluPerspective would make them), for the view geometry's tests.
#ifndef QUINDLE_TESTS_RENDER_CPU_CAMERA_H
#define QUINDLE_TESTS_RENDER_CPU_CAMERA_H

#include "render/view_geometry.h"

#include <cmath>

namespace cpu_camera {

using view_geometry::Matrix;

// a * b.
inline Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return m;
}

inline Matrix identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

inline Matrix translation(double x, double y, double z) {
    Matrix m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

inline Matrix scaling(double s) {
    Matrix m = identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

// A turn by `degrees` about the unit axis (x, y, z), counterclockwise seen
// from the axis's positive end.
inline Matrix rotation(double degrees, double x, double y, double z) {
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    Matrix m = identity();
    m[0] = x * x * t + c;
    m[1] = y * x * t + z * s;
    m[2] = x * z * t - y * s;
    m[4] = x * y * t - z * s;
    m[5] = y * y * t + c;
    m[6] = y * z * t + x * s;
    m[8] = x * z * t + y * s;
    m[9] = y * z * t - x * s;
    m[10] = z * z * t + c;
    return m;
}

inline Matrix perspective(double fovy, double aspect, double near, double far) {
    const double f = 1.0 / std::tan(fovy * M_PI / 360.0);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (far + near) / (near - far);
    m[11] = -1;
    m[14] = 2 * far * near / (near - far);
    return m;
}

// The show's camera: 20 units back, tilted by `tilt` about x and turned by
// `turn` about y (20 and -20 in the show), then the cube's drawing scale.
inline Matrix modelview(double tilt, double turn, double distance = 20, double scale = 2) {
    return multiply(multiply(multiply(translation(0, 0, -distance), rotation(tilt, 1, 0, 0)),
                             rotation(turn, 0, 1, 0)),
                    scaling(scale));
}

// The show's projection on a viewport of width x height.
inline Matrix projection(int width, int height) {
    return perspective(40.0, double(width) / height, 1.0, 40.0);
}

}  // namespace cpu_camera

#endif
