/*
 * Finds the module and the settings panel on disk and brings them in with dlopen. A search turns
 * the running program's own path into a short list of candidates and takes the first that passes
 * is_readable_regular_file; both loaders make that check again before dlopen sees the file.
 * Failures come back as false or null with the text in *error, and nothing is printed here. The
 * module is closed with its LoadedModule, while the panel stays loaded until the process ends.
 */
#include "host/module_loader.h"

#include "host/elf_exports.h"

#include "platform/posix/file_descriptor.h"
#include "platform/kits/translation.h"

#include "platform/kits/text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUINDLE_MODULE_RELDIR
// Relative to the program's folder and used for the search; the help text prints
// QUINDLE_MODULE_DIR instead, so the two have to name the same folder.
#define QUINDLE_MODULE_RELDIR "../lib/quindle"
#endif
#ifndef QUINDLE_MODULE_DIR
#error "QUINDLE_MODULE_DIR, the installed module folder, comes from host/CMakeLists.txt"
#endif

// The extern declarations in the header give these constants external linkage; without them a
// const pointer would be private to this source file.
const char* const kModuleFile = "quindle.so";
const char* const kPanelFile = "quindle-panel.so";
// Serves twice: load_config_panel looks it up, and LoadedModule::load refuses a file that defines
// it.
const char* const kConfigPanelSymbol = "quindle_config_panel";

namespace {
constexpr const char* kFactorySymbol = "instantiate_screen_saver";
constexpr const char* kVersionSymbol = "saverVersionID";

// What a file of mode `mode` is, for "not a regular file" messages.
const char* file_kind(mode_t mode) {
    // stat and fstat follow symbolic links, so a link is described by what it points to.
    if (S_ISDIR(mode)) return _("a folder");
    if (S_ISFIFO(mode)) return _("a FIFO");
    if (S_ISSOCK(mode)) return _("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return _("a device");
    return _("not a regular file");
}

// The path dlopen is given for `path`: a name without a slash would make it
// search the library path.
std::string as_dlopen_path(const std::string& path) {
    // "quindle.so" becomes "./quindle.so", while "lib/quindle.so" stays as it is. An empty path
    // becomes "./", which the loaders then refuse as a folder.
    return path.find('/') == std::string::npos ? "./" + path : path;
}
}  // namespace

bool is_readable_regular_file(const std::string& path, std::string* why) {
    struct stat st;
    auto refuse = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (::stat(path.c_str(), &st) != 0) return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse(file_kind(st.st_mode));
    // O_NONBLOCK lets the open of a FIFO return at once even with no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return refuse(std::strerror(errno));
    if (::fstat(fd.get(), &st) != 0) return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse(file_kind(st.st_mode));
    return true;
}

bool find_beside_program(const std::string& program, const char* name, const char* what, std::string* path,
                         std::string* error) {
    // Empty when the program's path is unknown; the message then ends after the file name, with no
    // place listed.
    const std::vector<std::string> candidates = module_candidates(program, name);
    for (const std::string& c : candidates)
        if (is_readable_regular_file(c)) {
            *path = c;
            return true;
        }
    *error = with_values(_("cannot find {1} {2}"), {what, name});
    for (size_t i = 0; i < candidates.size(); ++i) *error += (i ? _(" or ") : _(" at ")) + printable(candidates[i]);
    return false;
}

bool choose_module(const std::string& module_option, const std::string& program, std::string* path,
                   std::string* error) {
    // A given --module is final: when it is refused, the candidates beside the program are not
    // tried.
    if (module_option.empty()) return find_beside_program(program, kModuleFile, _("the module"), path, error);
    std::string why;
    if (!is_readable_regular_file(module_option, &why)) {
        *error = with_values(_("bad value \"{1}\" for --module ({2}): expected a readable module file"),
                             {printable(module_option), why});
        return false;
    }
    *path = module_option;
    return true;
}

std::string program_path() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the length it returns.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, size_t(n));
}

std::vector<std::string> module_candidates(const std::string& program, const char* name) {
    // With the default folder, "/usr/bin/quindle" and "quindle.so" give "/usr/bin/quindle.so",
    // then "/usr/bin/../lib/quindle/quindle.so". An empty or relative program path gives no
    // candidates, which keeps the search out of the working directory.
    const std::string::size_type slash = program.rfind('/');
    if (program.empty() || program[0] != '/' || slash == std::string::npos) return {};
    const std::string dir = program.substr(0, slash + 1);
    return {dir + name, dir + QUINDLE_MODULE_RELDIR + "/" + name};
}

config_panel_func load_config_panel(const std::string& path, std::string* error) {
    const std::string file = as_dlopen_path(path);
    std::string why;
    if (!is_readable_regular_file(file, &why)) {
        *error = with_values(_("cannot load the settings panel {1}: {2}"), {printable(file), why});
        return nullptr;
    }
    // Drops any older error, so that the dlerror below speaks of this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of the panel's work.
    // RTLD_NODELETE keeps the code mapped, so the handle need not be kept.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* dl_why = dlerror();
        *error = with_values(_("cannot load the settings panel {1}: {2}"),
                             {printable(file), printable(dl_why ? dl_why : _("unknown error"))});
        return nullptr;
    }
    auto entry = reinterpret_cast<config_panel_func>(dlsym(handle, kConfigPanelSymbol));
    if (!entry)
        *error = with_values(_("the settings panel {1} does not export {2}"), {printable(file), kConfigPanelSymbol});
    return entry;
}

std::string module_location_text() {
    return with_values(_("The module quindle.so is loaded from beside the program, else from\n"
                         "{1}/ (where it is installed).\n"),
                       {QUINDLE_MODULE_DIR});
}

LoadedModule::~LoadedModule() {
    // Objects made by the factory run code from this image, so they must be gone first; main
    // declares its module before the saver for that reason.
    if (handle_) dlclose(handle_);
}

bool LoadedModule::load(const std::string& path, std::string* error) {
    // Set before any check, so path() names the file after a failed load too.
    path_ = as_dlopen_path(path);
    // dlopen would wait for ever on a FIFO.
    std::string why;
    if (!is_readable_regular_file(path_, &why)) {
        *error = with_values(_("cannot load the module {1}: {2}"), {printable(path_), why});
        return false;
    }
    // The settings panel loads its toolkit as it is loaded: it is told
    // from a module by its entry point before anything of it is loaded.
    if (elf_defines_symbol(path_, kConfigPanelSymbol)) {
        *error = with_values(_("cannot load the module {1}: {2}"),
                             {printable(path_), with_values(_("it is the settings panel (it exports {1}), not a "
                                                              "screen saver module"),
                                                            {kConfigPanelSymbol})});
        return false;
    }
    dlerror();
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears the error as it returns it, so it is called once and its result kept.
        const char* dl_why = dlerror();
        *error = with_values(_("cannot load the module {1}: {2}"),
                             {printable(path_), printable(dl_why ? dl_why : _("unknown error"), 400)});
        return false;
    }
    // If either symbol is missing, handle_ stays set and the destructor closes it. version_ points
    // into the image and is good only while that is loaded.
    factory_ = reinterpret_cast<instantiate_screen_saver_func>(dlsym(handle_, kFactorySymbol));
    version_ = static_cast<const int32*>(dlsym(handle_, kVersionSymbol));
    for (auto [found, name] : {std::pair<bool, const char*>{factory_ != nullptr, kFactorySymbol},
                               std::pair<bool, const char*>{version_ != nullptr, kVersionSymbol}}) {
        if (!found) {
            *error = with_values(_("the module {1} does not export {2}"), {printable(path_), name});
            return false;
        }
    }
    return true;
}
