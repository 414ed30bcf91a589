// Names of the 54 facelet positions: a face letter (F, R, B, L, U, D for
// FRONT, RIGHT, BACK, LEFT, TOP, BOTTOM) and the position 0..8 on that
// face, laid out as in the net drawn in cube.h; the value is the index in
// the cube's facelets.
#ifndef QUINDLE_MODEL_FACELETS_H
#define QUINDLE_MODEL_FACELETS_H

#include <cstdint>

namespace facelet_names {

enum Facelet : int8_t {
    F0, F1, F2, F3, F4, F5, F6, F7, F8,
    R0, R1, R2, R3, R4, R5, R6, R7, R8,
    B0, B1, B2, B3, B4, B5, B6, B7, B8,
    L0, L1, L2, L3, L4, L5, L6, L7, L8,
    U0, U1, U2, U3, U4, U5, U6, U7, U8,
    D0, D1, D2, D3, D4, D5, D6, D7, D8,
};
static_assert(D8 == 53, "54 facelets, face after face");

}  // namespace facelet_names

#endif
