// Finding and loading the screen-saver module (quindle.so) with dlopen.
#ifndef QUINDLE_HOST_MODULE_LOADER_H
#define QUINDLE_HOST_MODULE_LOADER_H

#include "platform/defs.h"
#include "platform/screensaver.h"

#include <string>
#include <vector>

// Where the module may be, in the order tried, for a program at
// `program_path` (an absolute path): beside it (the build tree), then the
// installed module folder relative to it.  Never the working directory.
std::vector<std::string> module_candidates(const std::string& program_path);

// One line for the help text: where the module is looked for, with the
// installed module folder of this build.
std::string module_location_text();

// The absolute path of the running program (from /proc/self/exe), or "".
std::string program_path();

// A loaded module: dlopen'ed on construction, dlclose'd on destruction.
class LoadedModule {
public:
    LoadedModule() = default;
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Loads the module file at `path` and looks up both exported symbols.
    // False with *error set (one line naming the file) on failure.
    bool load(const std::string& path, std::string* error);
    // The module's factory and version word (valid after a successful load).
    instantiate_screen_saver_func factory() const { return factory_; }
    int32 version_id() const { return version_ ? *version_ : 0; }
    const std::string& path() const { return path_; }
    // An id for the loaded image: positive while loaded.
    image_id image() const { return handle_ ? 1 : -1; }

private:
    void* handle_ = nullptr;
    instantiate_screen_saver_func factory_ = nullptr;
    const int32* version_ = nullptr;
    std::string path_;
};

#endif
