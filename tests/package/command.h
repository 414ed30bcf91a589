// Test support for the package tests: a command run to its end.
#ifndef QUINDLE_TESTS_PACKAGE_COMMAND_H
#define QUINDLE_TESTS_PACKAGE_COMMAND_H

#include "child.h"

#include <map>
#include <string>
#include <vector>

// Runs a command found on the PATH to its end, with `env` added to the
// environment (an empty value removes the variable).
inline Ran run(const std::vector<std::string>& command, const std::map<std::string, std::string>& env = {}) {
    return run_to_end("/usr/bin/env", command, env);
}

#endif
