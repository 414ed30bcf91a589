// The cube's drawing without a depth buffer (draw_cube: slices far to near,
// only the faces that can show) against the reference drawing
// (draw_cube_reference with the depth test), pixel by pixel, offscreen on
// Mesa's software GL with the display window's camera and projection: at
// rest after a reset and after a scramble, every move turned to angles
// from 1 to 90 degrees either way, and the fallback for slices of two axes
// turned at once, over viewports of several sizes and shapes.  A failing
// case writes both frames as PNGs.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with it

#include "image.h"
#include "pbuffer.h"
#include "probe_cube.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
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

// The show's frame: as the window draws it, the depth test off and only
// colour cleared; the depth buffer is left holding the nearest depth, so a
// drawing that leaned on the depth test would lose every fragment.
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
            where = "; see " + base + "_reference.png and " + base + "_fast.png";
            ++written;
        }
        ADD_FAILURE() << c.name << ": " << different << " pixels differ" << where;
    }
    // The comparison has teeth: the frames show the cube.
    EXPECT_GT(lit_total, size_t(compared) * v.width * v.height / 50) << "frames nearly empty";
    return compared;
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
    EXPECT_EQ(compare_all(v, 20, -20, "identity_" + viewport_name(v)), 2 * (2 + 20 * 11));
}

INSTANTIATE_TEST_SUITE_P(Viewports, Identity,
                         ::testing::Values(Viewport{64, 64}, Viewport{300, 200}, Viewport{1024, 768},
                                           Viewport{400, 1600}),
                         [](const ::testing::TestParamInfo<Viewport>& info) { return viewport_name(info.param); });

// Other cameras put the eye beside, below and behind the cube and in line
// with the planes between slices, where the order of the slices changes.
TEST(IdentityViews, OtherCamerasMatchReference) {
    const Viewport v{300, 200};
    OffscreenGL gl(v.width, v.height, 24);
    ASSERT_TRUE(gl.ok()) << gl.error();
    struct View {
        float tilt, turn;
    };
    for (View view : {View{0, 0}, View{-35, 160}, View{89, 0}, View{-60, -100}, View{5, 93}}) {
        SCOPED_TRACE("camera " + std::to_string(int(view.tilt)) + "," + std::to_string(int(view.turn)));
        compare_all(v, view.tilt, view.turn,
                    "identity_view_" + std::to_string(int(view.tilt)) + "_" + std::to_string(int(view.turn)));
    }
}

}  // namespace
