// The animated cube: the cube model run one action at a time on an action
// thread of its own, every reported move shown turning through 90 degrees
// before its facelets change, drawn with fixed-function OpenGL.
//
// Two threads meet here.  The action thread runs the model's code and
// blocks inside every reported move (status); the render thread calls
// Update and Draw once per frame.  The semaphore "draw_sem" makes drawing
// a frame and changing the facelets mutually exclusive; the four flags
// order the hand-over between the two threads:
//
//   1 idle       animating false; Draw takes and gives back draw_sem
//   2 announced  status(code) sets the start angle(s) and animating, waits
//                for sem_held and blocks acquiring draw_sem
//   3 turning    Draw keeps draw_sem across frames, Update grows the angles
//   4 turned     Update clamps at +-90 and sets turn_done; Draw draws that
//                frame, clears the three flags and hands draw_sem over to
//                the action thread without letting go of it
//   5 applying   the action thread holds draw_sem and permutes the facelets
//   6 applied    status(0) zeroes the angles, releases draw_sem and sets
//                frame_pending; the next Draw shows the result and clears it
//   7 next       the next status call may proceed only now
//
// The hand-over of step 4 is why the action thread never waits in
// acquire_sem for a turn: had the render thread released the semaphore, it
// could take it back at its next frame before the action thread got it
// (the old picture would flash after the turn), and an idle frame's release
// that raced with an announcement would let a move through unshown.
//
// Destroying a GLCube whose action is still running asks the action thread
// to stop (every wait of the handshake wakes at once), lets the action finish its remaining moves in memory
// without showing them, joins the thread and deletes the semaphore.  The
// destructor must run after the render thread has stopped calling Update
// and Draw.
#ifndef QUINDLE_RENDER_GLCUBE_H
#define QUINDLE_RENDER_GLCUBE_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "model/cube.h"
#include "platform/kits/kernel.h"
#include "render/view_geometry.h"

class GLCube : public Cube {
public:
    // The drawing step of Draw, run with draw_sem held.  Tests replace it;
    // by default it is the OpenGL drawing (draw_cube).
    using DrawStep = std::function<void(GLCube&)>;

    GLCube();
    virtual ~GLCube();
    GLCube(const GLCube&) = delete;
    GLCube& operator=(const GLCube&) = delete;

    // Runs action `code` (1..27) on a new action thread; ignored while an
    // action runs.  Called by the render thread.
    void StartAction(int code);
    // The action being run; 0 when the cube is idle.
    int GetCurrentAction();
    // Entry of the action thread: runs do_action on the GLCube `data`.
    static int32 ThreadEntry(void* data);
    // Runs the model operation for current_action, then sets it to 0.
    void do_action();

    // Animates one move: movement code 4..23 before the facelets change,
    // 0 after.  Runs on the action thread, inside the move.
    void status(int code) override;

    // Advances the turning slices by ms (scaled milliseconds) at 180
    // degrees per second, clamping at +-90.  Within one action the time
    // goes on from move to move: what a move's last frame had past 90, and
    // the frames from there until the next move announces itself (the one
    // that shows the result among them), turn the next move further from
    // its second frame on, by at most half a frame's own step a frame; what
    // that move cannot make up is dropped.  An idle cube or a new action
    // carries nothing.
    // Render thread, once per frame.
    void Update(int ms);
    // One frame: takes draw_sem, runs the drawing step, hands the
    // semaphore over as the handshake requires.  Render thread.
    void Draw();

    // Replaces the drawing step of Draw (an empty step restores the
    // default).  Set it before the render loop starts.
    void SetDrawStep(DrawStep step);
    // The view the next frames are drawn with, as the caller sets it in GL
    // before each Draw: the camera (the modelview matrix before the cube's
    // scale), the projection and the viewport, computed on the CPU as GL
    // computes them (gl_matrix.h).  draw_cube decides with it what to draw.
    // Render thread.
    void SetView(const view_geometry::FrameView& view);
    // The window box (render/cube_box.h) that the next frame's drawing
    // stays inside of, with the view set by SetView and the angles as they
    // are now; false before a view is set or when none can be made.  The
    // show's drawing that follows uses the same reading of the angles, so
    // box and picture agree even when a move announces itself in between.
    // Render thread, after Update.
    bool FrameBox(view_geometry::ScreenBox& out);

    // The OpenGL drawing, with the GL context current on the calling thread.
    // The whole cube as the show draws it: the same picture as
    // draw_cube_reference, without the depth buffer.  The slices are drawn
    // far to near (each is convex apart from the hidden centre, and the grid
    // planes between slices turn with them), only the faces that can be
    // seen, and a slice's black faces only where they may cover something
    // drawn before them, as the view set by SetView shows them.  Leaves
    // GL_DEPTH_TEST off.  It shades flat (and then restores the caller's
    // shade model): each face is one colour.  Before a view is set, and in a state that no move
    // makes (slices of two axes turned at once), it falls back to the
    // reference with the depth test, which then needs a depth buffer.
    void draw_cube();
    // The reference drawing: lighting, the cube's scale, the three sections,
    // every face of every small cube, the depth test (as set by the caller)
    // deciding what shows.
    void draw_cube_reference();
    // Sets light 0 and switches lighting on, or switches it off.
    void enable_lighting(bool on);
    // Makes colour c (0..6) the current material.
    void setColor(int c);
    // A unit small cube at the origin with a sticker a on its front face.
    void draw_one_sided_cube(int a);
    // ... with stickers a on the front and b on the top face.
    void draw_two_sided_cube(int a, int b);
    // ... with stickers a on the front, b on the top and c on the left face.
    void draw_three_sided_cube(int a, int b, int c);
    // The nine small cubes of the layer z = +1.
    void draw_front_cube_section();
    // The eight visible small cubes of the layer z = 0.
    void draw_middle_cube_section();
    // The nine small cubes of the layer z = -1.
    void draw_back_cube_section();

protected:
    // Ends a running action as the destructor does: its remaining moves
    // finish in memory, unshown, and its thread is joined.  A derived class
    // that overrides status calls it first in its own destructor, so that
    // the action thread never calls into a half-destroyed object.
    void stop_action();
    // Multiplies the current matrix by small cube `index`'s placement (the
    // rows of cube_tables::small_cubes) as both drawings set it: with
    // `turned`, its slices' rotations by `angles` (rows, columns, sections,
    // three of each), then its place and the orientation of its template.
    void place_small_cube(int index, bool turned, const float* angles);

    sem_id draw_sem;
    thread_id action_thread_id;
    std::atomic<bool> sem_held;
    std::atomic<bool> animating;
    std::atomic<bool> turn_done;
    std::atomic<bool> frame_pending;
    std::atomic<int32> current_action;
    float scale;
    std::atomic<float> row_angle[3];
    std::atomic<float> column_angle[3];
    std::atomic<float> section_angle[3];
    float angle_step;
    // The view set by SetView, once it has been (render thread).
    view_geometry::FrameView view{};
    bool view_set = false;
    // The turn, in degrees, that the running action's time has left over
    // for its next move (render thread only).
    float carried;

private:
    // Blocks while `flag` reads `value`, woken by the render thread's
    // changes and by stop_action; false when the cube is being destroyed
    // (the wait ended early).
    bool wait_while(const std::atomic<bool>& flag, bool value);
    // Sets `flag` and wakes the action thread waiting on it.
    void set_and_wake(std::atomic<bool>& flag, bool value);
    // Sets the start angles of movement code 4..23 and marks animating.
    void announce(int code);
    // Draws the small cubes of one layer (0 front, 1 middle, 2 back).
    void draw_section(int layer);
    // Draws a small cube at the origin with stickers of `colours` on its
    // first `sides` faces (front, top, left) and black everywhere else.
    void draw_small_cube(const int* colours, int sides);
    // draw_cube's drawing, with flat shading set.
    void draw_show_cube();
    // One reading of the slices for a frame: whether they turn (animating)
    // and the nine angles, rows, columns, sections.
    struct FrameAngles {
        bool turned;
        float angles[9];
    };
    // Reads animating and the nine angles once.
    FrameAngles read_frame_angles() const;
    // The reading for the show's drawing: the one FrameBox made for this
    // frame, else a new one; the next frame reads again.  Render thread.
    FrameAngles take_frame_angles();
    // FrameBox's reading, not yet drawn (render thread only).
    FrameAngles box_angles{};
    bool box_angles_pending = false;
    // draw_cube's decisions for one frame.
    struct ShowFrame;
    // draw_cube's drawing of rigid body `body`; with `cover`, also its black
    // faces that may cover a sticker drawn before them.
    void draw_body(ShowFrame& frame, int body, bool cover);
    // setColor, skipped when colour c is already the material.
    void use_material(int c);
    // The material draw_cube set last in this frame; -1 at its start.
    int current_material = -1;

    // Wakes the action thread's waits.
    std::mutex wake_lock;
    std::condition_variable wake;

    // Set by the destructor: the action thread stops showing its moves.
    std::atomic<bool> closing;
    // The action thread holds draw_sem (acquired in status or for reset).
    // Read and written by the action thread only.
    bool action_holds_sem;
    // An action thread was spawned and not yet joined.
    bool action_thread_started;
    // Counts the actions started; `carried` belongs to action carry_action.
    std::atomic<uint32> actions_started;
    uint32 carry_action;
    // A move of action carry_action has ended: the time between its moves
    // is carried (render thread only).
    bool carrying;
    // Frames that Update has turned the current move in (render thread only).
    int turn_frames;
    DrawStep draw_step;
};

#endif
