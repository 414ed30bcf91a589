// Where the program's translations come from.
#ifndef QUINDLE_HOST_TRANSLATIONS_H
#define QUINDLE_HOST_TRANSLATIONS_H

#include <string>

// Takes the user's language for messages (LC_MESSAGES; the other locale
// categories stay "C", so numbers read and written keep their form) and
// binds the catalogue: from the folder `locale` beside the program at
// `program_path` (a build tree), else from <prefix>/share/locale beside
// the program's <prefix>/bin when that holds the catalogue (an install
// under any prefix, moved or not), else from the configured one; the texts
// come out in UTF-8 whatever the locale's character set.  Call it at the
// program's start, before any thread runs.
void use_translations(const std::string& program_path);

// The folder the catalogue is read from for a program at `program_path`.
std::string translations_folder(const std::string& program_path);

#endif
