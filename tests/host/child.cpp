/*
 * Returns two build-time macros as strings; the build must define both.
 */
#include "child.h"

std::string quindle_program() { return QUINDLE_PROGRAM; }
std::string quindle_module_file() { return QUINDLE_MODULE_FILE; }
