// Test support for the host's tests: the quindle program built here, run
// as a child process.
#ifndef QUINDLE_TESTS_HOST_CHILD_H
#define QUINDLE_TESTS_HOST_CHILD_H

#include "process.h"

#include <string>

// The built quindle program and its module.
std::string quindle_program();
std::string quindle_module_file();

#endif
