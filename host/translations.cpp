#include "host/translations.h"

#include "platform/kits/translation.h"

#include <clocale>
#include <dirent.h>
#include <sys/stat.h>

#ifndef QUINDLE_LOCALE_RELDIR
#error "QUINDLE_LOCALE_RELDIR, the catalogues' folder relative to the program's, comes from host/CMakeLists.txt"
#endif

namespace {

// Whether `path` is a folder.
bool is_folder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the folder `locale` holds a catalogue of ours in some language
// (<language>/LC_MESSAGES/quindle.mo).
bool holds_our_catalogue(const std::string& locale) {
    DIR* dir = opendir(locale.c_str());
    if (!dir) return false;
    bool found = false;
    const std::string file = std::string("/LC_MESSAGES/") + kTextDomain + ".mo";
    while (const dirent* e = readdir(dir)) {
        struct stat st {};
        if (e->d_name[0] != '.' && stat((locale + "/" + e->d_name + file).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

std::string translations_folder(const std::string& program_path) {
    const std::string::size_type slash = program_path.rfind('/');
    if (slash == std::string::npos) return QUINDLE_LOCALE_DIR;
    const std::string dir = program_path.substr(0, slash);
    // A build tree: the catalogues are laid out beside the program.
    if (is_folder(dir + "/locale")) return dir + "/locale";
    // An installed tree wherever it went: <prefix>/share/locale beside
    // <prefix>/bin, when it holds our catalogues.
    const std::string installed = dir + "/" + QUINDLE_LOCALE_RELDIR;
    if (holds_our_catalogue(installed)) return installed;
    return QUINDLE_LOCALE_DIR;
}

void use_translations(const std::string& program_path) {
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(kTextDomain, translations_folder(program_path).c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}
