// The drawing under X with Mesa's software GL, in an offscreen GLX context
// of the test's own, with the display window's camera and projection: the colours
// and black frames of the stickers, every facelet at the place the cube's
// layout gives it, each move's turned picture equal to the picture after the
// move, and the hidden middle cube never drawn.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "cpu_camera.h"
#include "image.h"
#include "pbuffer.h"
#include "probe_cube.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 600, HEIGHT = 450;
constexpr int PIXEL_TOLERANCE = 12;     // per channel
constexpr size_t MAX_DIFFERENT = 60;    // pixels allowed to differ between equal pictures
constexpr size_t MIN_STICKER_PIXELS = 3000;
constexpr int QUADS_PER_FRAME = 210;    // 8 corners x 9, 12 edges x 8, 6 centres x 7
constexpr int TRIANGLES_PER_FRAME = 2 * QUADS_PER_FRAME;

// The display window's view: fixed state, projection, and a camera turned
// by `tilt` about x and `turn` about y (20 and -20 in the show).
struct View {
    float tilt = 20, turn = -20;
};
const View SHOW_VIEW{20, -20};
const View BACK_VIEW{-25, 160};  // sees BACK, LEFT and BOTTOM

// Sets the GL state, viewport, projection and camera of `view`, and hands
// `cube` (when given) the same view computed on the CPU, as the display
// window does.
void set_up(const View& view, GLCube* cube = nullptr) {
    glClearColor(0, 0, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, static_cast<double>(WIDTH) / HEIGHT, 1.0, 40.0);
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0, 0, -20);
    glRotatef(view.tilt, 1, 0, 0);
    glRotatef(view.turn, 0, 1, 0);
    if (!cube) return;
    view_geometry::FrameView cpu;
    cpu.modelview = cpu_camera::camera<float>(view.tilt, view.turn);
    cpu.projection = cpu_camera::projection<float>(WIDTH, HEIGHT);
    const int viewport[4] = {0, 0, WIDTH, HEIGHT};
    std::copy(viewport, viewport + 4, cpu.viewport);
    cube->SetView(cpu);
}

// One frame of the cube through its own Draw (the default drawing step).
Image frame(ProbeCube& cube, const View& view = SHOW_VIEW) {
    set_up(view, &cube);
    cube.Draw();
    glFinish();
    return read_gl_frame(WIDTH, HEIGHT);
}

// Colour classes of a lit pixel: the light is white, so each channel is the
// material's times one factor, and the ratios tell the colour.
enum Class { C_RED, C_YELLOW, C_ORANGE, C_WHITE, C_BLUE, C_GREEN, C_BLACK, C_OTHER };
const char* const class_names[] = {"red", "yellow", "orange", "white", "blue", "green", "black", "other"};

Class classify(const Rgb& p) {
    int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
    if (hi < 12) return C_BLACK;
    double r = p.r / double(hi), g = p.g / double(hi), b = p.b / double(hi);
    if (lo > 0.85 * hi) return C_WHITE;
    if (b == 1 && r < 0.15 && g < 0.15) return C_BLUE;
    if (g == 1 && r < 0.15 && b < 0.15) return C_GREEN;
    if (r == 1 && b < 0.15) {
        if (g < 0.15) return C_RED;
        if (g > 0.3 && g < 0.6) return C_ORANGE;
        if (g > 0.85) return C_YELLOW;
    }
    return C_OTHER;
}

std::vector<size_t> class_counts(const Image& img) {
    std::vector<size_t> n(C_OTHER + 1);
    for (const Rgb& p : img.pixels) ++n[classify(p)];
    return n;
}

// Where a facelet sits by the cube's layout: the small cube's centre and
// the face's outward normal, in small-cube units.
struct Place {
    double centre[3];
    double normal[3];
    double across[3];  // the direction of the face's columns
    double down[3];    // the direction of the face's rows
};
Place place_of(int index) {
    int face = index / 9, row = index % 9 / 3, col = index % 3;
    double r = row, c = col;
    switch (face) {
    case FRONT: return {{c - 1, 1 - r, 1}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    case RIGHT: return {{1, 1 - r, 1 - c}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
    case BACK:  return {{1 - c, 1 - r, -1}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}};
    case LEFT:  return {{-1, 1 - r, c - 1}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    case TOP:   return {{c - 1, 1, r - 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    default:    return {{c - 1, -1, 1 - r}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}};
    }
}

// Projects points given in small-cube units as the camera of a view does.
class Projector {
public:
    explicit Projector(const View& v) {
        set_up(v);
        glGetDoublev(GL_MODELVIEW_MATRIX, model_);
        glGetDoublev(GL_PROJECTION_MATRIX, projection_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
    }
    // The pixel (x, y from the top) of point p of small-cube units.
    bool pixel(const double p[3], int& x, int& y) const {
        double wx, wy, wz;
        if (!gluProject(2 * p[0], 2 * p[1], 2 * p[2], model_, projection_, viewport_, &wx, &wy, &wz)) return false;
        x = int(std::floor(wx));
        y = HEIGHT - 1 - int(std::floor(wy));
        return x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT;
    }
    // True when the face of `place` looks toward the eye, not grazing.
    bool faces_eye(const Place& place) const {
        double n[3], e[3];
        for (int i = 0; i < 3; ++i) {
            n[i] = model_[i] * place.normal[0] + model_[4 + i] * place.normal[1] + model_[8 + i] * place.normal[2];
            e[i] = model_[i] * 2 * place.centre[0] + model_[4 + i] * 2 * place.centre[1] +
                   model_[8 + i] * 2 * place.centre[2] + model_[12 + i];
        }
        double dot = -(n[0] * e[0] + n[1] * e[1] + n[2] * e[2]);
        double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        return dot > 0.15 * len;
    }

private:
    double model_[16], projection_[16];
    int viewport_[4];
};

// Checks that every facelet facing the eye shows its colour at its
// sticker's centre; returns how many were checked.
int check_stickers(const Image& img, const Projector& view, const Facelets& f) {
    int checked = 0;
    for (int i = 0; i < 54; ++i) {
        Place p = place_of(i);
        if (!view.faces_eye(p)) continue;
        double centre[3];
        for (int k = 0; k < 3; ++k) centre[k] = p.centre[k] + 0.5 * p.normal[k];
        int x, y;
        if (!view.pixel(centre, x, y)) continue;
        Class got = classify(img.at(x, y));
        EXPECT_EQ(std::string(class_names[got]), class_names[f[i]]) << "facelet " << i << " at pixel " << x << "," << y;
        ++checked;
    }
    return checked;
}

// Writes both pictures for a reader and names the files.
std::string keep(const Image& a, const Image& b, const std::string& stem) {
    std::string pa = stem + "_turned.png", pb = stem + "_after.png";
    write_png(a, pa);
    write_png(b, pb);
    return "see " + picture_path(pa) + " and " + picture_path(pb);
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << "no GLX context: " << gl.error();
    }
    // A mixed state from a fixed sequence of moves, every face many-coloured.
    Facelets mixed() {
        ProbeCube m;
        for (int code : {4, 10, 16, 8, 15, 6, 12, 17, 5, 13, 9, 11})
            m.silent_move(code);
        return m.state();
    }
    OffscreenGL gl{WIDTH, HEIGHT, 16};
    ProbeCube cube;
};

TEST_F(Drawing, ResetCubeShowsRedYellowBlueFramedInBlack) {
    Image img = frame(cube);
    std::vector<size_t> n = class_counts(img);
    EXPECT_GT(n[C_RED], MIN_STICKER_PIXELS);
    EXPECT_GT(n[C_YELLOW], MIN_STICKER_PIXELS);
    EXPECT_GT(n[C_BLUE], MIN_STICKER_PIXELS);
    EXPECT_EQ(n[C_GREEN], 0u);
    EXPECT_EQ(n[C_WHITE], 0u);
    EXPECT_EQ(n[C_ORANGE], 0u);
    EXPECT_EQ(n[C_OTHER], 0u);

    Projector view(SHOW_VIEW);
    EXPECT_EQ(check_stickers(img, view, cube.state()), 27) << "FRONT, RIGHT and TOP in view";
    // Between neighbouring stickers of a face lies black.
    int borders = 0;
    for (int i = 0; i < 54; ++i) {
        Place p = place_of(i);
        if (!view.faces_eye(p)) continue;
        const double* dirs[] = {p.across, p.down};
        int rowcol[] = {i % 3, i % 9 / 3};
        for (int d = 0; d < 2; ++d) {
            if (rowcol[d] == 2) continue;  // no neighbour that way
            double edge[3];
            for (int k = 0; k < 3; ++k) edge[k] = p.centre[k] + 0.5 * p.normal[k] + 0.5 * dirs[d][k];
            int x, y;
            ASSERT_TRUE(view.pixel(edge, x, y));
            EXPECT_EQ(class_names[classify(img.at(x, y))], std::string("black")) << "facelet " << i;
            ++borders;
        }
    }
    EXPECT_EQ(borders, 36);
    if (HasFailure()) write_png(img, "render_reset.png");
}

TEST_F(Drawing, EveryFaceletSitsWhereTheLayoutPutsIt) {
    cube.set_state(mixed());
    int checked = 0;
    for (const View& v : {SHOW_VIEW, BACK_VIEW}) {
        Image img = frame(cube, v);
        Projector view(v);
        checked += check_stickers(img, view, cube.state());
        if (HasFailure()) {
            write_png(img, "render_layout.png");
            return;
        }
    }
    EXPECT_EQ(checked, 54) << "the two views together show every facelet";
}

// The turned picture at +-90 must equal the unturned picture after the
// move: the drawing table and the move tables agree.
TEST_F(Drawing, EachMoveTurnedTo90LooksLikeItsResult) {
    Facelets start = mixed();
    for (int code = ACTION_TOP_LEFT; code <= ACTION_COUNTERCLOCKWISE; ++code) {
        SCOPED_TRACE("move " + std::to_string(code));
        cube.set_state(start);
        cube.turn_slices(code, 90);
        set_up(SHOW_VIEW, &cube);
        cube.draw_cube();
        Image turned = read_gl_frame(WIDTH, HEIGHT);

        cube.set_state(apply_move(start, code));
        for (int k = 0; k < 9; ++k) cube.set_angle(k, 0);
        cube.set_animating(false);
        set_up(SHOW_VIEW, &cube);
        cube.draw_cube();
        Image after = read_gl_frame(WIDTH, HEIGHT);

        size_t different = count_different(turned, after, PIXEL_TOLERANCE);
        std::printf("move %d: %zu of %d pixels differ at 90 degrees\n", code, different, WIDTH * HEIGHT);
        EXPECT_LE(different, MAX_DIFFERENT) << keep(turned, after, "render_move_" + std::to_string(code));
        // The comparison has teeth: the move changes the unturned picture.
        cube.set_state(start);
        set_up(SHOW_VIEW, &cube);
        cube.draw_cube();
        EXPECT_GT(count_different(read_gl_frame(WIDTH, HEIGHT), after, PIXEL_TOLERANCE), 20 * MAX_DIFFERENT);
    }
}

// Draws the cube in feedback mode without culling and counts its area in
// triangles (a quad is two, whether fed back whole or split);
// with `inside_only`, clip planes keep only what lies inside the hidden
// middle cube.  `reference` draws every face (draw_cube_reference),
// otherwise the show's drawing, which leaves out the faces that cannot show.
int count_triangles(ProbeCube& cube, bool inside_only, bool reference = true) {
    std::vector<GLfloat> buffer(64 * 1024);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    set_up(SHOW_VIEW, &cube);
    glDisable(GL_CULL_FACE);
    constexpr double INNER = 0.9;  // inside the hidden cube's half-width of 1
    const GLdouble planes[6][4] = {{1, 0, 0, INNER}, {-1, 0, 0, INNER}, {0, 1, 0, INNER},
                                   {0, -1, 0, INNER}, {0, 0, 1, INNER}, {0, 0, -1, INNER}};
    for (int i = 0; i < 6; ++i) {
        glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
        if (inside_only) glEnable(GL_CLIP_PLANE0 + i);
    }
    if (reference)
        cube.draw_cube_reference();
    else
        cube.draw_cube();
    for (int i = 0; i < 6; ++i) glDisable(GL_CLIP_PLANE0 + i);
    GLint used = glRenderMode(GL_RENDER);
    glEnable(GL_CULL_FACE);
    if (used < 0) return -1;  // overflow
    int triangles = 0;
    for (GLint i = 0; i < used;) {
        GLint token = GLint(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            GLint n = GLint(buffer[i++]);
            i += 3 * n;
            triangles += n - 2;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            return -2;  // points or lines: not drawn by the cube
        }
    }
    return triangles;
}

TEST_F(Drawing, HiddenMiddleCubeIsNeverDrawn) {
    cube.set_state(mixed());
    EXPECT_EQ(count_triangles(cube, false), TRIANGLES_PER_FRAME);
    EXPECT_EQ(count_triangles(cube, true), 0) << "something drawn inside the puzzle's centre";
    EXPECT_EQ(count_triangles(cube, true, false), 0) << "the show's drawing, at rest";
    for (int code = ACTION_TOP_LEFT; code <= ACTION_COUNTERCLOCKWISE; ++code) {
        cube.turn_slices(code, 45);
        EXPECT_EQ(count_triangles(cube, false), TRIANGLES_PER_FRAME) << "move " << code << " at 45 degrees";
        EXPECT_EQ(count_triangles(cube, true, false), 0) << "the show's drawing, move " << code << " at 45 degrees";
        const int shown = count_triangles(cube, false, false);
        EXPECT_GT(shown, 0) << "move " << code;
        EXPECT_LT(shown, TRIANGLES_PER_FRAME / 2) << "move " << code << ": hidden faces drawn";
        for (int k = 0; k < 9; ++k) cube.set_angle(k, 0);
        cube.set_animating(false);
    }
}

TEST_F(Drawing, SlicesAreIgnoredWhileNotAnimating) {
    Image still = frame(cube);
    cube.set_angle(ROW0, -45);
    cube.set_angle(SECTION0 + 1, 30);
    Image ignored = frame(cube);
    EXPECT_EQ(count_different(still, ignored, 0), 0u);
    cube.set_animating(true);
    set_up(SHOW_VIEW, &cube);
    cube.draw_cube();
    EXPECT_GT(count_different(still, read_gl_frame(WIDTH, HEIGHT), PIXEL_TOLERANCE), MIN_STICKER_PIXELS / 10);
}

TEST_F(Drawing, UnknownColourPrintsAndKeepsTheMaterial) {
    cube.setColor(BLUE);
    GLfloat before[4], after[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, before);
    testing::internal::CaptureStdout();
    cube.setColor(7);
    cube.setColor(-1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown color specified!\nUnknown color specified!\n");
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, after);
    EXPECT_TRUE(std::equal(before, before + 4, after));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
