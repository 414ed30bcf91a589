// Test access to a GLCube: its angles and flags, its semaphore, direct
// facelet states, the placement of its small cubes, and a record of every
// status call the model makes.
#ifndef QUINDLE_TESTS_RENDER_PROBE_CUBE_H
#define QUINDLE_TESTS_RENDER_PROBE_CUBE_H

#include "render/glcube.h"

#include <array>
#include <mutex>
#include <vector>

using Facelets = std::array<int, 54>;
// The nine slice angles: rows 0..2, columns 3..5, sections 6..8.
using Angles = std::array<float, 9>;
enum : int { ROW0 = 0, COLUMN0 = 3, SECTION0 = 6 };

// The facelets after move `code` from `before`, by the model alone.
inline Facelets apply_move(const Facelets& before, int code) {
    struct Model : Cube {
        void set(const Facelets& f) {
            for (int i = 0; i < 54; ++i) facelets[i] = f[i];
        }
    } m;
    m.set(before);
    m.make_move(code);
    Facelets after;
    m.GetState(after.data());
    return after;
}

// The slices a move turns: the angle indices and the sign of the turn,
// from the move's geometry (layer and direction about its axis).
struct Turn {
    int first, count;  // angle indices first .. first + count - 1
    float sign;
};
inline Turn turn_of(int code) {
    static constexpr Turn turns[] = {
        {ROW0 + 0, 1, -1}, {ROW0 + 1, 1, -1}, {ROW0 + 2, 1, -1},
        {ROW0 + 0, 1, +1}, {ROW0 + 1, 1, +1}, {ROW0 + 2, 1, +1},
        {COLUMN0 + 0, 1, -1}, {COLUMN0 + 1, 1, -1}, {COLUMN0 + 2, 1, -1},
        {COLUMN0 + 0, 1, +1}, {COLUMN0 + 1, 1, +1}, {COLUMN0 + 2, 1, +1},
        {SECTION0, 1, -1}, {SECTION0, 1, +1},
        {COLUMN0, 3, -1}, {COLUMN0, 3, +1},  // whole cube up, down
        {ROW0, 3, -1}, {ROW0, 3, +1},        // left, right
        {SECTION0, 3, -1}, {SECTION0, 3, +1},  // clockwise, counterclockwise
    };
    static_assert(sizeof turns / sizeof turns[0] == 20, "twenty moves");
    return turns[code - ACTION_TOP_LEFT];
}

class ProbeCube : public GLCube {
public:
    // The action thread calls the status below: stop it before this part
    // of the object goes.
    ~ProbeCube() override { stop_action(); }

    Angles angles() const {
        Angles a;
        for (int i = 0; i < 3; ++i) {
            a[ROW0 + i] = row_angle[i];
            a[COLUMN0 + i] = column_angle[i];
            a[SECTION0 + i] = section_angle[i];
        }
        return a;
    }
    void set_angle(int index, float value) {
        std::atomic<float>* groups[] = {row_angle, column_angle, section_angle};
        groups[index / 3][index % 3] = value;
    }
    // Puts the slices of `code` at `degrees` (with the move's sign) and
    // marks the cube as animating.
    void turn_slices(int code, float degrees) {
        Turn t = turn_of(code);
        for (int i = 0; i < t.count; ++i) set_angle(t.first + i, t.sign * degrees);
        animating = true;
    }
    void set_animating(bool on) { animating = on; }
    // The drawings' placement of one small cube, for drawings of the test's own.
    using GLCube::place_small_cube;
    float drawing_scale() const { return scale; }
    bool is_animating() const { return animating; }
    bool is_turn_done() const { return turn_done; }
    bool is_frame_pending() const { return frame_pending; }
    bool is_sem_held() const { return sem_held; }
    float step() const { return angle_step; }
    // The view handed over by SetView; null before (render thread's state).
    const view_geometry::FrameView* handed_view() const { return view_set ? &view : nullptr; }
    // The turn carried to the action's next move (render thread's state:
    // read it between frames).
    float carried_turn() const { return carried; }
    sem_id semaphore() const { return draw_sem; }
    Facelets state() {
        Facelets f;
        GetState(f.data());
        return f;
    }
    void set_state(const Facelets& f) {
        for (int i = 0; i < 54; ++i) facelets[i] = f[i];
    }
    // Makes move `code` unreported (notify 0), as a silent search would.
    void silent_move(int code) {
        uint8_t saved = notify;
        notify = 0;
        make_move(code);
        notify = saved;
    }

    // Every status call, in order (recorded on the action thread).
    void status(int code) override {
        {
            std::lock_guard<std::mutex> hold(calls_lock);
            calls.push_back(code);
        }
        GLCube::status(code);
    }
    // The movement codes announced so far (the zeros left out).
    std::vector<int> announced() {
        std::lock_guard<std::mutex> hold(calls_lock);
        std::vector<int> codes;
        for (int c : calls)
            if (c != 0) codes.push_back(c);
        return codes;
    }
    std::vector<int> status_calls() {
        std::lock_guard<std::mutex> hold(calls_lock);
        return calls;
    }

private:
    std::mutex calls_lock;
    std::vector<int> calls;
};

#endif
