// The cube's drawing without a depth buffer (draw_cube: slices far to near,
// only the faces that can show) against the reference drawing
// (draw_cube_reference with the depth test), pixel by pixel, offscreen on
// Mesa's software GL with the display window's camera and projection: at
// rest after a reset and after a scramble, every move turned to angles
// from 1 to 90 degrees either way, and the fallback for slices of two axes
// turned at once, over viewports of several sizes and shapes.  A failing
// case writes both frames as PNGs.  Then the view geometry's choices (the
// eye, the faces drawn, the order of the bodies) against what the depth
// test shows when the reference's small cubes are drawn in colours that
// name each face.  The drawing decides with the camera and projection
// computed on the CPU, as the display window hands them to it.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "cpu_camera.h"
#include "image.h"
#include "pbuffer.h"
#include "probe_cube.h"
#include "render/cube_tables.h"
#include "render/gl_matrix.h"
#include "render/redraw_area.h"
#include "render/view_geometry.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Viewport {
    int width, height;
};

// The display window's camera and projection on a viewport.
void set_camera(const Viewport& v, float tilt = 20, float turn = -20) {
    glViewport(0, 0, v.width, v.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, double(v.width) / v.height, 1.0, 40.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -20);
    glRotatef(tilt, 1, 0, 0);
    glRotatef(turn, 0, 1, 0);
}

void set_fixed_state() {
    glClearColor(0, 0, 0, 0);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glShadeModel(GL_SMOOTH);
}

// The reference frame: depth test on, colour and depth cleared.
Image reference_frame(GLCube& cube, const Viewport& v, float tilt, float turn) {
    set_fixed_state();
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_camera(v, tilt, turn);
    cube.draw_cube_reference();
    glFinish();
    return read_gl_frame(v.width, v.height);
}

// The view the window hands the cube: its camera, projection and
// viewport computed on the CPU in GL's precision.
view_geometry::FrameView cpu_view(const Viewport& v, float tilt, float turn) {
    view_geometry::FrameView view;
    view.modelview = cpu_camera::camera<float>(tilt, turn);
    view.projection = cpu_camera::projection<float>(v.width, v.height);
    const int viewport[4] = {0, 0, v.width, v.height};
    std::copy(viewport, viewport + 4, view.viewport);
    return view;
}

// The show's frame: as the window draws it, the depth test off and only
// colour cleared; the depth buffer is left holding the nearest depth, so a
// drawing that leaned on the depth test would lose every fragment.  The
// drawing decides with the view computed on the CPU.
Image fast_frame(GLCube& cube, const Viewport& v, float tilt, float turn) {
    set_fixed_state();
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    set_camera(v, tilt, turn);
    cube.SetView(cpu_view(v, tilt, turn));
    cube.draw_cube();
    glFinish();
    return read_gl_frame(v.width, v.height);
}

unsigned scramble_seed = 1;
// A fixed-seed source for the scramble (the C library's rand is not used,
// so the state is the same everywhere); unsigned, so that it wraps as
// defined instead of overflowing.
int seeded_draw() {
    scramble_seed = scramble_seed * 1103515245u + 12345u;
    return int((scramble_seed >> 16) & 0x7fff);
}

Facelets scrambled(int seed) {
    struct Quiet : Cube {
        void run() {
            notify = 0;
            scramble(seeded_draw);
        }
    } q;
    scramble_seed = seed;
    q.run();
    Facelets f;
    q.GetState(f.data());
    return f;
}

// The angles every move is drawn at, in degrees along the move's turn;
// negative ones turn the slices the other way.
constexpr float TURN_ANGLES[] = {1, 10, 30, 45, 60, 80, 89, 90, -1, -45, -89};

constexpr int TWO_AXES = -1;  // a case's code: slices of two axes turned at once

struct Case {
    std::string name;
    Facelets state;
    int code;     // 0: at rest; TWO_AXES: a state no move makes (the fallback)
    float angle;
};

std::vector<Case> cases() {
    ProbeCube solved;
    const Facelets states[] = {solved.state(), scrambled(2024)};
    const char* state_names[] = {"reset", "scrambled"};
    std::vector<Case> all;
    for (int s = 0; s < 2; ++s) {
        all.push_back({std::string(state_names[s]) + "_rest", states[s], 0, 0});
        all.push_back({std::string(state_names[s]) + "_two_axes", states[s], TWO_AXES, 30});
        for (int code = ACTION_TOP_LEFT; code <= ACTION_COUNTERCLOCKWISE; ++code)
            for (float a : TURN_ANGLES)
                all.push_back({std::string(state_names[s]) + "_move" + std::to_string(code) + "_at" +
                                   std::to_string(int(a)),
                               states[s], code, a});
    }
    return all;
}

void pose(ProbeCube& cube, const Case& c) {
    cube.set_state(c.state);
    for (int k = 0; k < 9; ++k) cube.set_angle(k, 0);
    cube.set_animating(false);
    if (c.code == TWO_AXES) {
        cube.set_angle(ROW0, -c.angle);
        cube.set_angle(SECTION0 + 1, c.angle);
        cube.set_animating(true);
    } else if (c.code != 0) {
        cube.turn_slices(c.code, c.angle);
    }
}

// Draws every case both ways and expects the same pixels; writes the first
// few failures' frames.  Returns the number of cases compared.
int compare_all(const Viewport& v, float tilt, float turn, const std::string& stem) {
    ProbeCube cube;
    int compared = 0, written = 0;
    size_t lit_total = 0;
    for (const Case& c : cases()) {
        pose(cube, c);
        Image reference = reference_frame(cube, v, tilt, turn);
        Image fast = fast_frame(cube, v, tilt, turn);
        const size_t different = count_different(reference, fast, 0);
        lit_total += size_t(v.width) * v.height - count_near(reference, 0, 0, 0, 0);
        ++compared;
        if (different == 0) continue;
        std::string where;
        if (written < 4) {
            const std::string base = stem + "_" + c.name;
            write_png(reference, base + "_reference.png");
            write_png(fast, base + "_fast.png");
            where = "; see " + picture_path(base + "_reference.png") + " and " + picture_path(base + "_fast.png");
            ++written;
        }
        ADD_FAILURE() << c.name << ": " << different << " pixels differ" << where;
    }
    // The comparison has teeth: the frames show the cube.
    EXPECT_GT(lit_total, size_t(compared) * v.width * v.height / 50) << "frames nearly empty";
    return compared;
}

// A camera of the show's kind: tilted about x, turned about y.
struct View {
    float tilt, turn;
};
// The show's camera, then others that put the eye beside, below and behind
// the cube and in line with the planes between slices, where the order of
// the slices changes.
constexpr View SHOW_VIEW{20, -20};
constexpr View OTHER_VIEWS[] = {{0, 0}, {-35, 160}, {89, 0}, {-60, -100}, {5, 93}};

std::string camera_name(const View& view) {
    return "camera " + std::to_string(int(view.tilt)) + "," + std::to_string(int(view.turn));
}

class Identity : public ::testing::TestWithParam<Viewport> {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
    }
    OffscreenGL gl{GetParam().width, GetParam().height, 24};
};

std::string viewport_name(const Viewport& v) {
    return std::to_string(v.width) + "x" + std::to_string(v.height);
}

TEST_P(Identity, ShowCameraMatchesReference) {
    const Viewport v = GetParam();
    EXPECT_EQ(compare_all(v, SHOW_VIEW.tilt, SHOW_VIEW.turn, "identity_" + viewport_name(v)), 2 * (2 + 20 * 11));
}

INSTANTIATE_TEST_SUITE_P(Viewports, Identity,
                         ::testing::Values(Viewport{64, 64}, Viewport{300, 200}, Viewport{1024, 768},
                                           Viewport{400, 1600}),
                         [](const ::testing::TestParamInfo<Viewport>& item) { return viewport_name(item.param); });

TEST(IdentityViews, OtherCamerasMatchReference) {
    const Viewport v{300, 200};
    OffscreenGL gl(v.width, v.height, 24);
    ASSERT_TRUE(gl.ok()) << gl.error();
    for (View view : OTHER_VIEWS) {
        SCOPED_TRACE(camera_name(view));
        compare_all(v, view.tilt, view.turn,
                    "identity_view_" + std::to_string(int(view.tilt)) + "_" + std::to_string(int(view.turn)));
    }
}

// ---------------------------------------------------------------------------
// Drawing again only what changed

// The show's frame drawn on a buffer that holds an older frame, as the
// window draws it: cleared and drawn only where `area` says, for a back
// buffer `age` frames old.  Returns the frame's box (known false: none).
bool part_frame(ProbeCube& cube, const Viewport& v, float tilt, float turn, RedrawArea& area, int age,
                PixelRect* box) {
    set_fixed_state();
    glDisable(GL_DEPTH_TEST);
    set_camera(v, tilt, turn);
    cube.SetView(cpu_view(v, tilt, turn));
    view_geometry::ScreenBox b{};
    const bool known = cube.FrameBox(b);
    *box = pixels_of(b);
    clear_for_frame(area, age, known, *box);
    cube.draw_cube();
    end_frame_scissor();
    glFinish();
    return known;
}

// What the part drawings over a sequence of frames covered, to show the
// comparison had teeth.
struct PartTally {
    int frames = 0, in_part = 0;
    double share = 0;  // summed share of the viewport drawn by frames drawn in part
};

// Every identity case in turn, each drawn on the buffer the previous one
// left (age 1: the show's frames one after another), each then compared
// with its whole drawing; then each drawn on the frame `older` cases
// before it (an older back buffer), compared the same way.
void compare_parts(const Viewport& v, float tilt, float turn, int older, PartTally& tally) {
    ProbeCube cube;
    const std::vector<Case> all = cases();
    RedrawArea chain;
    int failures = 0;
    for (size_t k = 0; k < all.size(); ++k) {
        const Case& c = all[k];
        pose(cube, c);
        PixelRect box{};
        const int age = k == 0 ? 0 : 1;
        PixelRect area{};
        const bool in_part = chain.Area(age, true, PixelRect{0, 0, 0, 0}, &area);
        const bool known = part_frame(cube, v, tilt, turn, chain, age, &box);
        const Image part = read_gl_frame(v.width, v.height);
        chain.Shown(known, box);
        const Image whole = fast_frame(cube, v, tilt, turn);
        ++tally.frames;
        if (in_part && known) {
            ++tally.in_part;
            PixelRect drawn{};
            chain.Area(1, true, box, &drawn);  // this frame's box with itself: the box
            const int w = std::min(v.width, drawn.x1) - std::max(0, drawn.x0);
            const int h = std::min(v.height, drawn.y1) - std::max(0, drawn.y0);
            tally.share += double(std::max(0, w)) * std::max(0, h) / (double(v.width) * v.height);
        }
        const size_t different = count_different(part, whole, 0);
        if (different && failures++ < 4) {
            const std::string base = "redraw_" + c.name;
            write_png(part, base + "_part.png");
            write_png(whole, base + "_whole.png");
            ADD_FAILURE() << c.name << " after " << all[k - 1].name << ": " << different << " pixels differ; see "
                          << picture_path(base + "_part.png") << " and " << picture_path(base + "_whole.png");
        }
    }
    for (size_t k = size_t(older); k < all.size(); k += 7) {
        RedrawArea history;
        pose(cube, all[k - size_t(older)]);
        PixelRect box{};
        history.Forget();
        const bool known = part_frame(cube, v, tilt, turn, history, 0, &box);
        history.Shown(known, box);
        // The frames between were shown too; their boxes do not matter.
        for (int between = 1; between < older; ++between) history.Shown(false, PixelRect{0, 0, 0, 0});
        pose(cube, all[k]);
        part_frame(cube, v, tilt, turn, history, older, &box);
        const Image part = read_gl_frame(v.width, v.height);
        const Image whole = fast_frame(cube, v, tilt, turn);
        const size_t different = count_different(part, whole, 0);
        if (different && failures++ < 4)
            ADD_FAILURE() << all[k].name << " on " << all[k - size_t(older)].name << " (" << older
                          << " frames old): " << different << " pixels differ";
    }
}

class Redraw : public ::testing::TestWithParam<Viewport> {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << gl.error(); }
    OffscreenGL gl{GetParam().width, GetParam().height, 24};
};

TEST_P(Redraw, PartsDrawnOnOlderFramesMatchWholeFrames) {
    const Viewport v = GetParam();
    PartTally tally;
    compare_parts(v, SHOW_VIEW.tilt, SHOW_VIEW.turn, 3, tally);
    EXPECT_EQ(tally.frames, 2 * (2 + 20 * 11));
    // The comparison has teeth: nearly every frame was drawn in part, on
    // well under the whole viewport.
    EXPECT_GE(tally.in_part, tally.frames - 3);
    EXPECT_LT(tally.share / std::max(1, tally.in_part), 0.9);
    std::printf("%s: %d of %d frames drawn in part, %.0f%% of the viewport on average\n", viewport_name(v).c_str(),
                tally.in_part, tally.frames, 100 * tally.share / std::max(1, tally.in_part));
}

INSTANTIATE_TEST_SUITE_P(Viewports, Redraw, ::testing::Values(Viewport{64, 64}, Viewport{300, 200}, Viewport{400, 1600}),
                         [](const ::testing::TestParamInfo<Viewport>& item) { return viewport_name(item.param); });

TEST(RedrawViews, OtherCamerasMatchWholeFrames) {
    const Viewport v{300, 200};
    OffscreenGL gl(v.width, v.height, 24);
    ASSERT_TRUE(gl.ok()) << gl.error();
    for (View view : OTHER_VIEWS) {
        SCOPED_TRACE(camera_name(view));
        PartTally tally;
        compare_parts(v, view.tilt, view.turn, 2, tally);
    }
}

class RedrawBox : public ::testing::TestWithParam<Viewport> {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << gl.error(); }
    OffscreenGL gl{GetParam().width, GetParam().height, 24};
};

// The depth buffer of the current GL context, bottom row first.
std::vector<float> read_gl_depth(int width, int height) {
    std::vector<float> depth(size_t(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
}

// The box, even less its margin, holds every pixel the reference draws
// (stickers and the black body alike: the depth buffer tells them from
// the background), in every case and view, on a small viewport and on
// large ones, where a box a few pixels too small shows.
TEST_P(RedrawBox, CubeBoxHoldsEveryLitPixel) {
    const Viewport v = GetParam();
    std::vector<View> views{SHOW_VIEW};
    views.insert(views.end(), std::begin(OTHER_VIEWS), std::end(OTHER_VIEWS));
    ProbeCube cube;
    size_t lit = 0;
    for (const View& view : views)
        for (const Case& c : cases()) {
            pose(cube, c);
            reference_frame(cube, v, view.tilt, view.turn);
            const std::vector<float> depth = read_gl_depth(v.width, v.height);
            cube.SetView(cpu_view(v, view.tilt, view.turn));
            view_geometry::ScreenBox b{};
            ASSERT_TRUE(cube.FrameBox(b)) << camera_name(view) << " " << c.name;
            // Without its margin (kept for the rasteriser's rounding), the
            // box is the cube's own extent and must still hold it all.
            using view_geometry::BOX_MARGIN;
            const PixelRect box =
                pixels_of({b.x0 + BOX_MARGIN, b.y0 + BOX_MARGIN, b.x1 - BOX_MARGIN, b.y1 - BOX_MARGIN});
            int outside = 0;
            for (int y = 0; y < v.height; ++y)
                for (int x = 0; x < v.width; ++x) {
                    if (depth[size_t(y) * v.width + x] >= 1.0f) continue;  // the clear depth: not drawn
                    ++lit;
                    if (x < box.x0 || x >= box.x1 || y < box.y0 || y >= box.y1) ++outside;
                }
            EXPECT_EQ(outside, 0) << camera_name(view) << " " << c.name
                                  << ": drawn pixels outside the box less its margin";
        }
    EXPECT_GT(lit, size_t(1000));
}

INSTANTIATE_TEST_SUITE_P(Viewports, RedrawBox,
                         ::testing::Values(Viewport{300, 200}, Viewport{1024, 768}, Viewport{400, 1600}),
                         [](const ::testing::TestParamInfo<Viewport>& item) { return viewport_name(item.param); });

// The show's frame as the window draws it, its box made first; `between`
// runs after the box and before the drawing.
Image boxed_frame(ProbeCube& cube, const Viewport& v, const std::function<void()>& between) {
    set_fixed_state();
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    set_camera(v, SHOW_VIEW.tilt, SHOW_VIEW.turn);
    cube.SetView(cpu_view(v, SHOW_VIEW.tilt, SHOW_VIEW.turn));
    view_geometry::ScreenBox b{};
    EXPECT_TRUE(cube.FrameBox(b));
    between();
    cube.draw_cube();
    glFinish();
    return read_gl_frame(v.width, v.height);
}

// A move that announces itself (on the action thread) after the frame's
// box was made is not drawn until the next frame: box and drawing read the
// slices once.  The turn is large here so that a second reading shows.
TEST(RedrawViews, DrawingReadsTheAnglesItsBoxRead) {
    const Viewport v{300, 200};
    OffscreenGL gl(v.width, v.height, 24);
    ASSERT_TRUE(gl.ok()) << gl.error();
    ProbeCube cube;
    const Facelets state = scrambled(2024);
    for (int code : {ACTION_TOP_LEFT, ACTION_RIGHT_UP, ACTION_FRONT_CLOCKWISE, ACTION_LEFT}) {
        SCOPED_TRACE("move " + std::to_string(code));
        pose(cube, {"rest", state, 0, 0});
        const Image rest = fast_frame(cube, v, SHOW_VIEW.tilt, SHOW_VIEW.turn);
        const Image announced = boxed_frame(cube, v, [&] { cube.turn_slices(code, 45); });
        EXPECT_EQ(count_different(announced, rest, 0), 0u) << "the frame shows slices its box did not read";
        // The next frame reads the slices again and shows them turned.
        const Image next = boxed_frame(cube, v, [] {});
        EXPECT_GT(count_different(next, rest, 0), size_t(100));
    }
}

// ---------------------------------------------------------------------------
// The view geometry against the depth test

using namespace view_geometry;

// The colour naming face `face` of small cube `index`, or its sticker; 0
// (black) is the background.
int face_id(int index, int face, bool sticker) {
    return 1 + 2 * (index * FACE_COUNT + face) + (sticker ? 1 : 0);
}
void set_id_colour(int id) {
    glColor3ub(GLubyte(id & 0xff), GLubyte(id >> 8), 0);
}
int id_at(const Image& img, size_t k) {
    return img.pixels[k].r | img.pixels[k].g << 8;
}

// True when the pixel at (x, y) and its four neighbours show the same
// face.  Neighbouring small cubes are placed by different matrices, so
// their shared edges leave cracks a pixel wide in which a face behind them
// shows (black on black in the real drawing, whichever face it is); only
// solid pixels count.
bool solid(const Image& img, int x, int y) {
    if (x == 0 || y == 0 || x == img.width - 1 || y == img.height - 1) return false;
    const size_t k = size_t(y) * img.width + x;
    const int id = id_at(img, k);
    return id_at(img, k - 1) == id && id_at(img, k + 1) == id && id_at(img, k - img.width) == id &&
           id_at(img, k + img.width) == id;
}

// The small cubes of body `only` (every body when -1) with the reference's
// placement, every face and sticker in its own colour, unlit, the depth
// test deciding what shows.
Image id_frame(ProbeCube& cube, const Viewport& v, float tilt, float turn, const Bodies& bodies, int only) {
    set_fixed_state();
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_camera(v, tilt, turn);
    const float s = cube.drawing_scale();
    glScalef(s, s, s);
    const Angles angles = cube.angles();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, cube_tables::cube_vertices);
    for (int i = 0; i < SMALL_CUBE_COUNT; ++i) {
        if (only >= 0 && body_of_cube(bodies, i) != only) continue;
        glPushMatrix();
        cube.place_small_cube(i, cube.is_animating(), angles.data());
        for (int f = 0; f < FACE_COUNT; ++f) {
            const cube_tables::Face& face = cube_tables::faces[f];
            set_id_colour(face_id(i, f, false));
            glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, face.indices);
            if (f >= cube_tables::small_cubes[i].sides) continue;
            glPushMatrix();
            glScalef(face.sticker_scale[0], face.sticker_scale[1], face.sticker_scale[2]);
            set_id_colour(face_id(i, f, true));
            glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, face.indices);
            glPopMatrix();
        }
        glPopMatrix();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
    Image img = read_gl_frame(v.width, v.height);
    glDisable(GL_DEPTH_TEST);
    return img;
}

// What the geometry checks found over many cases, to show they had teeth.
struct GeometryTally {
    size_t visible_faces = 0;    // faces and stickers that showed somewhere
    size_t culled_faces = 0;     // faces the geometry left out
    size_t contested_pixels = 0; // pixels covered by more than one body
};

// The geometry's eye, faces and order for the cube as posed, checked
// against the depth test: every face or sticker that shows is one the
// geometry draws, and at every solid pixel the body that the depth test
// shows is the last drawn of the bodies that cover it.
void check_geometry(ProbeCube& cube, const Viewport& v, float tilt, float turn, const std::string& name,
                    GeometryTally& tally) {
    // The eye from GL's own matrix, and from the same camera on the CPU:
    // exactly, and in GL's precision as the drawing computes it.
    set_camera(v, tilt, turn);
    const float s = cube.drawing_scale();
    glScalef(s, s, s);
    Matrix gl_modelview;
    glGetDoublev(GL_MODELVIEW_MATRIX, gl_modelview.data());
    Vec3 gl_eye{}, cpu_eye{}, eye{};
    ASSERT_TRUE(eye_of_modelview(gl_modelview, gl_eye)) << name;
    ASSERT_TRUE(eye_of_modelview(cpu_camera::modelview(tilt, turn, 20, s), cpu_eye)) << name;
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(gl_eye[k], cpu_eye[k], 1e-4) << name << ": coordinate " << k;
    // The choices below are the drawing's: from the view computed on the CPU.
    ASSERT_TRUE(eye_of_modelview(gl_matrix::scale<float>(cpu_view(v, tilt, turn).modelview, s, s, s), eye)) << name;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(eye[k], gl_eye[k]) << name << ": coordinate " << k;

    const Angles angles = cube.angles();
    Bodies bodies{};
    ASSERT_TRUE(find_bodies(cube.is_animating(), angles.data(), bodies)) << name;
    const ShownFaces shown = shown_faces(bodies, eye);
    int order[3];
    order_bodies(bodies, eye, order);
    int rank[3] = {0, 0, 0};  // by body: its place in the drawing order
    for (int k = 0; k < bodies.count; ++k) rank[order[k]] = k;

    const Image all = id_frame(cube, v, tilt, turn, bodies, -1);
    std::vector<bool> seen(face_id(SMALL_CUBE_COUNT, 0, false), false);
    for (int y = 0; y < all.height; ++y)
        for (int x = 0; x < all.width; ++x)
            if (solid(all, x, y)) seen[id_at(all, size_t(y) * all.width + x)] = true;
    for (int i = 0; i < SMALL_CUBE_COUNT; ++i)
        for (int f = 0; f < FACE_COUNT; ++f) {
            if (!shown.face[i][f]) ++tally.culled_faces;
            for (bool sticker : {false, true}) {
                if (!seen[face_id(i, f, sticker)]) continue;
                ++tally.visible_faces;
                EXPECT_TRUE(shown.face[i][f]) << name << ": small cube " << i << (sticker ? " sticker " : " face ")
                                              << f << " shows but is not drawn";
            }
        }

    std::vector<Image> body_frames;
    for (int b = 0; b < bodies.count; ++b) body_frames.push_back(id_frame(cube, v, tilt, turn, bodies, b));
    size_t wrong = 0;
    for (size_t k = 0; k < all.pixels.size(); ++k) {
        const int id = id_at(all, k);
        if (id == 0 || !solid(all, int(k % all.width), int(k / all.width))) continue;
        const int shown_body = body_of_cube(bodies, (id - 1) / 2 / FACE_COUNT);
        int last = -1, covering = 0;
        for (int b = 0; b < bodies.count; ++b) {
            if (id_at(body_frames[b], k) == 0) continue;
            ++covering;
            if (last < 0 || rank[b] > rank[last]) last = b;
        }
        if (covering > 1) ++tally.contested_pixels;
        if (last != shown_body) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << name << ": pixels where a body drawn later is behind the one the depth test shows";
}

TEST(IdentityGeometry, ChoicesAgreeWithTheDepthTest) {
    const Viewport v{300, 200};
    OffscreenGL gl(v.width, v.height, 24);
    ASSERT_TRUE(gl.ok()) << gl.error();
    std::vector<View> views{SHOW_VIEW};
    views.insert(views.end(), std::begin(OTHER_VIEWS), std::end(OTHER_VIEWS));
    ProbeCube cube;
    GeometryTally tally;
    int checked = 0;
    for (const View& view : views) {
        const std::string camera = camera_name(view);
        for (const Case& c : cases()) {
            // The choices do not depend on the colours, and slices of two
            // axes are drawn by the reference itself.
            if (c.name.rfind("reset", 0) != 0 || c.code == TWO_AXES) continue;
            pose(cube, c);
            check_geometry(cube, v, view.tilt, view.turn, camera + " " + c.name, tally);
            ++checked;
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(checked, int(views.size()) * (1 + 20 * 11));
    EXPECT_GT(tally.visible_faces, size_t(checked) * 9) << "the frames showed hardly any face";
    EXPECT_GT(tally.culled_faces, size_t(checked) * SMALL_CUBE_COUNT) << "the geometry culled hardly any face";
    EXPECT_GT(tally.contested_pixels, size_t(checked) * 100) << "the bodies hardly ever overlapped";
    std::printf("geometry: %d cases, %zu faces seen, %zu culled, %zu pixels under more than one body\n", checked,
                tally.visible_faces, tally.culled_faces, tally.contested_pixels);
}

}  // namespace
