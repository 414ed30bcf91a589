// Test support for the host's tests: runs the quindle program as a child
// process with chosen arguments and environment, and watches it end.
#ifndef QUINDLE_TESTS_HOST_CHILD_H
#define QUINDLE_TESTS_HOST_CHILD_H

#include <chrono>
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

// The built quindle program and its module.
std::string quindle_program();
std::string quindle_module_file();

#endif
