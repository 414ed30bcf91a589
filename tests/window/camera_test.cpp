// The view the window hands its cube for the drawing's decisions is the one
// GL draws with: at every frame the camera (the modelview before the cube's
// scale), the projection and the viewport equal GL's own, bit for bit, in a
// landscape window and, after a resize, in a narrow one whose field of view
// is widened and whose viewport reaches past the GL drawable.
#include <gtest/gtest.h>  // before X11's macros

#include "private_screen.h"
#include "probe_cube.h"

#include <GL/gl.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// A cube that, each time it is drawn, compares the view it was handed with
// GL's state on the render thread, then draws as the show does.
class ViewCheckingCube : public ProbeCube {
public:
    ViewCheckingCube() {
        SetDrawStep([this](GLCube& self) {
            check();
            self.draw_cube();
        });
    }
    int frames() {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }
    int differing() {
        std::lock_guard<std::mutex> hold(lock_);
        return differing_;
    }
    std::string first_difference() {
        std::lock_guard<std::mutex> hold(lock_);
        return first_;
    }
    // The viewport of the last frame checked.
    std::array<int, 4> viewport() {
        std::lock_guard<std::mutex> hold(lock_);
        return viewport_;
    }

private:
    void check() {
        GLfloat modelview[16], projection[16];
        GLint viewport[4];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        const view_geometry::FrameView* v = handed_view();
        std::string fault;
        if (!v) {
            fault = "no view handed over";
        } else {
            for (int k = 0; k < 16 && fault.empty(); ++k) {
                if (v->modelview[k] != modelview[k])
                    fault = "camera element " + std::to_string(k) + ": " + std::to_string(v->modelview[k]) +
                            " against GL's " + std::to_string(modelview[k]);
                else if (v->projection[k] != projection[k])
                    fault = "projection element " + std::to_string(k) + ": " + std::to_string(v->projection[k]) +
                            " against GL's " + std::to_string(projection[k]);
            }
            for (int k = 0; k < 4 && fault.empty(); ++k)
                if (v->viewport[k] != viewport[k])
                    fault = "viewport " + std::to_string(k) + ": " + std::to_string(v->viewport[k]) +
                            " against GL's " + std::to_string(viewport[k]);
        }
        std::lock_guard<std::mutex> hold(lock_);
        ++frames_;
        for (int k = 0; k < 4; ++k) viewport_[k] = viewport[k];
        if (fault.empty()) return;
        if (differing_++ == 0) first_ = "frame " + std::to_string(frames_) + ": " + fault;
    }

    std::mutex lock_;
    int frames_ = 0, differing_ = 0;
    std::string first_;
    std::array<int, 4> viewport_{};
};

class CameraHandOver : public PrivateScreen {
protected:
    CameraHandOver() : PrivateScreen(1024, 1024) {}
};

TEST_F(CameraHandOver, HandedToTheCubeAsGLHasItEveryFrameAndAfterAResize) {
    ViewCheckingCube* cube = nullptr;
    ShowSeams seams;
    seams.make_cube = [&] { return cube = new ViewCheckingCube(); };
    ProbeWindow* w = new ProbeWindow(BRect(0, 0, 639, 479), nullptr, std::move(seams));
    ASSERT_TRUE(w->RenderThreadStarted());
    ASSERT_NE(cube, nullptr);
    ASSERT_TRUE(wait_until([&] { return cube->frames() >= 3; }, kEventBudgetMs));
    const std::array<int, 4> landscape = cube->viewport();

    XResizeWindow(viewer, Window(w->NativeWindowId()), 300, 800);
    XSync(viewer, False);
    ASSERT_TRUE(wait_until([&] { return w->resize_calls.load() > 0; }, kEventBudgetMs));
    const int resized_at = cube->frames();
    ASSERT_TRUE(wait_until([&] { return cube->frames() >= resized_at + 3; }, kEventBudgetMs));
    const std::array<int, 4> narrow = cube->viewport();
    EXPECT_NE(narrow, landscape) << "the resize gave GL a new viewport";
    // Both pictures are larger than the drawable that holds the cube.
    EXPECT_LT(landscape[0], 0);
    EXPECT_LT(narrow[1], 0);
    EXPECT_GT(GLCubeWindow::vertical_field_of_view(double(narrow[2]) / narrow[3]), 40.0) << "a widened field";

    EXPECT_EQ(cube->differing(), 0) << cube->first_difference();
    std::printf("%d frames checked; viewports %d,%d %dx%d and %d,%d %dx%d\n", cube->frames(), landscape[0],
                landscape[1], landscape[2], landscape[3], narrow[0], narrow[1], narrow[2], narrow[3]);
    w->Lock();
    w->Quit();
}

}  // namespace
