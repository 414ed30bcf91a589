// Test helper: the fastest tempo a smooth show can keep.  No frame turns a
// move by more than MOST_STEPS_A_FRAME times the turn of its own time, so
// where a quarter turn is only a few frames long the time carried from
// move to move cannot all be made up, and a pattern takes longer than its
// quarter turns.
#ifndef QUINDLE_TESTS_RENDER_SMOOTH_TEMPO_H
#define QUINDLE_TESTS_RENDER_SMOOTH_TEMPO_H

#include <algorithm>
#include <cmath>

// The most a frame may turn a move by, in turns of its own time.
constexpr double MOST_STEPS_A_FRAME = 1.5;

// The fewest frames `moves` moves can be shown in at `step` degrees of a
// frame's own time: each move's first frame by its own step (the first
// move has no time carried, so all its frames), the later ones by
// MOST_STEPS_A_FRAME times theirs up to 90, then the frame of its result
// (the last move's uncounted).
inline int fewest_smooth_frames(int moves, double step) {
    const int first_move = int(std::ceil(90 / step - 1e-9));
    const int later_move = 1 + std::max(0, int(std::ceil((90 - step) / (MOST_STEPS_A_FRAME * step) - 1e-9)));
    return first_move + 1 + (moves - 1) * (later_move + 1) - 1;
}

#endif
