#include "host/translations.h"

#include "platform/kits/translation.h"

#include <clocale>
#include <sys/stat.h>

std::string translations_folder(const std::string& program_path) {
    const std::string::size_type slash = program_path.rfind('/');
    const std::string beside = (slash == std::string::npos ? std::string(".") : program_path.substr(0, slash)) +
                               "/locale";
    struct stat st {};
    if (slash != std::string::npos && stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
    return QUINDLE_LOCALE_DIR;
}

void use_translations(const std::string& program_path) {
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(kTextDomain, translations_folder(program_path).c_str());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}
