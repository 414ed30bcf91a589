// The logical 3x3x3 colour cube: 54 facelet colours, a counter of layer
// turns and a switch that decides whether moves report themselves.
//
// Facelet net, every face seen from outside the cube, row 0 at its top,
// column 0 at its left; index = 9 * face + 3 * row + column.
//
//                 +----------+
//                 | U0 U1 U2 |
//                 | U3 U4 U5 |   TOP (4)
//                 | U6 U7 U8 |
//     +-----------+----------+----------+----------+
//     | L0 L1 L2  | F0 F1 F2 | R0 R1 R2 | B0 B1 B2 |
//     | L3 L4 L5  | F3 F4 F5 | R3 R4 R5 | B3 B4 B5 |
//     | L6 L7 L8  | F6 F7 F8 | R6 R7 R8 | B6 B7 B8 |
//     +-----------+----------+----------+----------+
//      LEFT (3)    FRONT (0)  RIGHT (1)  BACK (2)
//                 | D0 D1 D2 |
//                 | D3 D4 D5 |   BOTTOM (5)
//                 | D6 D7 D8 |
//                 +----------+
//
// Axes: x toward RIGHT, y toward TOP, z toward FRONT.  The small cubes sit
// at -1, 0, +1 on each axis.  No operation can fail; none takes a lock.
#ifndef QUINDLE_MODEL_CUBE_H
#define QUINDLE_MODEL_CUBE_H

#include <cstdint>

// Faces: the first index of a facelet.
enum : int { FRONT = 0, RIGHT = 1, BACK = 2, LEFT = 3, TOP = 4, BOTTOM = 5 };

// Colours stored in the facelets; after a reset face f holds colour f.
// BLACK is only used to draw the hidden sides of the small cubes.
enum : int { RED = 0, YELLOW = 1, ORANGE = 2, WHITE = 3, BLUE = 4, GREEN = 5, BLACK = 6 };

// Action codes.  0 doubles as the movement code "the move has finished";
// only 0 and 4..23 are ever passed to Cube::status.
enum : int {
    ACTION_NONE = 0,
    ACTION_RESET = 1,
    ACTION_SCRAMBLE = 2,
    ACTION_SOLVE = 3,
    ACTION_TOP_LEFT = 4,
    ACTION_CENTER_LEFT = 5,
    ACTION_BOTTOM_LEFT = 6,
    ACTION_TOP_RIGHT = 7,
    ACTION_CENTER_RIGHT = 8,
    ACTION_BOTTOM_RIGHT = 9,
    ACTION_LEFT_UP = 10,
    ACTION_CENTER_UP = 11,
    ACTION_RIGHT_UP = 12,
    ACTION_LEFT_DOWN = 13,
    ACTION_CENTER_DOWN = 14,
    ACTION_RIGHT_DOWN = 15,
    ACTION_FRONT_CLOCKWISE = 16,
    ACTION_FRONT_COUNTERCLOCKWISE = 17,
    ACTION_UP = 18,
    ACTION_DOWN = 19,
    ACTION_LEFT = 20,
    ACTION_RIGHT = 21,
    ACTION_CLOCKWISE = 22,
    ACTION_COUNTERCLOCKWISE = 23,
    ACTION_PATTERN1 = 24,
    ACTION_PATTERN2 = 25,
    ACTION_PATTERN3 = 26,
    ACTION_PATTERN4 = 27,
};

class Cube {
public:
    Cube();

    // Puts the cube into the reset state, switches notification on and
    // reports status(0) whatever notify held.
    void reset();
    // True when every face shows a single colour.
    bool IsSolved();
    // The number of layer turns since the last reset or scramble.
    int32_t GetMoves();
    // Copies the 54 facelets into state[0..53].
    void GetState(int* state);

    // Movement notification: status(code) before a move changes the
    // facelets, status(0) after; only while notify holds 1.
    virtual void status(int code);

    // Layer turns (counted).
    void rotate_top_left();
    void rotate_center_left();
    void rotate_bottom_left();
    void rotate_top_right();
    void rotate_center_right();
    void rotate_bottom_right();
    void rotate_left_up();
    void rotate_center_up();
    void rotate_right_up();
    void rotate_left_down();
    void rotate_center_down();
    void rotate_right_down();
    void rotate_front_clockwise();
    void rotate_front_counterclockwise();
    // Whole-cube rotations (never counted).
    void rotate_up();
    void rotate_down();
    void rotate_left();
    void rotate_right();
    void rotate_clockwise();
    void rotate_counterclockwise();
    // The move of movement code `code` (4..23), exactly as the operation of
    // that name makes it; any other code makes no move and reports nothing.
    void make_move(int code);

    // Twenty random layer turns drawn from rand(), never undoing the last
    // move.  The second form draws from the given source instead.
    void scramble();
    void scramble(int (*draw)());
    // Demonstration patterns; DoPattern4 is an empty slot.
    void DoPattern1();
    void DoPattern2();
    void DoPattern3();
    void DoPattern4();

    // Solver: piece searches (silent) and edge placement.
    int find_corner(int a, int b, int c);
    int find_edge(int a, int b);
    void place_edge(int p, int t);
    // Solver stages and their fixed sequences.
    void solve_top();
    void align_corners();
    void swap_bottom_corners();
    void solve_bottom();
    void color_align_front();
    void align_last_edge();
    void solve();
    void align_edges();
    void shuffle_edges();
    void recolor_top_edges();

protected:
    int32_t facelets[54];
    int32_t moves;
    uint8_t notify;

private:
    // Makes the layer turn or single whole-cube rotation `code` (4..21)
    // from the move table, with its notification and counting.
    void turn(int code);
    // Makes the composite whole-cube rotation `code` (22 or 23): one report
    // for the whole, its three parts silent.
    void turn_composite(int code);
    // Plays demonstration pattern `number` (1..4) move by move.
    void play_pattern(int number);
};

#endif
