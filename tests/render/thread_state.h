// Test helper: waits for a thread of this process to sleep in the kernel,
// as it does once it waits on a semaphore, a condition or a lock, by its
// state in /proc/self/task/<tid>/stat.  What a test used to give a fixed
// time to happen, it waits for here, with a budget a busy machine cannot
// use up.
//
// A thread made by spawn_thread sleeps once before it runs, waiting to be
// resumed; by the time resume_thread has returned it has been woken from
// that wait (and from the lock around it), so a sleep seen afterwards is a
// later one.
#ifndef QUINDLE_TESTS_RENDER_THREAD_STATE_H
#define QUINDLE_TESTS_RENDER_THREAD_STATE_H

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace thread_state {

// How long a wait may take before the test gives up on the event.
constexpr auto BUDGET = std::chrono::seconds(60);

// The calling thread's kernel task id.
inline pid_t current_tid() {
    return pid_t(syscall(SYS_gettid));
}

// The state letter of task `tid` of this process ('R', 'S', 'D', ...);
// 0 when there is no such task.
inline char state_of(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    // pid (comm) state ...: the state follows the last ')'.
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(line, ')');
    return close && close + 2 < line + n ? close[2] : 0;
}

// The task id of this process's thread named `name`; 0 when there is none.
inline pid_t task_named(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    pid_t found = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        char comm[64] = {};
        const bool read = std::fgets(comm, sizeof comm, f) != nullptr;
        std::fclose(f);
        if (!read) continue;
        comm[std::strcspn(comm, "\n")] = 0;
        if (name == comm) {
            found = pid_t(std::stoi(e->d_name));
            break;
        }
    }
    closedir(dir);
    return found;
}

// Polls until `done()` holds; false when BUDGET ran out first.
template <typename Done>
bool wait_for(Done done) {
    const auto end = std::chrono::steady_clock::now() + BUDGET;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Waits until task `tid` sleeps; false when it never did within BUDGET.
inline bool wait_until_sleeping(pid_t tid) {
    return wait_for([&] { return state_of(tid) == 'S'; });
}

// Waits until this process's thread named `name` exists and sleeps.
inline bool wait_until_named_sleeps(const std::string& name) {
    return wait_for([&] {
        const pid_t tid = task_named(name);
        return tid != 0 && state_of(tid) == 'S';
    });
}

}  // namespace thread_state

#endif
