// libFuzzer's entry for the settings format (built with QUINDLE_FUZZ=ON and
// clang; see tests/settings/CMakeLists.txt): every input must keep the
// properties of settings_properties.h.
#include "settings_properties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure = settings_text_failure(std::string(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "settings property broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
