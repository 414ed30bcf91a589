/*
 * Matches whole names in an extension list, and known software renderers anywhere in a renderer
 * string.
 */
#include "platform/gl/gl_strings.h"

#include <cstring>

bool has_extension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        // A hit inside a longer name is passed over: "GL_EXT_a" in "GL_EXT_abc" is followed by
        // 'b'.
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

bool is_software_renderer(const char* renderer) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
    for (const char* s : kSoftware)
        if (renderer && std::strstr(renderer, s)) return true;
    return false;
}
