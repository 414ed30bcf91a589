// The window in which the show runs: an OpenGL window that owns the animated
// cube, sets up the OpenGL state, projection and camera, and runs the
// render thread "GLCube_render_thread".  The render thread draws frame after
// frame, advances the cube's animation by the elapsed real time scaled by
// `speed`, and between frames asks SelectAction whether the show's next
// step is due.
//
// Only a window that can be seen is drawn: while it cannot (covered,
// unmapped, its monitor switched off) the render thread sleeps without the
// context, and the show's clock stands still with it, so that a turn goes on
// from where it stopped.  The show's pause is a wait that an exposure or a
// resize interrupts to draw the picture again.
#ifndef QUINDLE_WINDOW_GLCUBEWINDOW_H
#define QUINDLE_WINDOW_GLCUBEWINDOW_H

#include "platform/glwindow.h"
#include "platform/kits/kernel.h"
#include "render/glcube.h"
#include "render/redraw_area.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// Where the show is in its cycle: the next step (1 pause, 2 solve, 3
// scramble, 4..6 patterns, 7 a random turn; 0: draw one at random).  Its
// owner (the module) keeps it across windows, so that a later window
// continues the cycle where the last one stopped; the first step of a new
// state is the scramble.
struct ShowState {
    // Written by the render thread of the window that runs the show; atomic
    // so that other threads (tests, a later window) may read it at any time.
    std::atomic<int32> next_move{3};

    ShowState() = default;
    ShowState(int32 next) : next_move(next) {}
    // A copy starts where `other` is now.
    ShowState(const ShowState& other) : next_move(other.next_move.load()) {}
    ShowState& operator=(const ShowState& other) {
        next_move = other.next_move.load();
        return *this;
    }
};

// The show's pause between steps.
constexpr bigtime_t kShowPauseTime = 2000000;

// What tests may put in place of the show's own parts: its random numbers
// (empty: rand()), the pause's length, and the maker of its cube (empty: a
// new GLCube).
struct ShowSeams {
    std::function<int()> random;
    bigtime_t pause_us = kShowPauseTime;
    std::function<GLCube*()> make_cube;
};

class GLCubeWindow : public BDirectGLWindow {
public:
    // Creates the cube and the GL context (one retry with the plainer
    // configuration); on success starts the render thread and shows the
    // window, otherwise asks be_app to quit.  The window is shown as
    // `options` say; the show's place in its cycle is *state (kept by the
    // caller, who must keep it alive as long as the window; null: the
    // window's own, starting with a scramble).
    GLCubeWindow(BRect frame, const char* title, const GLWindowOptions& options = GLWindowOptions(),
                 ShowState* state = nullptr, ShowSeams seams = ShowSeams());
    // Hides the window, ends the render thread (within a frame, or at once
    // from the show's pause) and deletes the cube.
    ~GLCubeWindow() override;

    // Asks the whole application to quit; the window never closes itself.
    bool QuitRequested() override;
    // New viewport and projection for the new size (the window's thread).
    void FrameResized(float width, float height) override;

    // Entry of the render thread: the window `data`.
    static int32 render_thread(void* data);
    // One frame: camera, the animation's time step, the cube.
    void Draw();
    // Viewport and perspective for a width x height picture (40 degrees
    // vertically, wider in a window too narrow for the cube), within the
    // driver's largest viewport.
    void SetViewPort(long width, long height);
    // The vertical field of view, in degrees, for a viewport of this aspect
    // (width / height): 40, or wider in a window too narrow for the cube to
    // keep a twentieth of the width at each side.
    static double vertical_field_of_view(double aspect);
    // Clear colour, depth test, back-face culling, smooth shading.
    void GL_init();
    // The show sequencer: when the cube is idle, starts the next action or
    // pauses 2 seconds (drawing the picture again after every exposure or
    // resize meanwhile).  Render thread only.
    void SelectAction();

    // Scaled whole milliseconds for a frame `elapsed_us` long at `factor`,
    // with `carry_us` (scaled microseconds not yet passed on) carried in and
    // out, so that no fraction is lost from frame to frame.
    static int32 scaled_milliseconds(bigtime_t elapsed_us, float factor, double* carry_us);

    // The show's random numbers (empty: rand()) and the pause's length from
    // now on, before the render thread asks for them.  For tests.
    void SetShowSeams(std::function<int()> random, bigtime_t pause_us = kPauseTime);

    // Factor applied to elapsed real time before it drives the animation:
    // the slices turn at 180 x speed degrees per second.
    std::atomic<float> speed;

    static constexpr bigtime_t kPauseTime = kShowPauseTime;

protected:
    // Half the side of the square, centred in a width x height viewport,
    // that holds every pixel of the cube at any turn, in pixels.
    static long cube_square_radius(long width, long height);
    // Limits the GL drawable to that square (clamped to the window) for a
    // width x height viewport; returns the drawable's rectangle.
    BRect place_drawable(long width, long height);
    // Sleeps up to `us` microseconds; returns early once the window quits.
    void pause_for(bigtime_t us);
    // The show's pause: returns `us` microseconds later, or once the window
    // quits.  Meanwhile the caller gives the context up (so that
    // FrameResized can take it), and each time the picture is damaged while
    // the window is seen it is drawn again; nothing else changes.
    void show_pause(bigtime_t us);
    // While the window cannot be seen: sleeps without the context until it
    // can or the window quits, and moves last_time on by the time slept,
    // so that the animation goes on from where it stopped.  Render thread.
    void wait_until_seen();
    // One frame shown: Draw, flush, swap, and the GL error check.  Render
    // thread, context held.
    void show_frame();

    bigtime_t last_time;
    bigtime_t frame_time;
    thread_id render_thread_id;
    GLCube* cube;
    std::atomic<bool> quitting;
    // Scaled microseconds that the last frame's whole milliseconds left out.
    double time_carry_us;
    // The projection and viewport SetViewPort last gave GL, as the cube's
    // drawing is told them each frame (SetViewPort may run on the window's
    // thread).
    std::mutex view_lock;
    view_geometry::Matrix view_projection{};
    int view_viewport[4] = {0, 0, 0, 0};
    bool render_started;
    // The view's damage count when the last frame was drawn (render thread).
    uint64 drawn_damage;
    // The boxes of the frames shown, for the part of an older back buffer
    // that a frame draws again; the box of the frame being drawn (known
    // false: none), and the viewport the last frame was drawn with.
    // Render thread.
    RedrawArea redraw_area;
    bool frame_box_known = false;
    PixelRect frame_box{};
    int drawn_viewport[4] = {0, 0, 0, 0};
    // The driver's largest viewport once the context is current; before, the
    // size Mesa's renderers and most GPUs offer, so that the first drawable
    // is never larger than the driver can draw on.
    static constexpr long kAssumedMaxViewport = 16384;
    std::atomic<long> max_viewport_width{kAssumedMaxViewport}, max_viewport_height{kAssumedMaxViewport};
    std::mutex quit_mutex;
    std::condition_variable quit_cv;
    // The show's place in its cycle: *show_state, the caller's or own_state.
    ShowState own_state;
    ShowState* show_state;
    ShowSeams seams;
    // The next random number: the seam's, or rand().
    int show_random();
};

#endif
