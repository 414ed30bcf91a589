// Two cubes scrambled and solved at the same time on two threads, as the
// shows of two monitors do: neither sees the other's state (the
// ThreadSanitizer build of this test reports any shared write).
#include "model/cube.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

// Each thread's own draws for its scramble.
thread_local std::mt19937 thread_generator;

// The next non-negative draw of the calling thread's generator.
int thread_draw() { return static_cast<int>(thread_generator() >> 1); }

// Scrambles and solves a cube of its own `rounds` times from `seed`; true
// when every solve ended solved.
bool scramble_and_solve(unsigned seed, int rounds) {
    thread_generator.seed(seed);
    bool all_solved = true;
    for (int i = 0; i < rounds; ++i) {
        Cube cube;
        cube.scramble(thread_draw);
        cube.solve();
        all_solved = all_solved && cube.IsSolved();
    }
    return all_solved;
}

TEST(TwoCubes, ScrambleAndSolveOnTwoThreadsAtOnce) {
    bool first = false, second = false;
    std::thread a([&] { first = scramble_and_solve(1, 200); });
    std::thread b([&] { second = scramble_and_solve(2, 200); });
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

}  // namespace
