// Test helper: runs a program as a child process with chosen arguments and
// environment, and watches it end.
#ifndef QUINDLE_TESTS_SUPPORT_PROCESS_H
#define QUINDLE_TESTS_SUPPORT_PROCESS_H

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class Child {
public:
    // Starts `program` with `args`; `env` entries override the environment
    // (an empty value removes the variable).  Standard output and error go
    // to files read by out() and err().
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env = {});
    // Kills the child (SIGKILL) if it still runs, and reaps it.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to `timeout` for the child to end; true when it did.
    bool wait(std::chrono::milliseconds timeout);
    // After wait(): whether it exited normally, and with which status, or
    // which signal ended it.
    bool exited() const { return exited_; }
    int status() const { return status_; }
    int term_signal() const { return signal_; }
    bool running() const { return pid_ > 0 && !ended_; }
    // Sends a signal and returns how long the child took to end (or
    // `timeout` + 1 ms when it did not end in time).
    std::chrono::milliseconds signal_and_wait(int sig, std::chrono::milliseconds timeout);
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    bool ended_ = false, exited_ = false;
    int status_ = -1, signal_ = 0;
    std::string out_path_, err_path_;
};

// How a program run to its end ended: whether it ended within its time,
// its exit status (-1 when it did not exit within its time or was killed)
// and what it printed.
struct Ran {
    bool ended = false;
    int status = -1;
    std::string out, err;
};

// Runs `program` with `args` (and `env` as for Child) to its end, waiting
// up to `budget` for it.
Ran run_to_end(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {},
               std::chrono::milliseconds budget = std::chrono::seconds(120));

// Runs `command` through the shell; the first line it prints on standard
// output, without the line's end and trailing spaces ("" when none).
std::string first_line_of(const std::string& command);

// What a forked child did: its wait status and its standard error.
struct ChildRun {
    int status = 0;
    std::string err;
};

// Runs `body` in a forked child whose exit status is body's result; a child
// still running after `alarm_seconds` (a blocked open, say) is ended by
// SIGALRM.
ChildRun run_in_child(const std::function<int()>& body, unsigned alarm_seconds = 20);

#endif
