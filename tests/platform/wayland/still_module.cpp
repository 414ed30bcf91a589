// A module whose show stands still: the cube in one fixed, scrambled state
// with one slice part-way through a turn, drawn once and then held by a
// pause that outlasts any test.  The same picture on every back end and at
// every run, for comparing the back ends' pictures pixel by pixel.
#include "module/quindle.h"
#include "platform/gl/gl_options.h"
#include "platform/kits/message.h"
#include "platform/kits/view.h"
#include "platform/kits/window.h"
#include "window/glcubewindow.h"

namespace {

// The pause that holds the first frame, and the turn the picture shows.
constexpr bigtime_t kHold = 3600LL * 1000000;
constexpr float kTurnDegrees = -35.0f;

// The cube in its fixed state, moved silently from the solved one.
class StillCube : public GLCube {
public:
    StillCube() {
        notify = 0;
        rotate_top_left();
        rotate_right_up();
        rotate_front_clockwise();
        rotate_bottom_right();
        rotate_left_down();
        notify = 1;
        column_angle[2] = kTurnDegrees;
    }
};

class StillSaver : public BScreenSaver {
public:
    using BScreenSaver::BScreenSaver;
    status_t StartSaver(BView*, bool preview) override { return preview ? B_ERROR : B_OK; }
    // Frame 0 opens the show window over the view with the host's options.
    void Draw(BView* view, int32 frame) override {
        if (frame != 0 || window_) return;
        BWindow* host = view->Window();
        const GLWindowOptions options = gl_options_for(host);
        if (host) host->Hide();
        ShowSeams seams;
        seams.pause_us = kHold;
        seams.make_cube = [] { return new StillCube(); };
        window_ = new GLCubeWindow(view->Bounds(), kWindowTitle, options, &state_, seams);
    }
    void StopSaver() override {
        if (!window_) return;
        window_->Lock();
        window_->Quit();
        window_ = nullptr;
    }

private:
    GLCubeWindow* window_ = nullptr;
    // The first step is the pause.
    ShowState state_{1};
};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) int32 saverVersionID = 0;

__attribute__((visibility("default"))) BScreenSaver* instantiate_screen_saver(BMessage* settings, image_id image) {
    return new StillSaver(settings, image);
}
}
