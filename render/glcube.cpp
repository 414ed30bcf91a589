// The animated cube's actions and the animation handshake: one action at a
// time on its own thread, every reported move held until the render thread
// has shown it turning, the slice angles advanced frame by frame.  The two
// drawings live in reference_drawing.cpp and show_drawing.cpp.
#include "render/glcube.h"

#include "platform/kits/translation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// ---------------------------------------------------------------------------
// Actions

// The model operations of the actions that are not single moves (those go
// through Cube::make_move); reset has a branch of its own in do_action.
using Operation = void (Cube::*)();
struct ActionOperation {
    int code;
    Operation operation;
};
constexpr ActionOperation action_operations[] = {
    {ACTION_SCRAMBLE, &Cube::scramble},
    {ACTION_SOLVE,    &Cube::solve},
    {ACTION_PATTERN1, &Cube::DoPattern1},
    {ACTION_PATTERN2, &Cube::DoPattern2},
    {ACTION_PATTERN3, &Cube::DoPattern3},
    {ACTION_PATTERN4, &Cube::DoPattern4},
};
static_assert(sizeof action_operations / sizeof action_operations[0] ==
                  2 + ACTION_PATTERN4 - ACTION_PATTERN1 + 1,
              "scramble, solve and the four patterns");

constexpr int FIRST_MOVE = ACTION_TOP_LEFT;
constexpr int LAST_MOVE = ACTION_COUNTERCLOCKWISE;

// ---------------------------------------------------------------------------
// Start angles

// The slice groups, each of three angles.
enum Group : int { ROWS, COLUMNS, SECTIONS };
constexpr int ALL_SLICES = -1;

// The tiny angle, in degrees, at which a move starts its slices turning.
constexpr float START_ANGLE = 0.00001f;
constexpr double DEGREES_PER_SECOND = 180.0;
constexpr float QUARTER_TURN = 90.0f;
// The most of the carried time a frame makes up, in steps of its own.
constexpr float MOST_MADE_UP = 0.5f;

// The slices a move turns and the sign of its turn.
struct StartAngle {
    int code;
    Group group;
    int slice;   // 0..2, or ALL_SLICES for a whole-cube rotation
    float sign;  // -1: a -90 degree turn, +1: a +90 degree turn
};
constexpr StartAngle start_angles[] = {
    {ACTION_TOP_LEFT,               ROWS,     0,          -1},
    {ACTION_CENTER_LEFT,            ROWS,     1,          -1},
    {ACTION_BOTTOM_LEFT,            ROWS,     2,          -1},
    {ACTION_TOP_RIGHT,              ROWS,     0,          +1},
    {ACTION_CENTER_RIGHT,           ROWS,     1,          +1},
    {ACTION_BOTTOM_RIGHT,           ROWS,     2,          +1},
    {ACTION_LEFT_UP,                COLUMNS,  0,          -1},
    {ACTION_CENTER_UP,              COLUMNS,  1,          -1},
    {ACTION_RIGHT_UP,               COLUMNS,  2,          -1},
    {ACTION_LEFT_DOWN,              COLUMNS,  0,          +1},
    {ACTION_CENTER_DOWN,            COLUMNS,  1,          +1},
    {ACTION_RIGHT_DOWN,             COLUMNS,  2,          +1},
    {ACTION_FRONT_CLOCKWISE,        SECTIONS, 0,          -1},
    {ACTION_FRONT_COUNTERCLOCKWISE, SECTIONS, 0,          +1},
    {ACTION_UP,                     COLUMNS,  ALL_SLICES, -1},
    {ACTION_DOWN,                   COLUMNS,  ALL_SLICES, +1},
    {ACTION_LEFT,                   ROWS,     ALL_SLICES, -1},
    {ACTION_RIGHT,                  ROWS,     ALL_SLICES, +1},
    {ACTION_CLOCKWISE,              SECTIONS, ALL_SLICES, -1},
    {ACTION_COUNTERCLOCKWISE,       SECTIONS, ALL_SLICES, +1},
};
static_assert(sizeof start_angles / sizeof start_angles[0] == LAST_MOVE - FIRST_MOVE + 1,
              "one row per movement code");

// True when every row of start_angles sits at its own code.
constexpr bool start_angles_in_order() {
    for (int i = 0; i <= LAST_MOVE - FIRST_MOVE; ++i)
        if (start_angles[i].code != FIRST_MOVE + i) return false;
    return true;
}
static_assert(start_angles_in_order(), "start_angles rows out of code order");

// The default drawing step: the show's OpenGL drawing.
void draw_with_gl(GLCube& cube) {
    cube.draw_cube();
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and actions

GLCube::GLCube()
    : draw_sem(-1),
      action_thread_id(-1),
      sem_held(false),
      animating(false),
      turn_done(false),
      frame_pending(false),
      current_action(ACTION_NONE),
      scale(2.0f),
      row_angle{0.0f, 0.0f, 0.0f},
      column_angle{0.0f, 0.0f, 0.0f},
      section_angle{0.0f, 0.0f, 0.0f},
      angle_step(2.0f),
      carried(0.0f),
      closing(false),
      action_holds_sem(false),
      action_thread_started(false),
      actions_started(0),
      carry_action(0),
      carrying(false),
      turn_frames(0),
      draw_step(draw_with_gl) {
    draw_sem = create_sem(1, "draw_sem");
    if (draw_sem < 0) printf("Uh oh, couldn't allocate the semaphore!\n");
}

GLCube::~GLCube() {
    stop_action();
    delete_sem(draw_sem);
}

void GLCube::stop_action() {
    // Every wait of the action thread sees `closing`; one extra unit wakes
    // it from acquire_sem, should it be queued there.  The semaphore is
    // deleted right after, so the unit cannot open the exclusion to anyone.
    set_and_wake(closing, true);
    if (!action_thread_started) return;
    release_sem(draw_sem);
    status_t result;
    wait_for_thread(action_thread_id, &result);
    action_thread_started = false;
}

void GLCube::StartAction(int code) {
    if (current_action != ACTION_NONE) return;
    // The previous action has returned; its thread is ending or has ended.
    if (action_thread_started) {
        status_t result;
        wait_for_thread(action_thread_id, &result);
        action_thread_started = false;
    }
    // Counted first: Update, seeing a new action, drops the last one's time.
    ++actions_started;
    current_action = code;
    action_thread_id = spawn_thread(ThreadEntry, "action_thread", B_NORMAL_PRIORITY, this);
    if (action_thread_id < 0) {
        fprintf(stderr, "quindle: %s\n",
                with_values(_("could not start a thread for action {1} (error {2}); the cube stays idle"),
                            {std::to_string(code), std::to_string(static_cast<long>(action_thread_id))})
                    .c_str());
        current_action = ACTION_NONE;
        return;
    }
    action_thread_started = true;
    resume_thread(action_thread_id);
}

int GLCube::GetCurrentAction() {
    return current_action;
}

int32 GLCube::ThreadEntry(void* data) {
    static_cast<GLCube*>(data)->do_action();
    return 0;
}

void GLCube::do_action() {
    int code = current_action;
    if (code == ACTION_NONE) {
        printf("GLCube::do_action called with no action!\n");
    } else if (code == ACTION_RESET) {
        // reset changes every facelet and reports only status(0): take the
        // semaphore here so that no frame is drawn meanwhile, and let that
        // status(0) give it back as after any move.
        if (wait_while(frame_pending, true) && acquire_sem(draw_sem) == B_NO_ERROR) action_holds_sem = true;
        reset();
    } else if (code >= FIRST_MOVE && code <= LAST_MOVE) {
        make_move(code);
    } else {
        for (const ActionOperation& row : action_operations)
            if (row.code == code) {
                // Named first: GCC 12 under -fsanitize=bounds miscompiles the
                // one-expression call through a table element's member pointer.
                const Operation& operation = row.operation;
                (this->*operation)();
            }
    }
    current_action = ACTION_NONE;
}

// ---------------------------------------------------------------------------
// The handshake

bool GLCube::wait_while(const std::atomic<bool>& flag, bool value) {
    std::unique_lock<std::mutex> hold(wake_lock);
    wake.wait(hold, [&] { return flag != value || closing; });
    return !closing;
}

void GLCube::set_and_wake(std::atomic<bool>& flag, bool value) {
    flag = value;
    // Taking the lock orders the change against a waiter that has just
    // tested the flag and not yet gone to sleep: it cannot miss the wake.
    { std::lock_guard<std::mutex> hold(wake_lock); }
    wake.notify_all();
}

void GLCube::announce(int code) {
    const StartAngle& s = start_angles[code - FIRST_MOVE];
    std::atomic<float>* group = s.group == ROWS ? row_angle : s.group == COLUMNS ? column_angle : section_angle;
    for (int i = 0; i < 3; ++i)
        if (s.slice == ALL_SLICES || s.slice == i) group[i] = s.sign * START_ANGLE;
    animating = true;
}

void GLCube::status(int code) {
    bool shown = wait_while(frame_pending, true);
    if (code == ACTION_NONE) {
        for (int i = 0; i < 3; ++i) {
            row_angle[i] = 0.0f;
            column_angle[i] = 0.0f;
            section_angle[i] = 0.0f;
        }
        // Give back only what this thread holds: a completion without an
        // announcement must not raise the count above 1.
        if (action_holds_sem) {
            action_holds_sem = false;
            release_sem(draw_sem);
        }
        frame_pending = true;
        return;
    }
    if (code < FIRST_MOVE || code > LAST_MOVE) {
        printf("Unknown movement type (%d) !\n", code);
        return;
    }
    if (!shown) return;  // being destroyed: the move goes on unshown
    announce(code);
    // The render thread keeps draw_sem from the first frame that sees the
    // announcement until the frame drawn at +-90, and then hands it over:
    // it clears `animating` and leaves the semaphore taken for this thread,
    // so no frame can come in between.
    if (!wait_while(animating, true)) return;
    action_holds_sem = true;
}

void GLCube::Update(int ms) {
    // A negative time would turn the slices back through 0, where they
    // would stop for good; it counts as no time.
    angle_step = static_cast<float>(static_cast<double>(ms < 0 ? 0 : ms) * DEGREES_PER_SECOND / 1000.0);
    const uint32 action = actions_started;
    if (action != carry_action) {
        carry_action = action;
        carried = 0.0f;
        carrying = false;
    }
    if (!animating) {
        // Between two moves of the action its time goes on.  A stall longer
        // than a quarter turn is not made up.
        if (carrying) carried = std::min(carried + angle_step, QUARTER_TURN);
        turn_frames = 0;
        return;
    }
    // A move's first frame turns it by that frame's time alone, so that
    // every move is seen starting from 0; the later ones make the time
    // carried up, at most half their own step each, so that no frame jumps.
    float step = angle_step;
    if (turn_frames++ > 0) {
        const float extra = std::min(carried, angle_step * MOST_MADE_UP);
        step += extra;
        carried -= extra;
    }
    float past = 0.0f;
    std::atomic<float>* groups[] = {row_angle, column_angle, section_angle};
    for (std::atomic<float>* group : groups)
        for (int i = 0; i < 3; ++i) {
            float a = group[i];
            if (a > 0) a += step;
            else if (a < 0) a -= step;
            if (std::fabs(a) >= QUARTER_TURN) {
                past = std::max(past, std::fabs(a) - QUARTER_TURN);
                a = a > 0 ? QUARTER_TURN : -QUARTER_TURN;
                turn_done = true;
            }
            group[i] = a;
        }
    if (turn_done) {
        // What this move could not make up is dropped: only its own time
        // past 90 goes on to the next.
        carried = std::min(past, QUARTER_TURN);
        carrying = true;
    }
}

GLCube::FrameAngles GLCube::read_frame_angles() const {
    FrameAngles a;
    a.turned = animating;
    for (int i = 0; i < 3; ++i) {
        a.angles[i] = row_angle[i];
        a.angles[3 + i] = column_angle[i];
        a.angles[6 + i] = section_angle[i];
    }
    return a;
}

GLCube::FrameAngles GLCube::take_frame_angles() {
    if (!box_angles_pending) return read_frame_angles();
    box_angles_pending = false;
    return box_angles;
}

void GLCube::Draw() {
    if (!sem_held) {
        if (acquire_sem(draw_sem) != B_NO_ERROR) {
            printf("Error acquiring semaphore (%ld)\n", static_cast<long>(draw_sem));
            return;
        }
        sem_held = true;
    }
    draw_step(*this);
    if (frame_pending) set_and_wake(frame_pending, false);
    if (!animating) {
        release_sem(draw_sem);
        sem_held = false;
    } else if (turn_done) {
        // The frame at +-90 is on screen: hand draw_sem to the action
        // thread, which gives it back once the move is applied.
        sem_held = false;
        turn_done = false;
        set_and_wake(animating, false);
    }
}

void GLCube::SetDrawStep(DrawStep step) {
    draw_step = step ? std::move(step) : DrawStep(draw_with_gl);
}
