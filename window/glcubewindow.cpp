#include "window/glcubewindow.h"

#include "render/gl_matrix.h"
#include "window/picture_fit.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The window's look and options as the platform wants them.
constexpr uint32 kWindowFlags = B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS;
// InitializeGL's arguments after the first (which picks the configuration).
constexpr uint32 kGLOptions = 0x20003, kGLBuffers = 1, kGLStencil = 0, kGLAccum = 0;

constexpr float kDefaultSpeed = 0.8f;
constexpr double kNearPlane = 1.0, kFarPlane = 40.0;
// The camera: the cube's centre this far in front of the eye, tilted by
// kCameraTilt degrees about x so that its top is seen, and turned by
// kCameraTurn about y so that FRONT, RIGHT and TOP face the viewer.
constexpr float kCameraDistance = 20, kCameraTilt = 20, kCameraTurn = -20;
// Pixels added around the cube's square.
constexpr int kSquareMargin = 3;
// The sleep after every frame (ended early by a quit).
constexpr bigtime_t kFrameSnooze = 1000;

// The show's steps: what each starts and which step follows it.
constexpr int kPause = 1;
constexpr int kRandomTurn = 7;
constexpr int kSolve = 2, kScramble = 3, kPattern1 = 4, kPattern2 = 5, kPattern3 = 6;
constexpr int kDrawAtRandom = 0;
struct ShowStep {
    int step;
    int action;  // ActionCode started; ACTION_NONE: none (pause or random turn)
    int next;    // the step afterwards
};
constexpr ShowStep kShowSteps[] = {
    // step        action            next
    {kPause,       ACTION_NONE,      kDrawAtRandom},  // pause 2 s
    {kSolve,       ACTION_SOLVE,     kPause},
    {kScramble,    ACTION_SCRAMBLE,  kSolve},
    {kPattern1,    ACTION_PATTERN1,  kPause},
    {kPattern2,    ACTION_PATTERN2,  kPause},
    {kPattern3,    ACTION_PATTERN3,  kPause},
    {kRandomTurn,  ACTION_NONE,      kPause},         // one random turn, from kRandomTurns
};
static_assert(sizeof(kShowSteps) / sizeof(kShowSteps[0]) == 7, "one row per show step 1..7");

// The single turns that the show makes, by rand() % 6: the four whole-cube
// turns up, down, left, right and the front layer both ways.
constexpr int kRandomTurns[] = {ACTION_UP,   ACTION_DOWN,           ACTION_LEFT,
                                ACTION_RIGHT, ACTION_FRONT_CLOCKWISE, ACTION_FRONT_COUNTERCLOCKWISE};
constexpr int kRandomTurnCount = int(sizeof(kRandomTurns) / sizeof(kRandomTurns[0]));
static_assert(kRandomTurnCount == 6, "six single turns");

// The steps drawn at random after a pause: scramble to the random turn.
constexpr int kFirstRandomStep = kScramble, kRandomStepCount = kRandomTurn - kScramble + 1;

// The camera's matrix as Draw makes it in GL, computed on the CPU.
const view_geometry::Matrix& camera_matrix() {
    static const view_geometry::Matrix camera = gl_matrix::rotate<float>(
        gl_matrix::rotate<float>(gl_matrix::translate<float>(gl_matrix::identity(), 0, 0, -kCameraDistance),
                                 kCameraTilt, 1, 0, 0),
        kCameraTurn, 0, 1, 0);
    return camera;
}

}  // namespace

void GLCubeWindow::SetShowSeams(std::function<int()> random, bigtime_t pause_us) {
    seams.random = std::move(random);
    seams.pause_us = pause_us;
}

int GLCubeWindow::show_random() { return seams.random ? seams.random() : std::rand(); }

GLCubeWindow::GLCubeWindow(BRect frame, const char* title, const GLWindowOptions& options, ShowState* state,
                           ShowSeams show_seams)
    : BDirectGLWindow(frame, title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, kWindowFlags,
                      B_CURRENT_WORKSPACE, options),
      speed(kDefaultSpeed), last_time(0), frame_time(0), render_thread_id(-1), cube(nullptr),
      quitting(false), time_carry_us(0), render_started(false), drawn_damage(0), show_state(state ? state : &own_state),
      seams(std::move(show_seams)) {
    cube = seams.make_cube ? seams.make_cube() : new GLCube();
    if (InitializeGL(1, kGLOptions, kGLBuffers, kGLStencil, kGLAccum) != B_OK) {
        printf("Error in InitializeGL()!\n");
        if (InitializeGL(0, kGLOptions, kGLBuffers, kGLStencil, kGLAccum) != B_OK) {
            printf("Error in InitializeGL()!\n");
            fflush(stdout);
            if (be_app) be_app->PostMessage(B_QUIT_REQUESTED);
            return;
        }
    }
    last_time = system_time();
    render_thread_id = spawn_thread(render_thread, "GLCube_render_thread", B_NORMAL_PRIORITY, this);
    if (render_thread_id >= 0 && resume_thread(render_thread_id) == B_OK) render_started = true;
    Show();
}

GLCubeWindow::~GLCubeWindow() {
    Hide();
    Sync();
    {
        std::lock_guard<std::mutex> g(quit_mutex);
        quitting = true;
    }
    quit_cv.notify_all();
    StopPacing();
    if (render_started) {
        status_t result;
        wait_for_thread(render_thread_id, &result);
    }
    delete cube;
    cube = nullptr;
}

int32 GLCubeWindow::render_thread(void* data) {
    GLCubeWindow* w = static_cast<GLCubeWindow*>(data);
    srand(unsigned(clock()));
    const BRect b = w->Bounds();
    const long width = long(std::ceil(b.right - b.left)), height = long(std::ceil(b.bottom - b.top));
    // The drawable takes its size before GL first looks at it, so that the
    // first frame is drawn at that size.
    w->place_drawable(width, height);
    w->MakeCurrent();
    w->GL_init();
    GLint max_dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_dims);
    if (max_dims[0] > 0 && max_dims[1] > 0) {
        w->max_viewport_width = max_dims[0];
        w->max_viewport_height = max_dims[1];
    }
    // A resize handled while this thread waited for the context (the
    // compositor's scale or size known only once the window was shown)
    // counts, not the size read before it.
    const BRect now = w->Bounds();
    w->SetViewPort(long(std::ceil(now.right - now.left)), long(std::ceil(now.bottom - now.top)));
    while (!w->quitting) {
        w->wait_until_seen();
        if (w->quitting) break;
        w->show_frame();
        w->YieldCurrent();
        w->pause_for(kFrameSnooze);
        w->SelectAction();
    }
    w->ReleaseCurrent();
    return 0;
}

void GLCubeWindow::show_frame() {
    drawn_damage = CurrentView().damage;
    frame_box_known = false;
    Draw();
    glFlush();
    const uint64 swaps = SwapCount();
    SwapBuffers();
    // A frame drawn but not shown leaves the back buffer holding it: which
    // frame a later age means is then unknown.
    if (SwapCount() != swaps)
        redraw_area.Shown(frame_box_known, frame_box);
    else
        redraw_area.Forget();
    if (glGetError() != GL_NO_ERROR) printf("Oops! I screwed up my OpenGL calls somewhere\n");
}

void GLCubeWindow::wait_until_seen() {
    View view = CurrentView();
    if (view.seen || view.stopped) return;
    const bigtime_t since = system_time();
    ReleaseCurrent();
    while (!view.seen && !view.stopped) view = WaitForView(view);
    MakeCurrent();
    last_time += system_time() - since;
}

void GLCubeWindow::show_pause(bigtime_t us) {
    const bigtime_t end = system_time() + us;
    const bool held = HoldsContext();
    if (held) ReleaseCurrent();
    View view = CurrentView();
    while (!quitting && !view.stopped && system_time() < end) {
        // A damage since the last frame (also one that came while it was
        // drawn, before the pause) is drawn over at once.
        if (held && view.seen && view.damage != drawn_damage) {
            MakeCurrent();
            show_frame();
            ReleaseCurrent();
            view = CurrentView();
        } else {
            view = WaitForView(view, end);
        }
    }
    if (held) MakeCurrent();
}

void GLCubeWindow::GL_init() {
    glClearColor(0, 0, 0, 0);
    // No depth test: the cube draws its slices far to near.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glShadeModel(GL_SMOOTH);
}

void GLCubeWindow::SetViewPort(long width, long height) {
    // The GL drawable covers only the square that holds the cube at any
    // turn; the X server shows the rest of the window black.  The viewport
    // keeps the full picture's size and is moved by the square's offset, so
    // that the square shows the same pixels as the full picture would.
    // A picture larger than the driver's viewport is drawn as large as it
    // allows, centred.
    const BRect d = place_drawable(width, height);
    const long window_height = height + 1;
    const picture_fit::Viewport v =
        picture_fit::clamp_viewport(width, height, long(d.left), window_height - 1 - long(d.bottom),
                                    max_viewport_width.load(), max_viewport_height.load());
    glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A zero height (a window one pixel high) would divide by zero.
    const double aspect = height > 0 ? double(width) / double(height) : 1.0;
    const double fovy = vertical_field_of_view(aspect);
    gluPerspective(fovy, aspect, kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    // The same projection and viewport for the cube's decisions.
    std::lock_guard<std::mutex> hold(view_lock);
    view_projection = gl_matrix::perspective<float>(fovy, aspect, kNearPlane, kFarPlane);
    view_viewport[0] = int(v.x);
    view_viewport[1] = int(v.y);
    view_viewport[2] = int(v.width);
    view_viewport[3] = int(v.height);
}

BRect GLCubeWindow::place_drawable(long width, long height) {
    // The cube of a picture scaled down to the viewport's limit is smaller.
    const picture_fit::Viewport v = picture_fit::clamp_viewport(width, height, 0, 0, max_viewport_width.load(),
                                                                max_viewport_height.load());
    const long r = cube_square_radius(v.width, v.height);
    const long side = 2 * r, window_height = height + 1;
    const long left = width / 2 - r, bottom = height / 2 - r;  // GL's rows count from the bottom
    const long top = window_height - bottom - side;
    return SetDrawableFrame(BRect(float(left), float(top), float(left + side - 1), float(top + side - 1)));
}

long GLCubeWindow::cube_square_radius(long width, long height) {
    return picture_fit::cube_square_radius(width, height, kSquareMargin);
}

double GLCubeWindow::vertical_field_of_view(double aspect) { return picture_fit::vertical_field_of_view(aspect); }

void GLCubeWindow::FrameResized(float width, float height) {
    // The drawable takes its new size before the context is made current
    // here: Mesa's software renderer reads the drawable's size when the
    // context is bound, so the next frame (a repair in the pause, too) is
    // drawn at the new size.
    place_drawable(long(width), long(height));
    MakeCurrent();
    SetViewPort(long(width), long(height));
    ReleaseCurrent();
}

bool GLCubeWindow::QuitRequested() {
    if (be_app) be_app->PostMessage(B_QUIT_REQUESTED);
    return false;
}

int32 GLCubeWindow::scaled_milliseconds(bigtime_t elapsed_us, float factor, double* carry_us) {
    const double scaled = double(elapsed_us) * double(factor) + *carry_us;
    const double ms = std::trunc(scaled / 1000.0);
    *carry_us = scaled - ms * 1000.0;
    return int32(ms);
}

void GLCubeWindow::Draw() {
    // A window that has lost its X window or connection draws nothing: with
    // the context given up every GL call below is a no-op, and the cube's
    // handshake goes on until the window is quit.
    if (IsDisconnected()) ReleaseCurrent();
    glLoadIdentity();
    glTranslatef(0, 0, -kCameraDistance);
    glRotatef(kCameraTilt, 1, 0, 0);
    glRotatef(kCameraTurn, 0, 1, 0);
    {
        view_geometry::FrameView view;
        view.modelview = camera_matrix();
        std::lock_guard<std::mutex> hold(view_lock);
        view.projection = view_projection;
        std::copy(view_viewport, view_viewport + 4, view.viewport);
        cube->SetView(view);
        // Boxes drawn with another viewport say nothing of this one's.
        if (!std::equal(view.viewport, view.viewport + 4, drawn_viewport)) {
            redraw_area.Forget();
            std::copy(view.viewport, view.viewport + 4, drawn_viewport);
        }
    }
    frame_time = system_time();
    cube->Update(scaled_milliseconds(frame_time - last_time, speed, &time_carry_us));
    last_time = frame_time;
    // Only what differs from the frame the back buffer holds is cleared
    // and drawn again (everything, when that is unknown).
    view_geometry::ScreenBox box{};
    frame_box_known = cube->FrameBox(box);
    frame_box = pixels_of(box);
    clear_for_frame(redraw_area, BufferAge(), frame_box_known, frame_box);
    cube->Draw();
    end_frame_scissor();
}

void GLCubeWindow::pause_for(bigtime_t us) {
    std::unique_lock<std::mutex> g(quit_mutex);
    quit_cv.wait_for(g, std::chrono::microseconds(us), [this] { return quitting.load(); });
}

void GLCubeWindow::SelectAction() {
    if (cube->GetCurrentAction() != 0) return;
    std::atomic<int32>& next_move = show_state->next_move;
    int step = next_move;
    if (step != kDrawAtRandom)
        next_move = kDrawAtRandom;
    else
        step = show_random() % kRandomStepCount + kFirstRandomStep;
    const ShowStep& row = kShowSteps[step - 1];
    if (row.step == kPause) {
        show_pause(seams.pause_us);
    } else if (row.step == kRandomTurn) {
        cube->StartAction(kRandomTurns[show_random() % kRandomTurnCount]);
    } else {
        cube->StartAction(row.action);
    }
    next_move = row.next;
}
