// The cube model: state, the twenty moves with their notification, the
// random scramble and the demonstration patterns.  The solver stages live
// in solver.cpp.
#include "model/cube.h"
#include "model/facelets.h"

#include <cstdlib>

namespace {

using namespace facelet_names;

// Facelets are numbered face by face, nine to a face, so a facelet's face is its number divided by
// 9: 0 to 8 lie on face 0 and 45 to 53 on face 5.
constexpr int FACELET_COUNT = 54;
static_assert(D8 + 1 == FACELET_COUNT, "54 facelets, nine per face");

// A four-cycle (a <- b <- c <- d): the new a is the old b, the new b the
// old c, the new c the old d and the new d the old a.
struct Cycle {
    // Listing the same facelets the other way round gives the opposite move: {F0, R0, B0, L0}
    // brings R0's colour to F0, and {F0, L0, B0, R0} takes it back to R0.
    Facelet at[4];
};

constexpr bool COUNTED = true;  // a layer turn: adds one to moves
constexpr bool WHOLE = false;   // a whole-cube rotation: never counts
// Each slice takes 3 cycles and each of the two turning faces 2, so 3 * 3 + 2 * 2 = 13. They move
// 52 of the 54 facelets; the other two are the centres on the axis, which stay put.
constexpr int MAX_CYCLES = 13;  // a whole-cube rotation: 3 slices, 2 faces

// One move: its code, whether it counts, and its facelet cycles.
struct MoveCycles {
    int code;
    bool counted;
    // Rows with fewer than MAX_CYCLES cycles are padded with zeros, so a loop over cycles has to
    // stop at this count. The padding read as a cycle would name facelet 0 four times and fail the
    // table check.
    int cycle_count;
    Cycle cycles[MAX_CYCLES];
};

// The codes between these two are consecutive, and code minus FIRST_TABLE_MOVE is the row in
// move_cycles.
constexpr int FIRST_TABLE_MOVE = ACTION_TOP_LEFT;
constexpr int LAST_TABLE_MOVE = ACTION_RIGHT;

// The fourteen layer turns and the four single whole-cube rotations, in
// code order.  Each whole-cube rotation is the three layer turns about its
// axis in the same direction made together.
constexpr MoveCycles move_cycles[] = {
    {ACTION_TOP_LEFT,                COUNTED,   5, {{F0, R0, B0, L0}, {F1, R1, B1, L1}, {F2, R2, B2, L2}, {U0, U6, U8, U2}, {U1, U3, U7, U5}}},
    {ACTION_CENTER_LEFT,             COUNTED,   3, {{F3, R3, B3, L3}, {F4, R4, B4, L4}, {F5, R5, B5, L5}}},
    {ACTION_BOTTOM_LEFT,             COUNTED,   5, {{F6, R6, B6, L6}, {F7, R7, B7, L7}, {F8, R8, B8, L8}, {D0, D2, D8, D6}, {D1, D5, D7, D3}}},
    {ACTION_TOP_RIGHT,               COUNTED,   5, {{F0, L0, B0, R0}, {F1, L1, B1, R1}, {F2, L2, B2, R2}, {U0, U2, U8, U6}, {U1, U5, U7, U3}}},
    {ACTION_CENTER_RIGHT,            COUNTED,   3, {{F3, L3, B3, R3}, {F4, L4, B4, R4}, {F5, L5, B5, R5}}},
    {ACTION_BOTTOM_RIGHT,            COUNTED,   5, {{F6, L6, B6, R6}, {F7, L7, B7, R7}, {F8, L8, B8, R8}, {D0, D6, D8, D2}, {D1, D3, D7, D5}}},
    {ACTION_LEFT_UP,                 COUNTED,   5, {{F0, D0, B8, U0}, {F3, D3, B5, U3}, {F6, D6, B2, U6}, {L0, L2, L8, L6}, {L1, L5, L7, L3}}},
    {ACTION_CENTER_UP,               COUNTED,   3, {{F1, D1, B7, U1}, {F4, D4, B4, U4}, {F7, D7, B1, U7}}},
    {ACTION_RIGHT_UP,                COUNTED,   5, {{F2, D2, B6, U2}, {F5, D5, B3, U5}, {F8, D8, B0, U8}, {R0, R6, R8, R2}, {R1, R3, R7, R5}}},
    {ACTION_LEFT_DOWN,               COUNTED,   5, {{F0, U0, B8, D0}, {F3, U3, B5, D3}, {F6, U6, B2, D6}, {L0, L6, L8, L2}, {L1, L3, L7, L5}}},
    {ACTION_CENTER_DOWN,             COUNTED,   3, {{F1, U1, B7, D1}, {F4, U4, B4, D4}, {F7, U7, B1, D7}}},
    {ACTION_RIGHT_DOWN,              COUNTED,   5, {{F2, U2, B6, D2}, {F5, U5, B3, D5}, {F8, U8, B0, D8}, {R0, R2, R8, R6}, {R1, R5, R7, R3}}},
    {ACTION_FRONT_CLOCKWISE,         COUNTED,   5, {{F0, F6, F8, F2}, {F1, F3, F7, F5}, {R0, U6, L8, D2}, {R3, U7, L5, D1}, {R6, U8, L2, D0}}},
    {ACTION_FRONT_COUNTERCLOCKWISE,  COUNTED,   5, {{F0, F2, F8, F6}, {F1, F5, F7, F3}, {R0, D2, L8, U6}, {R3, D1, L5, U7}, {R6, D0, L2, U8}}},
    {ACTION_UP,                      WHOLE,    13, {{F0, D0, B8, U0}, {F3, D3, B5, U3}, {F6, D6, B2, U6}, {L0, L2, L8, L6}, {L1, L5, L7, L3}, {F1, D1, B7, U1}, {F4, D4, B4, U4}, {F7, D7, B1, U7}, {F2, D2, B6, U2}, {F5, D5, B3, U5}, {F8, D8, B0, U8}, {R0, R6, R8, R2}, {R1, R3, R7, R5}}},
    {ACTION_DOWN,                    WHOLE,    13, {{F0, U0, B8, D0}, {F3, U3, B5, D3}, {F6, U6, B2, D6}, {L0, L6, L8, L2}, {L1, L3, L7, L5}, {F1, U1, B7, D1}, {F4, U4, B4, D4}, {F7, U7, B1, D7}, {F2, U2, B6, D2}, {F5, U5, B3, D5}, {F8, U8, B0, D8}, {R0, R2, R8, R6}, {R1, R5, R7, R3}}},
    {ACTION_LEFT,                    WHOLE,    13, {{F0, R0, B0, L0}, {F1, R1, B1, L1}, {F2, R2, B2, L2}, {U0, U6, U8, U2}, {U1, U3, U7, U5}, {F3, R3, B3, L3}, {F4, R4, B4, L4}, {F5, R5, B5, L5}, {F6, R6, B6, L6}, {F7, R7, B7, L7}, {F8, R8, B8, L8}, {D0, D2, D8, D6}, {D1, D5, D7, D3}}},
    {ACTION_RIGHT,                   WHOLE,    13, {{F0, L0, B0, R0}, {F1, L1, B1, R1}, {F2, L2, B2, R2}, {U0, U2, U8, U6}, {U1, U5, U7, U3}, {F3, L3, B3, R3}, {F4, L4, B4, R4}, {F5, L5, B5, R5}, {F6, L6, B6, R6}, {F7, L7, B7, R7}, {F8, L8, B8, R8}, {D0, D6, D8, D2}, {D1, D3, D7, D5}}},
};
// The table check below walks this same number of rows, so the count has to hold for it to stay
// inside the array.
static_assert(sizeof move_cycles / sizeof move_cycles[0] == LAST_TABLE_MOVE - FIRST_TABLE_MOVE + 1,
              "one row per layer turn and single whole-cube rotation");

// True when every row sits at its code, uses at most MAX_CYCLES cycles and
// names no facelet twice.
constexpr bool move_table_well_formed() {
    for (int row = 0; row <= LAST_TABLE_MOVE - FIRST_TABLE_MOVE; ++row) {
        const MoveCycles& m = move_cycles[row];
        // The code test lets turn find its row by subtraction instead of a search, and the count
        // test keeps its loop inside cycles.
        if (m.code != FIRST_TABLE_MOVE + row || m.cycle_count < 1 || m.cycle_count > MAX_CYCLES)
            return false;
        // Starts afresh for each row, since different moves do share facelets. Within one row a
        // repeat would be wrong: the cycles are applied one after another in place, so a shared
        // facelet would be moved twice in one turn.
        bool seen[FACELET_COUNT] = {};
        for (int c = 0; c < m.cycle_count; ++c)
            for (Facelet f : m.cycles[c].at) {
                if (seen[f])
                    return false;
                seen[f] = true;
            }
    }
    return true;
}
static_assert(move_table_well_formed(), "move table rows out of order or overlapping");

// The composite whole-cube rotations and the three single rotations that
// make each of them, in order.
struct Composite {
    int code;
    int parts[3];
};
// The first part brings another axis into place, the second turns about it and the third undoes
// the first. For ACTION_CLOCKWISE the front goes to the left, stays there during ACTION_DOWN and
// comes back to the front, while the top goes to the front and then to the right.
constexpr Composite composites[] = {
    {ACTION_CLOCKWISE,        {ACTION_LEFT,  ACTION_DOWN, ACTION_RIGHT}},
    {ACTION_COUNTERCLOCKWISE, {ACTION_RIGHT, ACTION_DOWN, ACTION_LEFT}},
};
static_assert(sizeof composites / sizeof composites[0] == ACTION_COUNTERCLOCKWISE - ACTION_CLOCKWISE + 1,
              "one row per composite rotation");
static_assert(composites[0].code == ACTION_CLOCKWISE && composites[1].code == ACTION_COUNTERCLOCKWISE,
              "composite rows out of code order");

// Scramble candidates: a draw from 0 to 17 picks a row; the row is refused
// directly after the candidate that makes its opposite move.
struct Candidate {
    int code;
    // A row number in this table, not an action code. The pairs point at each other: row 0 is
    // refused after 3, and row 3 after 0.
    int refused_after;
    // Repeats the flag of the move's row in move_cycles, so the two have to agree. Here it decides
    // whether the candidate uses up one of the scramble's turns.
    bool counted;
};
constexpr Candidate scramble_candidates[] = {
    {ACTION_TOP_LEFT,               3,  COUNTED},  // 0
    {ACTION_CENTER_LEFT,            4,  COUNTED},  // 1
    {ACTION_BOTTOM_LEFT,            5,  COUNTED},  // 2
    {ACTION_TOP_RIGHT,              0,  COUNTED},  // 3
    {ACTION_CENTER_RIGHT,           1,  COUNTED},  // 4
    {ACTION_BOTTOM_RIGHT,           2,  COUNTED},  // 5
    {ACTION_LEFT_UP,                9,  COUNTED},  // 6
    {ACTION_CENTER_UP,              10, COUNTED},  // 7
    {ACTION_RIGHT_UP,               11, COUNTED},  // 8
    {ACTION_LEFT_DOWN,              6,  COUNTED},  // 9
    {ACTION_CENTER_DOWN,            7,  COUNTED},  // 10
    {ACTION_RIGHT_DOWN,             8,  COUNTED},  // 11
    {ACTION_FRONT_CLOCKWISE,        13, COUNTED},  // 12
    {ACTION_FRONT_COUNTERCLOCKWISE, 12, COUNTED},  // 13
    {ACTION_LEFT,                   15, WHOLE},    // 14
    {ACTION_RIGHT,                  14, WHOLE},    // 15
    {ACTION_UP,                     17, WHOLE},    // 16
    {ACTION_DOWN,                   16, WHOLE},    // 17
};
constexpr int CANDIDATE_COUNT = sizeof scramble_candidates / sizeof scramble_candidates[0];
static_assert(CANDIDATE_COUNT == 18, "fourteen layer turns and four single rotations");
// Only layer turns count towards this; whole-cube rotations drawn in between come on top.
constexpr int SCRAMBLE_TURNS = 20;

// The demonstration patterns as move sequences, one group per line.
constexpr int pattern1[] = {
    ACTION_LEFT_UP, ACTION_RIGHT_DOWN, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_RIGHT_DOWN, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_RIGHT_DOWN, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_RIGHT_DOWN, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_RIGHT_DOWN, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_RIGHT_DOWN,
};
constexpr int pattern2[] = {
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_RIGHT_UP, ACTION_RIGHT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_RIGHT_UP, ACTION_RIGHT_UP, ACTION_LEFT,
    ACTION_CLOCKWISE,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_RIGHT_UP, ACTION_RIGHT_UP,
};
// Twelve half turns of the left layer with a whole-cube rotation between each two: 12 * 2 + 11 =
// 35 codes, of which the 24 layer turns count as moves.
constexpr int pattern3[] = {
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP, ACTION_LEFT,
    ACTION_LEFT_UP, ACTION_LEFT_UP,
};
static_assert(sizeof pattern1 / sizeof pattern1[0] == 17, "pattern 1: 17 moves");
static_assert(sizeof pattern2 / sizeof pattern2[0] == 15, "pattern 2: 15 moves");
static_assert(sizeof pattern3 / sizeof pattern3[0] == 35, "pattern 3: 35 moves");

// One pattern: its moves in order; pattern 4 is an empty slot.
struct Pattern {
    const int* codes;
    int count;
};
// Rows are in pattern number order, as play_pattern takes row number - 1. The empty slot's null
// pointer is never read because its count is 0.
constexpr Pattern patterns[] = {
    {pattern1, sizeof pattern1 / sizeof pattern1[0]},
    {pattern2, sizeof pattern2 / sizeof pattern2[0]},
    {pattern3, sizeof pattern3 / sizeof pattern3[0]},
    {nullptr,  0},
};
static_assert(sizeof patterns / sizeof patterns[0] == ACTION_PATTERN4 - ACTION_PATTERN1 + 1,
              "one row per pattern action");

}  // namespace

Cube::Cube() {
    reset();
}

// Also turns reporting back on, whatever notify was before, and then reports 0 without testing it.
void Cube::reset() {
    for (int i = 0; i < FACELET_COUNT; ++i)
        facelets[i] = i / 9;
    moves = 0;
    notify = 1;
    status(0);
}

// Compares each face with its own first facelet rather than with the colour reset gave it, so a
// solved cube that has been rotated as a whole still counts as solved.
bool Cube::IsSolved() {
    for (int face = 0; face < 6; ++face)
        for (int k = 1; k < 9; ++k)
            if (facelets[9 * face + k] != facelets[9 * face])
                return false;
    return true;
}

// Can be -1 while a scramble is under way; see scramble.
int32_t Cube::GetMoves() {
    return moves;
}

// The caller provides room for FACELET_COUNT ints.
void Cube::GetState(int* state) {
    for (int i = 0; i < FACELET_COUNT; ++i)
        state[i] = facelets[i];
}

// Does nothing here. The moves call it with their code before any facelet changes and with 0 once
// the move is complete.
void Cube::status(int) {}

// Expects a code from FIRST_TABLE_MOVE to LAST_TABLE_MOVE and does not check it; make_move tests
// the range before calling.
void Cube::turn(int code) {
    const MoveCycles& m = move_cycles[code - FIRST_TABLE_MOVE];
    if (notify == 1)
        status(code);
    // Reads notify again after status(code) has returned, so the closing report follows the value
    // it has at that point.
    const bool report_end = notify == 1;
    for (int c = 0; c < m.cycle_count; ++c) {
        const Facelet* at = m.cycles[c].at;
        // The first facelet is overwritten by the next line, so its colour is kept for the last
        // one of the cycle.
        const int32_t first = facelets[at[0]];
        facelets[at[0]] = facelets[at[1]];
        facelets[at[1]] = facelets[at[2]];
        facelets[at[2]] = facelets[at[3]];
        facelets[at[3]] = first;
    }
    if (m.counted)
        ++moves;
    if (report_end)
        status(0);
}

// Reports the three rotations as one move: a single start with the composite's code and a single 0
// at the end. The parts are whole-cube rotations, so moves stays as it was.
void Cube::turn_composite(int code) {
    const Composite& c = composites[code - ACTION_CLOCKWISE];
    if (notify == 1)
        status(code);
    const uint8_t saved = notify;
    // Silences turn for the parts; otherwise each would report its own code and its own 0.
    notify = 0;
    for (int part : c.parts)
        turn(part);
    notify = saved;
    if (saved == 1)
        status(0);
}

// Picks the table by the code's range. A code outside both ranges changes nothing and reports
// nothing.
void Cube::make_move(int code) {
    if (code >= FIRST_TABLE_MOVE && code <= LAST_TABLE_MOVE)
        turn(code);
    else if (code >= ACTION_CLOCKWISE && code <= ACTION_COUNTERCLOCKWISE)
        turn_composite(code);
}

// The named moves pass constants that lie in the right range, so they call turn or turn_composite
// directly, without make_move's test.
void Cube::rotate_top_left() { turn(ACTION_TOP_LEFT); }
void Cube::rotate_center_left() { turn(ACTION_CENTER_LEFT); }
void Cube::rotate_bottom_left() { turn(ACTION_BOTTOM_LEFT); }
void Cube::rotate_top_right() { turn(ACTION_TOP_RIGHT); }
void Cube::rotate_center_right() { turn(ACTION_CENTER_RIGHT); }
void Cube::rotate_bottom_right() { turn(ACTION_BOTTOM_RIGHT); }
void Cube::rotate_left_up() { turn(ACTION_LEFT_UP); }
void Cube::rotate_center_up() { turn(ACTION_CENTER_UP); }
void Cube::rotate_right_up() { turn(ACTION_RIGHT_UP); }
void Cube::rotate_left_down() { turn(ACTION_LEFT_DOWN); }
void Cube::rotate_center_down() { turn(ACTION_CENTER_DOWN); }
void Cube::rotate_right_down() { turn(ACTION_RIGHT_DOWN); }
void Cube::rotate_front_clockwise() { turn(ACTION_FRONT_CLOCKWISE); }
void Cube::rotate_front_counterclockwise() { turn(ACTION_FRONT_COUNTERCLOCKWISE); }
void Cube::rotate_up() { turn(ACTION_UP); }
void Cube::rotate_down() { turn(ACTION_DOWN); }
void Cube::rotate_left() { turn(ACTION_LEFT); }
void Cube::rotate_right() { turn(ACTION_RIGHT); }
void Cube::rotate_clockwise() { turn_composite(ACTION_CLOCKWISE); }
void Cube::rotate_counterclockwise() { turn_composite(ACTION_COUNTERCLOCKWISE); }

void Cube::scramble() {
    // Nothing here seeds std::rand, and without a call to std::srand it gives the same sequence in
    // every run.
    scramble(std::rand);
}

// Starts from the cube as it stands, without a reset, and makes its moves through make_move, so
// each is reported while notify is 1. The loop ends only after SCRAMBLE_TURNS layer turns, so draw
// has to keep yielding numbers that pick them.
void Cube::scramble(int (*draw)()) {
    // This scramble's own last candidate: each cube (and each scramble)
    // refuses only the opposite of its own last move.
    int32_t last_move = -1;
    int turns = 0;
    while (turns < SCRAMBLE_TURNS) {
        int r = draw() % CANDIDATE_COUNT;
        // The remainder keeps the sign of the number drawn: -1 % 18 is -1, which becomes row 17.
        if (r < 0)
            r += CANDIDATE_COUNT;  // a source may hand out negative numbers
        // Set before every draw, so that a counted move brings it to 0. The loop can only end on a
        // counted move, and a finished scramble therefore leaves moves at 0.
        moves = -1;
        const Candidate& c = scramble_candidates[r];
        // A refused draw leaves last_move alone and uses up no turn. After row 0, row 3 is drawn
        // again, while a second row 0 is accepted.
        if (last_move == c.refused_after)
            continue;
        make_move(c.code);
        // Keeps the row number, which is what refused_after is compared with; the initial -1
        // matches no row.
        last_move = r;
        if (c.counted)
            ++turns;
    }
}

// Takes a number from 1 to 4 without checking it. The moves go through make_move because pattern 2
// contains a composite rotation, which turn cannot look up. They start from the cube's present
// state and add to moves.
void Cube::play_pattern(int number) {
    const Pattern& p = patterns[number - 1];
    for (int i = 0; i < p.count; ++i)
        make_move(p.codes[i]);
}

void Cube::DoPattern1() { play_pattern(1); }
void Cube::DoPattern2() { play_pattern(2); }
void Cube::DoPattern3() { play_pattern(3); }
// Runs the empty slot, so the cube stays as it is and no status is reported.
void Cube::DoPattern4() { play_pattern(4); }
