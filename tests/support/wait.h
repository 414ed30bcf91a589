// Test helper: waits for an event by polling for it, with a budget a busy
// machine cannot use up; free of any window system, so the thread-sanitised
// tests use it too.
#ifndef QUINDLE_TESTS_SUPPORT_WAIT_H
#define QUINDLE_TESTS_SUPPORT_WAIT_H

#include <chrono>
#include <thread>

// Polls `done` every `step` until it holds; false when `budget` passed
// first (`done` is asked once more after the budget ran out).
template <typename Done, typename Rep, typename Period>
bool wait_until(Done&& done, std::chrono::duration<Rep, Period> budget,
                std::chrono::steady_clock::duration step = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(step);
    }
}

// The same with a budget of `budget_ms` milliseconds.
template <typename Done>
bool wait_until(Done&& done, int budget_ms,
                std::chrono::steady_clock::duration step = std::chrono::milliseconds(5)) {
    return wait_until(done, std::chrono::milliseconds(budget_ms), step);
}

#endif
