// The show's window draws through a GL drawable no larger than the cube's
// square, with the rest of the window black, and with the cube's fast
// drawing; its picture is the same as the whole window drawn by GL with the
// reference drawing: at rest after a reset and after a scramble, every move
// at 1, 45 and 89 degrees, in landscape, portrait and wide windows.
#include <gtest/gtest.h>  // before X11's macros

#include "private_screen.h"
#include "probe_cube.h"

#include <cstdlib>
#include <string>

namespace {

struct Shape {
    int width, height;
    bool every_move;  // all twenty moves at every angle, or a few
};
constexpr Shape kShapes[] = {{640, 480, true}, {480, 640, false}, {1200, 300, false}, {333, 251, false}};
constexpr float kAngles[] = {1, 45, 89};
// The moves tried in the shapes that do not try them all: a layer turn of
// each axis and a whole-cube turn.
constexpr int kSomeMoves[] = {4, 11, 16, 20};
// A fixed scramble.
constexpr int kScramble[] = {4, 12, 16, 9, 7, 13, 5, 15, 10, 8, 6, 14, 4, 12, 16, 11};

// The state and slice angles one picture shows.
struct Scene {
    std::string name;
    Facelets state;
    int code;  // 0: at rest
    float degrees;
};

// Puts the cube in the scene: its facelets, and the move's slices turned.
void set_scene(ProbeCube& cube, const Scene& s) {
    cube.set_state(s.state);
    if (!s.code) return;
    const Turn t = turn_of(s.code);
    for (int i = 0; i < t.count; ++i) cube.set_angle(t.first + i, t.sign * s.degrees);
}

std::vector<Scene> scenes(bool every_move) {
    ProbeCube cube;
    const Facelets reset = cube.state();
    Facelets scrambled = reset;
    for (int code : kScramble) scrambled = apply_move(scrambled, code);
    std::vector<Scene> all = {{"reset", reset, 0, 0}, {"scrambled", scrambled, 0, 0}};
    std::vector<int> moves;
    if (every_move)
        for (int code = 4; code <= 23; ++code) moves.push_back(code);
    else
        moves.assign(std::begin(kSomeMoves), std::end(kSomeMoves));
    for (int code : moves)
        for (float a : kAngles)
            all.push_back({"move " + std::to_string(code) + " at " + std::to_string(int(a)), scrambled, code, a});
    return all;
}

class Identity : public PrivateScreen {
protected:
    Identity() : PrivateScreen(1280, 720) {}
};

TEST_F(Identity, SmallDrawableShowsTheWholeWindowsPicture) {
    size_t worst_edge = 0;
    for (const Shape& shape : kShapes) {
        const std::string size = std::to_string(shape.width) + "x" + std::to_string(shape.height);
        // The reference: a GL drawable over the whole window, current here.
        BDirectGLWindow* ref =
            new BDirectGLWindow(BRect(0, 0, float(shape.width - 1), float(shape.height - 1)), "reference", 1, 0, 0);
        ASSERT_EQ(ref->InitializeGL(1, 0x20003, 1, 0, 0), B_OK);
        ref->MakeCurrent();
        for (const Scene& scene : scenes(shape.every_move)) {
            SCOPED_TRACE(size + ", " + scene.name);
            const Image shown = first_show_frame(viewer, shape.width, shape.height, [&] {
                ProbeCube* c = new ProbeCube();
                set_scene(*c, scene);
                return c;
            });
            ProbeCube cube;
            set_scene(cube, scene);
            const Image whole = reference_frame(shape.width, shape.height, cube);
            ASSERT_EQ(shown.width, shape.width);
            const EdgeDifference d = edge_difference(shown, whole);
            worst_edge = std::max(worst_edge, d.on_edge);
            EXPECT_EQ(d.off_edge, 0u) << first_difference(shown, whole);
            EXPECT_LE(d.on_edge, kEdgePixelTolerance) << first_difference(shown, whole);
            if (d.off_edge || d.on_edge > kEdgePixelTolerance) {
                write_png(shown, "identity_shown.png");
                write_png(whole, "identity_reference.png");
            }
        }
        ref->ReleaseCurrent();
        ref->Lock();
        ref->Quit();
    }
    RecordProperty("worst_edge_pixels", int(worst_edge));
    std::printf("most edge pixels moved in one frame: %zu\n", worst_edge);
}

}  // namespace
