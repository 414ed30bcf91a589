// What a shared object exports, read from its file without loading it:
// loading runs its initialisers and loads every library it needs.
#ifndef QUINDLE_HOST_ELF_EXPORTS_H
#define QUINDLE_HOST_ELF_EXPORTS_H

#include <string>

// Whether the shared object at `path` (an ELF file of this machine's class)
// defines the dynamic symbol `name`.  False for a file that is not such an
// object, is malformed or cannot be read; opening it never blocks.
bool elf_defines_symbol(const std::string& path, const char* name);

#endif
