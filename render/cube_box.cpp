// The cube's window box: the corners of all 26 small cubes, a little past
// their stickers, turned as place_small_cube turns them.
#include "render/cube_box.h"

#include "render/glcube.h"
#include "render/gl_matrix.h"

namespace view_geometry {

bool cube_box(const WindowProjection& window, bool turned, const float angles[9], ScreenBox& out) {
    double corners[SMALL_CUBE_COUNT * 8][3];
    int n = 0;
    for (int index = 0; index < SMALL_CUBE_COUNT; ++index) {
        const cube_tables::SmallCube& c = cube_tables::small_cubes[index];
        const int* cell = cell_of(index);
        for (int k = 0; k < 8; ++k) {
            // Every template orientation maps the unit cube onto itself, so
            // its corners are the cell's whatever the orientation.
            Vec3 p{cell[0] + ((k & 1) ? STICKER_OFFSET : -STICKER_OFFSET),
                   cell[1] + ((k & 2) ? STICKER_OFFSET : -STICKER_OFFSET),
                   cell[2] + ((k & 4) ? STICKER_OFFSET : -STICKER_OFFSET)};
            if (turned) {
                // glRotatef's last call acts first: columns (x), rows (y),
                // then sections (z).
                p = turn_about_axis(p, 0, angles[3 + c.column]);
                p = turn_about_axis(p, 1, angles[c.row]);
                p = turn_about_axis(p, 2, angles[6 + c.layer]);
            }
            for (int a = 0; a < 3; ++a) corners[n][a] = p[a];
            ++n;
        }
    }
    return window.box(corners, n, out);
}

}  // namespace view_geometry

bool GLCube::FrameBox(view_geometry::ScreenBox& out) {
    if (!view_set) return false;
    box_angles = read_frame_angles();
    box_angles_pending = true;
    const view_geometry::Matrix modelview = gl_matrix::scale<float>(view.modelview, scale, scale, scale);
    const view_geometry::WindowProjection window(modelview, view.projection, view.viewport);
    return view_geometry::cube_box(window, box_angles.turned, box_angles.angles, out);
}
