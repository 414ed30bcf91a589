// Finding and loading the screen-saver module (quindle.so) with dlopen.
#ifndef QUINDLE_HOST_MODULE_LOADER_H
#define QUINDLE_HOST_MODULE_LOADER_H

#include "platform/kits/defs.h"
#include "platform/kits/screensaver.h"

#include <string>
#include <vector>

// The module file's name, and the settings panel's (loaded only for
// --config, so that the show never maps the panel's toolkit).
extern const char* const kModuleFile;
extern const char* const kPanelFile;

// Where the file `name` (the module or the panel) may be, in the order
// tried, for a program at `program_path` (an absolute path): beside it (the
// build tree), then the installed module folder relative to it.  Never the
// working directory.
std::vector<std::string> module_candidates(const std::string& program_path, const char* name = kModuleFile);

// One line for the help text: where the module is looked for, with the
// installed module folder of this build.
std::string module_location_text();

// The absolute path of the running program (from /proc/self/exe), or "".
std::string program_path();

// True when `path` names a regular file that this process can open for
// reading.  Never blocks: it looks with stat, then opens without waiting and
// looks again with fstat, so a FIFO or device (even one put in place between
// the two looks) is refused, not waited on.  On false, *why (when given)
// says what is there instead, for a message.
bool is_readable_regular_file(const std::string& path, std::string* why = nullptr);

// The first of the candidates beside the program at `program` for the file
// `name` (module_candidates) that is a readable regular file; false with
// *error naming `what` and every place tried when there is none.
bool find_beside_program(const std::string& program, const char* name, const char* what, std::string* path,
                         std::string* error);

// The module file to load: `module_option` (--module) when given, else the
// first candidate beside the program at `program`.  False with *error set
// to one line when there is none or the given one is not a readable regular
// file; either way the show cannot run (exit status 1).
bool choose_module(const std::string& module_option, const std::string& program, std::string* path,
                   std::string* error);

// A loaded module: dlopen'ed on construction, dlclose'd on destruction.
// The settings panel's entry point, exported by quindle-panel.so under
// kConfigPanelSymbol: run_config_panel (host/config_panel.h) with the
// settings path as a C string.
extern const char* const kConfigPanelSymbol;
typedef int (*config_panel_func)(BScreenSaver* saver, const char* settings_path);

// Loads the panel file at `path` (a regular file only) for the rest of the
// process (its toolkit cannot be unloaded) and returns its entry point;
// null with *error set (one line naming the file) on failure.
config_panel_func load_config_panel(const std::string& path, std::string* error);

class LoadedModule {
public:
    LoadedModule() = default;
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Loads the module file at `path` (a regular file only; the settings
    // panel's file is refused before anything of it, or of the toolkit it
    // needs, is loaded) and looks up both exported symbols.  False with *error set (one line naming the
    // file) on failure.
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
