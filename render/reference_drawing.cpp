// The cube's reference drawing, as plainly as the fixed-function pipeline
// allows: every face of every small cube, each small cube a template turned
// into place, the depth test (set by the caller) deciding what shows.  The
// show's own drawing (show_drawing.cpp) must give the same pixels.
#include "render/glcube.h"
#include "render/cube_tables.h"

#include <GL/gl.h>
#include <cstdio>

using namespace cube_tables;

// Neither the scale nor anything else is undone here: glScalef multiplies the current matrix, so
// the caller must set the modelview afresh for each frame or the cube grows by the factor `scale`
// every time.
void GLCube::draw_cube_reference() {
    // Before the scale, because GL transforms a light position by the modelview current when it is
    // set.
    enable_lighting(true);
    glScalef(scale, scale, scale);
    draw_front_cube_section();
    draw_middle_cube_section();
    draw_back_cube_section();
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
    // A colour out of range leaves the previous material in force, so the face is still drawn.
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
        // The black face comes after its sticker and would paint over it without the depth test.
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

// GL applies the last matrix call to the vertices first: the template is oriented, moved to its
// place, and only then turned with its slices about the cube's centre. Translating before the
// slice turns would spin each small cube on the spot. Column 0, row 0, layer 2 gives the place
// (-1, 1, -1).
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
        // Read before the angles, since announce stores them in the opposite order: true here
        // means that the start angles are already set.
        const bool turned = animating;
        // Only the three entries that place_small_cube reads for this cube are filled.
        float angles[9] = {};
        if (turned) {
            angles[6 + layer] = section_angle[layer];
            angles[c.row] = row_angle[c.row];
            angles[3 + c.column] = column_angle[c.column];
        }
        place_small_cube(i, turned, angles);
        const int* f = c.facelet;
        // The facelet entries follow the order of `faces`, front, top, left, so the count of sides
        // also picks which faces get stickers.
        switch (c.sides) {
        case 1: draw_one_sided_cube(facelets[f[0]]); break;
        case 2: draw_two_sided_cube(facelets[f[0]], facelets[f[1]]); break;
        default: draw_three_sided_cube(facelets[f[0]], facelets[f[1]], facelets[f[2]]); break;
        }
        glPopMatrix();
    }
}

// The sections set neither lighting nor scale; draw_cube's fallback calls them too, after setting
// both.
void GLCube::draw_front_cube_section() {
    draw_section(FRONT_LAYER);
}

void GLCube::draw_middle_cube_section() {
    draw_section(MIDDLE_LAYER);
}

void GLCube::draw_back_cube_section() {
    draw_section(BACK_LAYER);
}
