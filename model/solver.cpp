// The layer-by-layer solver: piece searches, edge placement and the four
// stages.  Every decision is a lookup in one of the constant tables below
// (a slot or a colour read from the cube -> the turns to make), and every
// turn list is played by play(), one ordinary reported move at a time.
#include "model/cube.h"
#include "model/facelets.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace facelet_names;

constexpr int CENTRE = 4;  // position of a face's centre

// Short names of the movement codes, as the turn tables use them.
constexpr int8_t TL = ACTION_TOP_LEFT, CL = ACTION_CENTER_LEFT, BL = ACTION_BOTTOM_LEFT;
constexpr int8_t TR = ACTION_TOP_RIGHT, CR = ACTION_CENTER_RIGHT, BR = ACTION_BOTTOM_RIGHT;
constexpr int8_t LU = ACTION_LEFT_UP, CU = ACTION_CENTER_UP, RU = ACTION_RIGHT_UP;
constexpr int8_t LD = ACTION_LEFT_DOWN, CD = ACTION_CENTER_DOWN, RD = ACTION_RIGHT_DOWN;
constexpr int8_t FC = ACTION_FRONT_CLOCKWISE, FA = ACTION_FRONT_COUNTERCLOCKWISE;
constexpr int8_t UP = ACTION_UP, DN = ACTION_DOWN, LT = ACTION_LEFT, RT = ACTION_RIGHT;
constexpr int8_t CW = ACTION_CLOCKWISE, CCW = ACTION_COUNTERCLOCKWISE;
// Not a move: stands for the whole of swap_bottom_corners inside a turn list.
constexpr int8_t SWAP = 1;

// A turn list: movement codes in order, ended by 0 or by the end of the array.
constexpr std::size_t MAX_TURNS = 14;
struct Turns {
    int8_t code[MAX_TURNS];
};

// Key of a row that matches whatever was read.
constexpr int8_t ANY = -1;

// One case of a decision: what was found (a slot, a face, a bit mask) and
// what was read there (a colour, or ANY) -> the turns to make.
struct Row {
    int8_t slot;
    int8_t colour;
    Turns turns;
};

// Makes the turns of the list on the cube, each as its own reported move.
void play(Cube& cube, const Turns& turns);

constexpr Turns SWAP_BOTTOM_CORNERS = {{TR, FC, TL, LU, TL, LD, TR, FC, FC}};
constexpr Turns COLOR_ALIGN_FRONT = {{TR, FC, FC, TL, FC, TR, FC, TL, FC, FC}};
constexpr Turns SHUFFLE_EDGES = {{CU, TR, TR, CD, TR, TR}};
constexpr Turns RECOLOR_TOP_EDGES = {{CU, TR, CU, TR, CU, TR, TR, CD, TR, CD, TR, CD, TR, TR}};

void play(Cube& cube, const Turns& turns) {
    for (int8_t code : turns.code) {
        if (code == 0)
            return;
        if (code == SWAP)
            play(cube, SWAP_BOTTOM_CORNERS);
        else
            cube.make_move(code);
    }
}

// Makes the turns of the first of the n rows that matches (slot, colour);
// no turn when none matches.
void play_row(Cube& cube, const Row* rows, std::size_t n, int slot, int colour) {
    for (const Row* row = rows; row != rows + n; ++row) {
        if (row->slot == slot && (row->colour == ANY || row->colour == colour)) {
            play(cube, row->turns);
            return;
        }
    }
}
// The same for a whole table.
template <std::size_t N>
void play_row(Cube& cube, const Row (&rows)[N], int slot, int colour = ANY) {
    play_row(cube, rows, N, slot, colour);
}

// Corner slots 1..8: the TOP or BOTTOM facelet first, then the other two
// clockwise around the corner as seen from outside.
constexpr int CORNER_SLOTS = 8;
constexpr int8_t corner_slot[CORNER_SLOTS][3] = {
    {U6, F0, L2},  // 1 top-front-left
    {U8, R0, F2},  // 2 top-front-right
    {U2, B0, R2},  // 3 top-back-right
    {U0, L0, B2},  // 4 top-back-left
    {D0, L8, F6},  // 5 bottom-front-left
    {D2, F8, R6},  // 6 bottom-front-right
    {D8, R8, B6},  // 7 bottom-back-right
    {D6, B8, L6},  // 8 bottom-back-left
};
constexpr int NO_CORNER = CORNER_SLOTS + 1;

// Edge slots 1..12.
constexpr int EDGE_SLOTS = 12;
constexpr int8_t edge_slot[EDGE_SLOTS][2] = {
    {U7, F1},  // 1 top-front
    {U5, R1},  // 2 top-right
    {U1, B1},  // 3 top-back
    {U3, L1},  // 4 top-left
    {L5, F3},  // 5 front-left
    {F5, R3},  // 6 front-right
    {R5, B3},  // 7 back-right
    {B5, L3},  // 8 back-left
    {D1, F7},  // 9 bottom-front
    {D5, R7},  // 10 bottom-right
    {D7, B7},  // 11 bottom-back
    {D3, L7},  // 12 bottom-left
};
constexpr int NO_EDGE = EDGE_SLOTS + 1;

// place_edge: carry the edge of slot p to slot 8 (back-left).
constexpr Row carry_to_back_left[] = {
    {1,  ANY, {{FA, CL, FC}}},
    {2,  ANY, {{TL, FA, CL, FC, TR}}},
    {3,  ANY, {{TL, TL, FA, CL, FC, TR, TR}}},
    {4,  ANY, {{TR, FA, CL, FC, TL}}},
    {5,  ANY, {{CL}}},
    {6,  ANY, {{CL, CL}}},
    {7,  ANY, {{CR}}},
    {8,  ANY, {{}}},
    {9,  ANY, {{FC, CL, FA}}},
    {10, ANY, {{BL, FC, CL, FA, BR}}},
    {11, ANY, {{BL, BL, FC, CL, FA, BR, BR}}},
    {12, ANY, {{BR, FC, CL, FA, BL}}},
};
static_assert(sizeof carry_to_back_left / sizeof(Row) == EDGE_SLOTS, "one row per edge slot");

// place_edge: lift the edge from slot 8 into slot 1, by where its colour t is.
constexpr Turns LIFT_T_ON_L3 = {{FC, CR, CR, FA}};
constexpr Turns LIFT_T_ON_B5 = {{FA, CR, FC}};

// solve_top, orientation: the first face whose centre holds BLUE -> the
// turns that bring it to TOP.
constexpr Row blue_to_top[] = {
    {FRONT,  ANY, {{UP}}},
    {RIGHT,  ANY, {{CCW}}},
    {BACK,   ANY, {{DN}}},
    {LEFT,   ANY, {{CW}}},
    {BOTTOM, ANY, {{UP, UP}}},
    {TOP,    ANY, {{}}},
};
static_assert(sizeof blue_to_top / sizeof(Row) == 6, "one row per face");

// solve_top, corner step 1 (BLUE, RED, WHITE): slot found and colour on its
// TOP or BOTTOM facelet -> turns that bring it to slot 1 with BLUE on U6.
constexpr Row top_corner_1[] = {
    {1, BLUE,  {{}}},
    {1, RED,   {{FC, TL}}},
    {1, WHITE, {{LU, TR}}},
    {2, BLUE,  {{TL}}},
    {2, RED,   {{RU, TL, TL}}},
    {2, WHITE, {{FA}}},
    {3, BLUE,  {{TL, TL}}},
    {3, RED,   {{TR, LD}}},
    {3, WHITE, {{RD, TL}}},
    {4, BLUE,  {{TR}}},
    {4, RED,   {{LD}}},
    {4, WHITE, {{TR, LU, TR}}},
    {5, BLUE,  {{BL, LU, LU}}},
    {5, RED,   {{LU}}},
    {5, WHITE, {{FC}}},
    {6, BLUE,  {{FC, FC}}},
    {6, RED,   {{BL, LU}}},
    {6, WHITE, {{BL, FC}}},
    {7, BLUE,  {{BL, FC, FC}}},
    {7, RED,   {{BL, BL, LU}}},
    {7, WHITE, {{BL, BL, FC}}},
    {8, BLUE,  {{LU, LU}}},
    {8, RED,   {{BR, LU}}},
    {8, WHITE, {{BR, FC}}},
};
static_assert(sizeof top_corner_1 / sizeof(Row) == 8 * 3, "8 free slots, 3 twists");

// Corner step 2 (BLUE, YELLOW, RED); slot 4 holds the corner of step 1.
constexpr Row top_corner_2[] = {
    {1, BLUE,   {{}}},
    {1, YELLOW, {{FA, BR, FA, FA}}},
    {1, RED,    {{FC, FC, BL, FC}}},
    {2, BLUE,   {{RD, BL, FC}}},
    {2, YELLOW, {{RD, FC, FC}}},
    {2, RED,    {{FA}}},
    {3, BLUE,   {{RD, RD, FC, FC}}},
    {3, YELLOW, {{RD, FA}}},
    {3, RED,    {{RD, RD, BL, FC}}},
    {5, BLUE,   {{BR, FC, FC}}},
    {5, YELLOW, {{BR, RU, FA}}},
    {5, RED,    {{FC}}},
    {6, BLUE,   {{FC, FC}}},
    {6, YELLOW, {{RU, FA}}},
    {6, RED,    {{BL, FC}}},
    {7, BLUE,   {{BL, FC, FC}}},
    {7, YELLOW, {{BL, RU, FA}}},
    {7, RED,    {{BL, BL, FC}}},
    {8, BLUE,   {{BR, BR, FC, FC}}},
    {8, YELLOW, {{BR, BR, RU, FA}}},
    {8, RED,    {{BR, FC}}},
};
static_assert(sizeof top_corner_2 / sizeof(Row) == 7 * 3, "7 free slots, 3 twists");

// Corner step 3 (BLUE, ORANGE, YELLOW); slots 3 and 4 hold placed corners.
constexpr Row top_corner_3[] = {
    {1, BLUE,   {{}}},
    {1, ORANGE, {{FA, BR, FA, FA}}},
    {1, YELLOW, {{FC, FC, BL, FC}}},
    {2, BLUE,   {{RD, BL, RU, FC}}},
    {2, ORANGE, {{FC, BL, FC}}},
    {2, YELLOW, {{FA}}},
    {5, BLUE,   {{BR, FC, FC}}},
    {5, ORANGE, {{RD, BR, RU, FA}}},
    {5, YELLOW, {{FC}}},
    {6, BLUE,   {{FC, FC}}},
    {6, ORANGE, {{BL, RD, BR, RU, FA}}},
    {6, YELLOW, {{BL, FC}}},
    {7, BLUE,   {{BL, FC, FC}}},
    {7, ORANGE, {{BL, BL, RD, BR, RU, FA}}},
    {7, YELLOW, {{BL, BL, FC}}},
    {8, BLUE,   {{BR, BR, FC, FC}}},
    {8, ORANGE, {{RD, BR, BR, RU, FA}}},
    {8, YELLOW, {{BR, FC}}},
};
static_assert(sizeof top_corner_3 / sizeof(Row) == 6 * 3, "6 free slots, 3 twists");

// Corner step 4 (BLUE, WHITE, ORANGE); slots 2, 3 and 4 hold placed corners.
constexpr Row top_corner_4[] = {
    {1, BLUE,   {{}}},
    {1, WHITE,  {{LD, BR, LU, BL, BL, FA, BR, FC}}},
    {1, ORANGE, {{FA, BL, FC, BR, BR, LD, BL, LU}}},
    {5, BLUE,   {{BR, LD, BL, BL, LU, BR, LD, BL, LU}}},
    {5, WHITE,  {{BR, LD, BL, LU}}},
    {5, ORANGE, {{BL, FA, BR, FC}}},
    {6, BLUE,   {{BR, FA, BL, FC, BL, FA, BR, FC}}},
    {6, WHITE,  {{LD, BL, LU}}},
    {6, ORANGE, {{BL, BL, FA, BR, FC}}},
    {7, BLUE,   {{LD, BR, LU, BR, LD, BL, LU}}},
    {7, WHITE,  {{LD, BL, BL, LU}}},
    {7, ORANGE, {{FA, BL, BL, FC}}},
    {8, BLUE,   {{FA, BR, BR, FC, BL, FA, BR, FC}}},
    {8, WHITE,  {{BR, BR, LD, BL, LU}}},
    {8, ORANGE, {{FA, BR, FC}}},
};
static_assert(sizeof top_corner_4 / sizeof(Row) == 5 * 3, "5 free slots, 3 twists");

// The corner steps of solve_top, in the order they run: the corner's
// colours for (U6, F0, L2) and the table that places it.
struct CornerStep {
    int8_t colour[3];
    const Row* rows;
    std::size_t count;
};
// A corner step for the corner (a, b, c) placed by the table `rows`.
template <std::size_t N>
constexpr CornerStep corner_step(int8_t a, int8_t b, int8_t c, const Row (&rows)[N]) {
    return {{a, b, c}, rows, N};
}
constexpr CornerStep top_corner_steps[] = {
    corner_step(BLUE, RED,    WHITE,  top_corner_1),
    corner_step(BLUE, YELLOW, RED,    top_corner_2),
    corner_step(BLUE, ORANGE, YELLOW, top_corner_3),
    corner_step(BLUE, WHITE,  ORANGE, top_corner_4),
};
static_assert(sizeof top_corner_steps / sizeof(CornerStep) == 4, "four top corners");

// The edges of solve_top, in the order they are placed (each with BLUE).
constexpr int8_t top_edge_colours[] = {RED, YELLOW, ORANGE};
static_assert(sizeof top_edge_colours == 3, "the BLUE-WHITE edge is left open");

// align_corners step 1: slot of GREEN, ORANGE, WHITE -> FRONT turns to slot 1.
constexpr Row green_orange_white_to_1[] = {
    {2, ANY, {{FA}}},
    {5, ANY, {{FC}}},
    {6, ANY, {{FC, FC}}},
};
// align_corners step 2: slot of GREEN, YELLOW, ORANGE -> turns to slot 5.
constexpr Row green_yellow_orange_to_5[] = {
    {6, ANY, {{SWAP}}},
    {2, ANY, {{CW, SWAP, CCW, SWAP}}},
};
// align_corners step 3: slot of GREEN, RED, YELLOW -> turns to slot 6.
constexpr Row green_red_yellow_to_6[] = {
    {2, ANY, {{CW, SWAP, CCW}}},
};

// solve_bottom step 1: which of F0, F2, F6, F8 show GREEN (bit mask) ->
// FRONT turns before color_align_front.  Three GREEN corners cannot occur.
constexpr int GREEN_F0 = 1, GREEN_F2 = 2, GREEN_F6 = 4, GREEN_F8 = 8;
constexpr int ALL_GREEN = GREEN_F0 | GREEN_F2 | GREEN_F6 | GREEN_F8;
constexpr Row twist_green_corners[] = {
    {0,                   ANY, {{}}},
    {GREEN_F0,            ANY, {{FC}}},
    {GREEN_F2,            ANY, {{}}},
    {GREEN_F6,            ANY, {{FC, FC}}},
    {GREEN_F8,            ANY, {{FA}}},
    {GREEN_F0 | GREEN_F2, ANY, {{FC, FC}}},
    {GREEN_F0 | GREEN_F6, ANY, {{}}},
    {GREEN_F0 | GREEN_F8, ANY, {{}}},
    {GREEN_F2 | GREEN_F6, ANY, {{FC}}},
    {GREEN_F2 | GREEN_F8, ANY, {{FC, FC}}},
    {GREEN_F6 | GREEN_F8, ANY, {{FC}}},
};
static_assert(sizeof twist_green_corners / sizeof(Row) == 1 + 4 + 6,
              "no, one or two GREEN corners on FRONT");
// On a reachable cube the twist loop ends after at most four passes; the
// bound only keeps a cube that no moves can produce from looping for ever.
constexpr int MAX_TWIST_PASSES = 8;

// solve_bottom steps 2 and 4.
constexpr Turns GREEN_LAYER_TO_TOP = {{DN, CW, CW}};
constexpr Turns BLUE_LAYER_TO_TOP = {{CW, CW}};
// solve_bottom step 5: the BLUE-WHITE edge in slot 1 with BLUE on F1.
constexpr Turns FLIP_TOP_FRONT_EDGE = {{FA, CL, FC, CL, FC, CL, FA}};
// solve_bottom step 5: middle-slice slot of BLUE-WHITE -> turns to slot 6.
constexpr Row middle_edge_to_6[] = {
    {5, ANY, {{CR}}},
    {7, ANY, {{CL}}},
    {8, ANY, {{CR, CR}}},
    {6, ANY, {{}}},
};
// align_last_edge, by whether F5 holds BLUE.
constexpr Turns LAST_EDGE_BLUE_ON_F5 = {{CL, FC, CR, FA, CL, FA, CR, FC}};
constexpr Turns LAST_EDGE_BLUE_ON_R3 = {{FA, CL, FC, CR, FC, CL, FA}};

// align_edges step 1: the colour of F4 -> turns that bring RED to FRONT.
constexpr Row red_centre_to_front[] = {
    {ANY, YELLOW, {{RT}}},
    {ANY, ORANGE, {{RT, RT}}},
    {ANY, WHITE,  {{LT}}},
    {ANY, RED,    {{}}},
};
// align_edges step 2: slot of BLUE-RED -> TOP turns to slot 1.
constexpr Row top_layer_in_line[] = {
    {2, ANY, {{TL}}},
    {3, ANY, {{TL, TL}}},
    {4, ANY, {{TR}}},
};
// align_edges step 3: slot of GREEN-RED -> BOTTOM turns to slot 9.
constexpr Row bottom_layer_in_line[] = {
    {10, ANY, {{BL}}},
    {11, ANY, {{BL, BL}}},
    {12, ANY, {{BR}}},
};

// align_edges, after rotate_counterclockwise: the edges of the vertical
// middle slice, their home slots and the turns that carry the home slot to
// slot 11 (bottom-back).
struct MiddleEdge {
    int8_t a, b;
    int8_t home;
    Turns home_to_back;
};
constexpr MiddleEdge middle_edges[] = {
    {RED,    YELLOW, 1,  {{DN, DN}}},
    {YELLOW, ORANGE, 3,  {{UP}}},
    {WHITE,  RED,    9,  {{DN}}},
    {ORANGE, WHITE,  11, {{}}},
};
static_assert(sizeof middle_edges / sizeof(MiddleEdge) == 4, "four middle-slice edges");
// Mirrors the slice so that shuffle_edges cycles the other way round.
constexpr Turns REVERSE_SHUFFLE = {{RT, RT, DN}};
constexpr Turns FLIP_OTHER_PAIR = {{UP, UP}};

}  // namespace

int Cube::find_corner(int a, int b, int c) {
    // Reads the slots where the turn-and-probe schedule would bring them to
    // (U6, F0, L2); nothing is turned, so nothing needs to be hidden.
    for (int s = 0; s < CORNER_SLOTS; ++s) {
        const int x = facelets[corner_slot[s][0]];
        const int y = facelets[corner_slot[s][1]];
        const int z = facelets[corner_slot[s][2]];
        if ((x == a && y == b && z == c) || (x == b && y == c && z == a) ||
            (x == c && y == a && z == b))
            return s + 1;
    }
    return NO_CORNER;
}

int Cube::find_edge(int a, int b) {
    for (int s = 0; s < EDGE_SLOTS; ++s) {
        const int x = facelets[edge_slot[s][0]];
        const int y = facelets[edge_slot[s][1]];
        if ((x == a && y == b) || (x == b && y == a))
            return s + 1;
    }
    return NO_EDGE;
}

void Cube::place_edge(int p, int t) {
    if (p == 1 && facelets[U7] == t)
        return;
    play_row(*this, carry_to_back_left, (p >= 1 && p <= EDGE_SLOTS) ? p : 8);
    play(*this, facelets[L3] == t ? LIFT_T_ON_L3 : LIFT_T_ON_B5);
}

void Cube::solve_top() {
    // The faces are tested in the order of the table's rows.
    for (const Row& row : blue_to_top)
        if (facelets[9 * row.slot + CENTRE] == BLUE) {
            play(*this, row.turns);
            break;
        }

    for (const CornerStep& step : top_corner_steps) {
        const int s = find_corner(step.colour[0], step.colour[1], step.colour[2]);
        // The twist: the colour on the slot's TOP or BOTTOM facelet.
        const int x = s <= CORNER_SLOTS ? facelets[corner_slot[s - 1][0]] : ANY;
        play_row(*this, step.rows, step.count, s, x);
        rotate_left();
    }

    for (int colour : top_edge_colours) {
        place_edge(find_edge(BLUE, colour), BLUE);
        rotate_left();
    }
    rotate_up();
}

void Cube::swap_bottom_corners() {
    play(*this, SWAP_BOTTOM_CORNERS);
}

void Cube::align_corners() {
    play_row(*this, green_orange_white_to_1, find_corner(GREEN, ORANGE, WHITE));
    play_row(*this, green_yellow_orange_to_5, find_corner(GREEN, YELLOW, ORANGE));
    play_row(*this, green_red_yellow_to_6, find_corner(GREEN, RED, YELLOW));
}

void Cube::color_align_front() {
    play(*this, COLOR_ALIGN_FRONT);
}

void Cube::align_last_edge() {
    play(*this, facelets[F5] == BLUE ? LAST_EDGE_BLUE_ON_F5 : LAST_EDGE_BLUE_ON_R3);
}

void Cube::solve_bottom() {
    for (int pass = 0; pass < MAX_TWIST_PASSES; ++pass) {
        const int green = (facelets[F0] == GREEN ? GREEN_F0 : 0) |
                          (facelets[F2] == GREEN ? GREEN_F2 : 0) |
                          (facelets[F6] == GREEN ? GREEN_F6 : 0) |
                          (facelets[F8] == GREEN ? GREEN_F8 : 0);
        if (green == ALL_GREEN)
            break;
        play_row(*this, twist_green_corners, green);
        color_align_front();
    }

    play(*this, GREEN_LAYER_TO_TOP);
    for (int side = 0; side < 4; ++side) {
        place_edge(find_edge(GREEN, facelets[F0]), GREEN);
        rotate_top_right();
    }
    play(*this, BLUE_LAYER_TO_TOP);

    const int p = find_edge(BLUE, WHITE);
    if (p == 1) {
        if (facelets[F1] == BLUE)
            play(*this, FLIP_TOP_FRONT_EDGE);
        return;
    }
    play_row(*this, middle_edge_to_6, p);
    align_last_edge();
}

void Cube::shuffle_edges() {
    play(*this, SHUFFLE_EDGES);
}

void Cube::recolor_top_edges() {
    play(*this, RECOLOR_TOP_EDGES);
}

void Cube::align_edges() {
    play_row(*this, red_centre_to_front, ANY, facelets[F4]);
    play_row(*this, top_layer_in_line, find_edge(BLUE, RED));
    play_row(*this, bottom_layer_in_line, find_edge(GREEN, RED));
    if (IsSolved())
        return;

    rotate_counterclockwise();
    int at_home = 0;
    for (const MiddleEdge& e : middle_edges)
        at_home += find_edge(e.a, e.b) == e.home;
    if (at_home == 0)
        shuffle_edges();
    if (at_home <= 1) {
        for (const MiddleEdge& e : middle_edges)
            if (find_edge(e.a, e.b) == e.home) {
                play(*this, e.home_to_back);
                break;
            }
        if (facelets[F7] == facelets[F4] || facelets[D1] == facelets[F4])
            play(*this, REVERSE_SHUFFLE);
        shuffle_edges();
    }

    const int right_way = (facelets[F1] == facelets[F4]) + (facelets[F7] == facelets[F4]) +
                          (facelets[B1] == facelets[B4]) + (facelets[B7] == facelets[B4]);
    if (right_way == 4)
        return;
    if (right_way == 0) {
        recolor_top_edges();
        play(*this, FLIP_OTHER_PAIR);
        recolor_top_edges();
        return;
    }
    // Two edges flipped: bring one to slot 1 and the other next to it.
    for (int turn = 0; turn < 2 && facelets[F1] == facelets[F4]; ++turn)
        rotate_down();
    if (facelets[F7] != facelets[F4])
        rotate_up();
    recolor_top_edges();
    if (IsSolved())
        return;
    rotate_down();
    recolor_top_edges();
}

void Cube::solve() {
    if (IsSolved())
        return;
    solve_top();
    align_corners();
    solve_bottom();
    align_edges();
}
