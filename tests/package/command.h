// Test support for the package tests: a command run to its end.
#ifndef QUINDLE_TESTS_PACKAGE_COMMAND_H
#define QUINDLE_TESTS_PACKAGE_COMMAND_H

#include "child.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

// How a finished command ended: its exit status (-1 when it did not exit
// within its time or was killed) and what it printed.
struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs a command found on the PATH to its end, with `env` added to the
// environment (an empty value removes the variable).
inline Ran run(const std::vector<std::string>& command, const std::map<std::string, std::string>& env = {}) {
    Child c("/usr/bin/env", command, env);
    Ran r;
    if (c.wait(std::chrono::seconds(120)) && c.exited()) r.status = c.status();
    r.out = c.out();
    r.err = c.err();
    return r;
}

#endif
