// Solves per second on pre-made scrambled cubes, with a plain Cube whose
// status does nothing, and what a solve costs in layer turns and in
// reported whole-cube rotations (mean and largest, as counters).
#include "model/cube.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int STATES = 4096;  // a power of two, cycled through by the loop

std::mt19937& source() {
    static std::mt19937 rng;
    return rng;
}
// The random source handed to Cube::scramble.
int draw() {
    return static_cast<int>(source()() >> 1);
}

// STATES cubes, each scrambled from reset with its own seed.
const std::vector<Cube>& scrambled_cubes() {
    static const std::vector<Cube> cubes = [] {
        std::vector<Cube> v(STATES);
        for (int i = 0; i < STATES; ++i) {
            source().seed(i);
            v[i].scramble(draw);
        }
        return v;
    }();
    return cubes;
}

// A cube that counts the whole-cube rotations it reports.
class CountingCube : public Cube {
public:
    explicit CountingCube(const Cube& from) : Cube(from) {}
    int rotations = 0;
    void status(int code) override { rotations += code >= ACTION_UP; }
};

// Mean and largest layer turns and reported rotations over all the cubes.
void add_cost_counters(benchmark::State& state, const std::vector<Cube>& cubes) {
    double turns = 0, rotations = 0;
    int max_turns = 0, max_rotations = 0;
    for (const Cube& start : cubes) {
        CountingCube cube(start);
        const int before = cube.GetMoves();
        cube.solve();
        const int t = cube.GetMoves() - before;
        turns += t;
        rotations += cube.rotations;
        max_turns = std::max(max_turns, t);
        max_rotations = std::max(max_rotations, cube.rotations);
    }
    state.counters["turns_mean"] = turns / cubes.size();
    state.counters["turns_max"] = max_turns;
    state.counters["rotations_mean"] = rotations / cubes.size();
    state.counters["rotations_max"] = max_rotations;
}

void BM_Solve(benchmark::State& state) {
    const std::vector<Cube>& cubes = scrambled_cubes();
    unsigned i = 0;
    for (auto _ : state) {
        Cube cube = cubes[i++ % STATES];
        cube.solve();
        benchmark::DoNotOptimize(cube);
    }
    state.SetItemsProcessed(state.iterations());
    add_cost_counters(state, cubes);
}
BENCHMARK(BM_Solve);

}  // namespace
