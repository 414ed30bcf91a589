// Test support for the idle watcher: the shows it runs (its child
// processes), found in /proc.
#ifndef QUINDLE_TESTS_HOST_IDLE_IDLE_SUPPORT_H
#define QUINDLE_TESTS_HOST_IDLE_IDLE_SUPPORT_H

#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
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

// Starts the stand-in `program` with `args` and `env` and waits until it
// prints `word`; null (and a failure added) when it ends or never does.
std::unique_ptr<Child> start_standin(const std::string& program, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env, const std::string& word);
// Whether `name` has an owner on the session bus `env` names (asked with
// GLib's gdbus tool).
bool bus_name_owned(const std::map<std::string, std::string>& env, const std::string& name);
// Waits for the one show `watcher` runs; -1 when none came within a
// minute or the watcher ended.
pid_t wait_for_show(const Child& watcher);
// Watches `watcher` for `span`: false as soon as it runs a show or has
// ended.
bool no_show_for(const Child& watcher, std::chrono::milliseconds span);

// Budgets for events a busy machine may delay (a show's start, its end).
constexpr std::chrono::seconds kEventBudget{60};
// How much earlier than the delay a test may see a show come: the
// desktops count idleness in milliseconds and the clocks differ by less.
constexpr std::chrono::milliseconds kClockSlack{50};

// The fixture of the watcher's tests on a desktop of the test's own: the
// one watcher a case runs, ended with SIGTERM after it.  A desktop's
// fixture says what a client's environment is and, where its clients
// need more than that, how one is run.
class IdleWatcherTest : public ::testing::Test {
protected:
    // `delay_seconds`: the watcher's delay where a case names none.
    explicit IdleWatcherTest(int delay_seconds) : delay_seconds_(delay_seconds) {}
    void TearDown() override;

    // The environment of a client of the test's desktop.
    virtual std::map<std::string, std::string> env() const = 0;
    // Runs quindle with `args` as a client of the desktop, in `env`.
    virtual std::unique_ptr<Child> run_client(const std::vector<std::string>& args,
                                              const std::map<std::string, std::string>& env);

    // Starts quindle --idle with the delay `seconds` (the fixture's where
    // none is given), in `env` (env() where none is given).
    void start_watcher() { start_watcher(delay_seconds_); }
    void start_watcher(int seconds) { start_watcher(seconds, env()); }
    void start_watcher(int seconds, const std::map<std::string, std::string>& env);
    // Waits for the watcher's show; -1 when none came within the budget.
    pid_t wait_for_show() const { return ::wait_for_show(*watcher); }

    const int delay_seconds_;
    std::unique_ptr<Child> watcher;
};

#endif
