// Helpers shared by the cube model tests: a cube whose state the test can
// set and read directly, a cube that records its notifications, and where
// each facelet sits.
#ifndef QUINDLE_TESTS_MODEL_TEST_CUBE_H
#define QUINDLE_TESTS_MODEL_TEST_CUBE_H

#include "model/cube.h"

#include <array>
#include <ostream>
#include <vector>

// A cube with its state open to the test.
class OpenCube : public Cube {
public:
    using Cube::facelets;
    using Cube::moves;
    using Cube::notify;

    // Gives every facelet its own index as colour, so that a permutation
    // can be read back from the state.
    void label() {
        for (int i = 0; i < 54; ++i)
            facelets[i] = i;
    }
    // The facelets as an array, for comparisons.
    std::array<int32_t, 54> state() const {
        std::array<int32_t, 54> s{};
        for (int i = 0; i < 54; ++i)
            s[i] = facelets[i];
        return s;
    }
};

// The small cube (x, y, z, each -1..1; x toward RIGHT, y toward TOP, z
// toward FRONT) that carries position (row, col) of `face`, the face read
// from outside the cube as in the net of cube.h.
inline std::array<int, 3> facelet_cell(int face, int row, int col) {
    switch (face) {
    case FRONT: return {col - 1, 1 - row, 1};
    case RIGHT: return {1, 1 - row, 1 - col};
    case BACK: return {1 - col, 1 - row, -1};
    case LEFT: return {-1, 1 - row, col - 1};
    case TOP: return {col - 1, 1, row - 1};
    default: return {col - 1, -1, 1 - row};  // BOTTOM
    }
}

// One call of status as an observer saw it: the code and the counter and
// flag at that moment.
struct Report {
    int code;
    int32_t moves;
    int notify;
    bool operator==(const Report& o) const { return code == o.code && moves == o.moves && notify == o.notify; }
};

// A cube that records every status call, with the facelets it saw.
class RecordingCube : public OpenCube {
public:
    std::vector<Report> reports;
    std::vector<std::array<int32_t, 54>> seen;
    void status(int code) override {
        reports.push_back({code, moves, notify});
        seen.push_back(state());
    }
    // Only the codes of the recorded calls.
    std::vector<int> codes() const {
        std::vector<int> c;
        for (const Report& r : reports)
            c.push_back(r.code);
        return c;
    }
};

#endif
