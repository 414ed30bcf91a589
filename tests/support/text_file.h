// Test helper: a file's whole content as text.
#ifndef QUINDLE_TESTS_SUPPORT_TEXT_FILE_H
#define QUINDLE_TESTS_SUPPORT_TEXT_FILE_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The whole content of the file at `path`, byte for byte; "" when it
// cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

#endif
