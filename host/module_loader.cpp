#include "host/module_loader.h"

#include "platform/text.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

#ifndef QUINDLE_MODULE_RELDIR
#define QUINDLE_MODULE_RELDIR "../lib/quindle"
#endif
#ifndef QUINDLE_MODULE_DIR
#error "QUINDLE_MODULE_DIR, the installed module folder, comes from host/CMakeLists.txt"
#endif

const char* const kModuleFile = "quindle.so";
const char* const kPanelFile = "quindle-panel.so";
const char* const kConfigPanelSymbol = "quindle_config_panel";

namespace {
constexpr const char* kFactorySymbol = "instantiate_screen_saver";
constexpr const char* kVersionSymbol = "saverVersionID";
}  // namespace

std::string program_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, size_t(n));
}

std::vector<std::string> module_candidates(const std::string& program, const char* name) {
    const std::string::size_type slash = program.rfind('/');
    if (program.empty() || program[0] != '/' || slash == std::string::npos) return {};
    const std::string dir = program.substr(0, slash + 1);
    return {dir + name, dir + QUINDLE_MODULE_RELDIR + "/" + name};
}

config_panel_func load_config_panel(const std::string& path, std::string* error) {
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        *error = "cannot load the settings panel " + printable(file) + ": " + printable(why ? why : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<config_panel_func>(dlsym(handle, kConfigPanelSymbol));
    if (!entry) *error = "the settings panel " + printable(file) + " does not export " + kConfigPanelSymbol;
    return entry;
}

std::string module_location_text() {
    return std::string("The module quindle.so is loaded from beside the program, else from\n") +
           QUINDLE_MODULE_DIR + "/ (where it is installed).\n";
}

LoadedModule::~LoadedModule() {
    if (handle_) dlclose(handle_);
}

bool LoadedModule::load(const std::string& path, std::string* error) {
    // A name without a slash would make dlopen search the library path.
    path_ = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        *error = "cannot load the module " + printable(path_) + ": " + printable(why ? why : "unknown error", 400);
        return false;
    }
    factory_ = reinterpret_cast<instantiate_screen_saver_func>(dlsym(handle_, kFactorySymbol));
    version_ = static_cast<const int32*>(dlsym(handle_, kVersionSymbol));
    for (auto [found, name] : {std::pair<bool, const char*>{factory_ != nullptr, kFactorySymbol},
                               std::pair<bool, const char*>{version_ != nullptr, kVersionSymbol}}) {
        if (!found) {
            *error = "the module " + printable(path_) + " does not export " + name;
            return false;
        }
    }
    return true;
}
