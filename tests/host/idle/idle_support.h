// Test support for the idle watcher: the shows it runs (its child
// processes), found in /proc.
#ifndef QUINDLE_TESTS_HOST_IDLE_IDLE_SUPPORT_H
#define QUINDLE_TESTS_HOST_IDLE_IDLE_SUPPORT_H

#include <string>
#include <sys/types.h>
#include <vector>

// The pids of the running child processes of `parent`.
std::vector<pid_t> children_of(pid_t parent);
// The one show `watcher` runs, or -1 when it runs none (or more than one).
pid_t show_of(pid_t watcher);
// Whether process `pid` still exists (and is not a zombie).
bool process_alive(pid_t pid);
// The voluntary plus involuntary context switches of every thread of
// `pid` so far, -1 when it cannot be read.
long context_switches(pid_t pid);
// The proportional set size of `pid` in KiB (smaps_rollup), -1 when it
// cannot be read.
long pss_kib(pid_t pid);

#endif
