// A running show draws each frame only where it differs from the frame its
// back buffer still holds (the union of the two frames' cube boxes, with a
// scissor); every such frame must be the very picture a whole clear and
// drawing give.  Each frame is read back twice on the render thread: as
// the window drew it, then drawn again whole.
#include <gtest/gtest.h>  // before X11's macros

#include "private_screen.h"

#include <GL/gl.h>

#include <mutex>
#include <string>

namespace {

// A cube that, each frame, compares the window's drawing with the whole
// drawing of the same frame.
class RedrawCheckingCube : public ProbeCube {
public:
    explicit RedrawCheckingCube(int side) : side_(side) {
        SetDrawStep([this](GLCube& self) { check(self); });
    }
    ~RedrawCheckingCube() override { stop_action(); }

    struct Tally {
        int frames = 0;            // frames compared
        int scissored = 0;         // of them, drawn only in a part
        int turning = 0;           // of those, drawn mid-turn
        int moved = 0;             // skipped: an announcement came between the two drawings
        int differing = 0;         // frames whose part-drawing was not the whole drawing
        double area_share = 0;     // summed share of the drawable the scissored frames drew
        std::string first;         // the first difference
    };
    Tally tally() {
        std::lock_guard<std::mutex> hold(lock_);
        return tally_;
    }

private:
    void check(GLCube& self) {
        GLint box[4] = {0, 0, 0, 0};
        const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        glGetIntegerv(GL_SCISSOR_BOX, box);
        const Angles angles_before = angles();
        const bool animating_before = is_animating();
        glPushMatrix();
        self.draw_cube();
        glPopMatrix();
        const Image part = read_gl_frame(side_, side_);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        glPushMatrix();
        self.draw_cube();
        glPopMatrix();
        const Image whole = read_gl_frame(side_, side_);
        if (scissored) glEnable(GL_SCISSOR_TEST);
        const bool same_pose = angles() == angles_before && is_animating() == animating_before;

        std::lock_guard<std::mutex> hold(lock_);
        if (!same_pose) {
            ++tally_.moved;
            return;
        }
        ++tally_.frames;
        if (scissored) {
            ++tally_.scissored;
            if (animating_before) ++tally_.turning;
            tally_.area_share += double(box[2]) * box[3] / (double(side_) * side_);
        }
        const size_t different = count_different(part, whole, 0);
        if (different == 0) return;
        if (tally_.differing++ == 0) {
            tally_.first = std::to_string(different) + " pixels, first " + first_difference(part, whole) +
                           (scissored ? "; scissor " + std::to_string(box[0]) + "," + std::to_string(box[1]) +
                                            " " + std::to_string(box[2]) + "x" + std::to_string(box[3])
                                      : "; not scissored");
            write_png(part, "redraw_part.png");
            write_png(whole, "redraw_whole.png");
        }
    }

    const int side_;
    std::mutex lock_;
    Tally tally_;
};

// The window's square for a width x height window.
class SquareWindow : public ProbeWindow {
public:
    using ProbeWindow::ProbeWindow;
    static int Side(int width, int height) { return int(2 * cube_square_radius(width, height)); }
};

class Redraw : public PrivateScreen {
protected:
    Redraw() : PrivateScreen(1024, 768) {}
};

TEST_F(Redraw, RunningShowDrawsOnlyWhatChangedAndMatchesWholeFrames) {
    const int width = 640, height = 480;
    RedrawCheckingCube* cube = new RedrawCheckingCube(SquareWindow::Side(width - 1, height - 1));
    ShowSeams seams;
    seams.make_cube = [cube] { return cube; };
    // Mesa's software GLX has no buffer age: a configuration that keeps the
    // back buffer makes it known.
    GLWindowOptions options;
    options.keep_back_buffer = true;
    SquareWindow* window =
        new SquareWindow(BRect(0, 0, float(width - 1), float(height - 1)), nullptr, seams, options);
    window->speed = 1.5f;  // a turn in about ten frames
    ASSERT_TRUE(window->RenderThreadStarted());
    // Enough frames for several whole turns of the scramble.
    const bool enough = wait_until([&] { return cube->tally().frames >= 120; }, kEventBudgetMs);
    const RedrawCheckingCube::Tally t = cube->tally();  // before the window deletes its cube
    window->Lock();
    window->Quit();
    ASSERT_TRUE(enough) << "only " << t.frames << " frames in " << kEventBudgetMs << " ms";
    EXPECT_EQ(t.differing, 0) << t.differing << " of " << t.frames << " frames differ: " << t.first;
    // The comparison has teeth: most frames were drawn in a part only, many
    // mid-turn, and the part was well short of the whole drawable.
    EXPECT_GE(t.scissored, t.frames * 3 / 4) << "the back buffer's age was not known";
    EXPECT_GE(t.turning, t.scissored / 2) << "few frames mid-turn";
    EXPECT_LT(t.area_share / (t.scissored > 0 ? t.scissored : 1), 0.95) << "the part drawn was the whole drawable";
    std::printf("%d frames, %d drawn in part (%d mid-turn) over %.0f%% of the square on average, %d skipped\n",
                t.frames, t.scissored, t.turning, 100.0 * t.area_share / (t.scissored > 0 ? t.scissored : 1),
                t.moved);
}

// By default Mesa's software GLX says nothing of the back buffer's age:
// every frame is drawn whole (a scissored clear would cost it more).
TEST_F(Redraw, UnknownAgeDrawsEveryFrameWhole) {
    const int width = 400, height = 300;
    RedrawCheckingCube* cube = new RedrawCheckingCube(SquareWindow::Side(width - 1, height - 1));
    ShowSeams seams;
    seams.make_cube = [cube] { return cube; };
    SquareWindow* window = new SquareWindow(BRect(0, 0, float(width - 1), float(height - 1)), nullptr, seams);
    window->speed = 1.5f;
    ASSERT_TRUE(window->RenderThreadStarted());
    const bool enough = wait_until([&] { return cube->tally().frames >= 20; }, kEventBudgetMs);
    const RedrawCheckingCube::Tally t = cube->tally();
    window->Lock();
    window->Quit();
    ASSERT_TRUE(enough) << "only " << t.frames << " frames in " << kEventBudgetMs << " ms";
    EXPECT_EQ(t.scissored, 0) << "frames drawn in part where the back buffer's age is unknown";
    EXPECT_EQ(t.differing, 0) << t.first;
}

}  // namespace
