// Helpers shared by the solver tests: reachable states made by random moves
// or by seeded scrambles, and names for facelets and movement codes.
#ifndef QUINDLE_TESTS_SOLVER_SOLVER_CASES_H
#define QUINDLE_TESTS_SOLVER_SOLVER_CASES_H

#include "model/facelets.h"
#include "test_cube.h"

#include <random>

using namespace facelet_names;

// Short names of the movement codes.
enum : int {
    TL = ACTION_TOP_LEFT, CL, BL, TR, CR, BR, LU, CU, RU, LD, CD, RD, FC, FA,
    UP, DN, LT, RT, CW, CCW,
};
static_assert(static_cast<int>(CCW) == static_cast<int>(ACTION_COUNTERCLOCKWISE), "codes in order");

// Puts `cube` into a random reachable state: 0..max_length random moves
// drawn from all twenty, made silently.
inline void random_moves(OpenCube& cube, std::mt19937& rng, int max_length = 60) {
    const uint8_t saved = cube.notify;
    cube.notify = 0;
    const int length = std::uniform_int_distribution<int>(0, max_length)(rng);
    std::uniform_int_distribution<int> code(ACTION_TOP_LEFT, ACTION_COUNTERCLOCKWISE);
    for (int i = 0; i < length; ++i)
        cube.make_move(code(rng));
    cube.notify = saved;
}

// The random source handed to Cube::scramble(int (*)()).
inline std::mt19937& scramble_source() {
    static std::mt19937 rng;
    return rng;
}
inline int scramble_draw() {
    return static_cast<int>(scramble_source()() >> 1);
}

// Puts `cube` into the state the scramble makes from a reset cube with the
// given seed, silently.
inline void seeded_scramble(OpenCube& cube, unsigned seed) {
    scramble_source().seed(seed);
    cube.reset();
    cube.notify = 0;
    cube.scramble(scramble_draw);
    cube.notify = 1;
}

#endif
