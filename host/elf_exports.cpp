/*
 * Looks for a defined dynamic symbol by reading the ELF file from disk: the header leads to the
 * section headers, and those to each dynamic symbol table and the string table it links to. Every
 * read goes through read_at, which fails on a short read. A failed read ends the search with
 * false, the same answer as for a symbol that is absent.
 */
#include "host/elf_exports.h"

#include "platform/posix/file_descriptor.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The most of the symbol tables read; a module's are a few KiB.
constexpr off_t kMaxTableBytes = 64 << 20;

// Reads `len` bytes at `offset` of `fd` into `out`; false unless all came
// and they lie inside a file of `size` bytes.
bool read_at(int fd, off_t size, off_t offset, size_t len, void* out) {
    // Subtracting from size, rather than adding to offset, keeps a huge offset from overflowing:
    // with size 100 and len 40, offset 60 passes and 61 fails.
    if (offset < 0 || off_t(len) > size || offset > size - off_t(len)) return false;
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::pread(fd, static_cast<char*>(out) + done, len - done, offset + off_t(done));
        // Zero means the file ended early, for instance because it was cut short after fstat.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

bool elf_defines_symbol(const std::string& path, const char* name) {
    // O_NONBLOCK keeps a FIFO without a writer from stalling the open; the S_ISREG test then turns
    // it away.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t size = st.st_size;

    ElfW(Ehdr) header;
    if (!read_at(fd.get(), size, 0, sizeof header, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return false;
#if __WORDSIZE == 64
    if (header.e_ident[EI_CLASS] != ELFCLASS64) return false;
#else
    if (header.e_ident[EI_CLASS] != ELFCLASS32) return false;
#endif
    if (header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0) return false;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!read_at(fd.get(), size, off_t(header.e_shoff), sections.size() * sizeof(ElfW(Shdr)), sections.data()))
        return false;

    for (const ElfW(Shdr)& s : sections) {
        // For a dynamic symbol table, sh_link is the index of the section holding its names.
        if (s.sh_type != SHT_DYNSYM || s.sh_entsize != sizeof(ElfW(Sym)) || s.sh_link >= sections.size()) continue;
        const ElfW(Shdr)& strings = sections[s.sh_link];
        if (off_t(s.sh_size) > kMaxTableBytes || off_t(strings.sh_size) > kMaxTableBytes) return false;
        std::vector<ElfW(Sym)> symbols(s.sh_size / sizeof(ElfW(Sym)));
        // The extra zero byte ends a last name that the file leaves unterminated, so strcmp stops
        // there.
        std::vector<char> text(strings.sh_size + 1, '\0');
        if (!read_at(fd.get(), size, off_t(s.sh_offset), symbols.size() * sizeof(ElfW(Sym)), symbols.data()) ||
            !read_at(fd.get(), size, off_t(strings.sh_offset), strings.sh_size, text.data()))
            return false;
        // An undefined entry is an import that another object must supply, so it does not count.
        for (const ElfW(Sym)& sym : symbols)
            if (sym.st_shndx != SHN_UNDEF && sym.st_name < strings.sh_size &&
                std::strcmp(text.data() + sym.st_name, name) == 0)
                return true;
    }
    return false;
}
