// The show's drawing: the reference's picture without the depth buffer.
// The view geometry (view_geometry.h) decides, from the frame's matrices
// as the caller computed them on the CPU, which slices turn as rigid
// bodies, the order far to near in which they are drawn, and which faces
// can be seen; this file only sends what it chose to OpenGL, with the
// reference's placement of every small cube.
//
// Every face is flat: one normal, a directional light and no specular
// term light its four corners alike, so flat shading gives the reference's
// smooth-shaded colours while the rasterizer interpolates no colour.
#include "render/glcube.h"
#include "render/cube_tables.h"
#include "render/gl_matrix.h"
#include "render/view_geometry.h"

#include <GL/gl.h>
#include <algorithm>

using namespace cube_tables;
using namespace view_geometry;

// What draw_cube decided for one frame, and the sticker boxes drawn so far.
struct GLCube::ShowFrame {
    bool turned;       // the slices' rotations apply (animating)
    float angles[9];   // rows, columns, sections, as drawn
    Bodies bodies;
    ShownFaces shown;
    StickerCover& cover;
};

void GLCube::draw_cube() {
    enable_lighting(true);
    glScalef(scale, scale, scale);
    // The caller's shade model comes back at the end.
    GLint shade_model = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shade_model);
    glShadeModel(GL_FLAT);
    draw_show_cube();
    glShadeModel(GLenum(shade_model));
}

void GLCube::draw_show_cube() {

    // One reading of the flags and angles for the whole frame, the one
    // its box was made from.
    const FrameAngles reading = take_frame_angles();
    const bool turned = reading.turned;
    const float* angles = reading.angles;
    // The modelview that glScalef has just made.
    const Matrix modelview = gl_matrix::scale<float>(view.modelview, scale, scale, scale);
    Bodies bodies;
    Vec3 eye;
    if (!view_set || !find_bodies(turned, angles, bodies) || !eye_of_modelview(modelview, eye)) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        draw_front_cube_section();
        draw_middle_cube_section();
        draw_back_cube_section();
        glDisable(GL_DEPTH_TEST);
        return;
    }
    glDisable(GL_DEPTH_TEST);
    const WindowProjection window(modelview, view.projection, view.viewport);
    StickerCover cover(window, bodies);
    ShowFrame frame{turned, {}, bodies, shown_faces(bodies, eye), cover};
    std::copy(angles, angles + 9, frame.angles);
    int order[3];
    order_bodies(bodies, eye, order);

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, cube_vertices);
    current_material = -1;
    // The farthest body needs no black faces: all they could cover is the
    // black background.  A nearer body's black faces are drawn only where
    // they may cover a sticker drawn before them.
    for (int k = 0; k < bodies.count; ++k) draw_body(frame, order[k], k > 0);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void GLCube::draw_body(ShowFrame& frame, int body, bool cover) {
    for (int pass = cover ? 0 : 1; pass < 2; ++pass) {
        for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
            if (body_of_cube(frame.bodies, i) != body) continue;
            const SmallCube& c = small_cubes[i];
            const bool* shown = frame.shown.face[i];
            GLubyte indices[FACE_COUNT * 4];
            int quads = 0;
            int sticker_faces[MAX_STICKERS];
            int stickers = 0;
            if (pass == 0) {
                for (int f = 0; f < FACE_COUNT; ++f) {
                    if (!shown[f] || !frame.cover.may_cover(i, f)) continue;
                    std::copy(faces[f].indices, faces[f].indices + 4, indices + 4 * quads);
                    ++quads;
                }
                if (quads == 0) continue;
            } else {
                for (int f = 0; f < c.sides; ++f)
                    if (shown[f]) {
                        sticker_faces[stickers++] = f;
                        frame.cover.add_sticker(i, f);
                    }
                if (stickers == 0) continue;
            }
            glPushMatrix();
            place_small_cube(i, frame.turned, frame.angles);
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

void GLCube::SetView(const FrameView& v) {
    view = v;
    view_set = true;
}

void GLCube::use_material(int c) {
    if (c == current_material) return;
    current_material = c;
    setColor(c);
}
