#include "window/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace picture_fit {
namespace {

// The cube's bounding sphere: 27 unit cubes (stickers stand 0.0025 proud)
// scaled by 2 reach 3.005 along each axis, so sqrt(3) x 3.005 from the
// centre; the camera looks at the centre from 20 units away.
constexpr double kCubeRadius = 5.205, kCameraDistance = 20.0;

// The tangent of half the angle under which the camera sees the sphere.
double sphere_tangent() {
    const double s = kCubeRadius / kCameraDistance;
    return s / std::sqrt(1 - s * s);
}

// The tangent of half the plain field of view.
double plain_half_tangent() { return std::tan(kFieldOfView / 2 * M_PI / 180); }

// The tangent of half the vertical field of view for this aspect.
double vertical_half_tangent(double aspect) {
    const double plain = plain_half_tangent();
    if (aspect >= 1.0) return plain;
    // The sphere must span at most (1 - 2 x margin) of the width.
    return std::max(plain, sphere_tangent() / ((1 - 2 * kSideMargin) * aspect));
}

}  // namespace

double vertical_field_of_view(double aspect) {
    const double t = vertical_half_tangent(aspect);
    if (t == plain_half_tangent()) return kFieldOfView;
    return 2 * std::atan(t) * 180 / M_PI;
}

long cube_square_radius(long width, long height, long margin) {
    // The sphere's outline seen from the camera, in pixels of the viewport.
    const double aspect = height > 0 ? double(width) / double(height) : 1.0;
    const double radius = double(height) / 2 * sphere_tangent() / vertical_half_tangent(aspect);
    return long(std::ceil(radius)) + margin;
}

Viewport clamp_viewport(long width, long height, long x0, long y0, long max_width, long max_height) {
    if (width <= max_width && height <= max_height) return Viewport{-x0, -y0, width, height};
    const double scale = std::min(double(max_width) / double(width), double(max_height) / double(height));
    const long w = std::min(max_width, long(std::floor(double(width) * scale)));
    const long h = std::min(max_height, long(std::floor(double(height) * scale)));
    return Viewport{(width - w) / 2 - x0, (height - h) / 2 - y0, w, h};
}

}  // namespace picture_fit
