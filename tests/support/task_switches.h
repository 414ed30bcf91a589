// Test helper: how often each thread of a process has been switched out by
// the kernel (voluntary and involuntary context switches, from
// /proc/PID/task/*/status).  A thread that sleeps and is never woken adds
// none; one that wakes even once adds at least one.
#ifndef QUINDLE_TESTS_SUPPORT_TASK_SWITCHES_H
#define QUINDLE_TESTS_SUPPORT_TASK_SWITCHES_H

#include <dirent.h>
#include <sys/types.h>

#include "wait.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace task_switches {

// Each thread's switches so far, by "name (task id)".
using Counts = std::map<std::string, long long>;

// The counts of every thread of process `pid` (empty once it has gone).
inline Counts of(pid_t pid) {
    Counts counts;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
    DIR* d = opendir(dir.c_str());
    if (!d) return counts;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream status(dir + e->d_name + "/status");
        std::string line, name;
        long long n = 0;
        while (std::getline(status, line)) {
            if (line.compare(0, 5, "Name:") == 0) {
                name = line.substr(line.find_first_not_of(" \t", 5));
            } else if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0) {
                n += std::atoll(line.c_str() + 24);
            } else if (line.compare(0, 27, "nonvoluntary_ctxt_switches:") == 0) {
                n += std::atoll(line.c_str() + 27);
            }
        }
        counts[name + " (" + e->d_name + ")"] = n;
    }
    closedir(d);
    return counts;
}

// How many switches the threads made between two readings (a thread that
// is new in `after` counts all of its own).
inline long long total_between(const Counts& before, const Counts& after) {
    long long total = 0;
    for (const auto& [thread, n] : after) {
        const auto was = before.find(thread);
        total += n - (was == before.end() ? 0 : was->second);
    }
    return total;
}

// The threads that woke between two readings, with how often:
// "name (id) n, ..."; "none" when none did.
inline std::string woken_between(const Counts& before, const Counts& after) {
    std::string out;
    for (const auto& [thread, n] : after) {
        const auto was = before.find(thread);
        const long long woke = n - (was == before.end() ? 0 : was->second);
        if (woke > 0) out += (out.empty() ? "" : ", ") + thread + " " + std::to_string(woke);
    }
    return out.empty() ? "none" : out;
}

// Waits until no thread of `pid` has woken for `quiet` (as a show nobody
// sees settles); false when it never settles within `budget`.
inline bool wait_until_quiet(pid_t pid, std::chrono::milliseconds quiet, std::chrono::seconds budget) {
    // Each look compares with the one a poll interval (`quiet`) before it;
    // the first has nothing to compare with.
    Counts last;
    bool first = true;
    return wait_until(
        [&] {
            const Counts now = of(pid);
            const bool still = !first && total_between(last, now) == 0;
            last = now;
            first = false;
            return still;
        },
        budget, quiet);
}

}  // namespace task_switches

#endif
