// What a GL driver's strings say: extension lists and renderer names, the
// same for GLX, EGL and GL itself.
#ifndef QUINDLE_PLATFORM_GL_GL_STRINGS_H
#define QUINDLE_PLATFORM_GL_GL_STRINGS_H

// True when the space-separated extension list holds `name` (a null list
// holds nothing).
bool has_extension(const char* list, const char* name);

// True when the GL renderer string names one of Mesa's software
// rasterisers.
bool is_software_renderer(const char* renderer);

#endif
