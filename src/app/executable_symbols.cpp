/*
 * Names the function holding a code address by reading an ELF file directly. It checks the header,
 * finds the first symbol-table section and the string table it links to, then scans symbols in
 * batches for a sized function whose range covers the address, and copies the name into the
 * caller's buffer. SymbolFile owns the descriptor and does exact positioned reads for every step.
 */
#include "app/executable_symbols.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

// Symbols read per pread: a table of tens of thousands of entries is scanned in a few hundred reads.
constexpr size_t SymbolsPerRead = 256;

// Not copyable, so the descriptor has one owner and is closed once.
class SymbolFile
{
public:
    explicit SymbolFile(const char* path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~SymbolFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SymbolFile(const SymbolFile&) = delete;
    SymbolFile& operator=(const SymbolFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Reads exactly `size` bytes at `offset`.
    bool readAt(uint64_t offset, void* to, size_t size) const
    {
        auto* bytes = static_cast<char*>(to);
        while (size > 0) {
            // pread may return fewer bytes than asked, so the loop carries on from where it
            // stopped; end of file (0) or an error gives false.
            const ssize_t got = ::pread(m_fd, bytes, size, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            bytes += got;
            size -= static_cast<size_t>(got);
            offset += static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    int m_fd;
};

bool readSectionHeader(const SymbolFile& file, const Elf64_Ehdr& header, uint32_t index, Elf64_Shdr& section)
{
    if (index >= header.e_shnum)
        return false;
    // Headers are packed at e_shoff: with 64-byte entries, index 3 starts 192 bytes in. isElf64
    // checks that entry size so this arithmetic holds.
    return file.readAt(header.e_shoff + uint64_t(index) * sizeof(Elf64_Shdr), &section, sizeof(section));
}

bool isElf64(const Elf64_Ehdr& header)
{
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_shentsize == sizeof(Elf64_Shdr) && (header.e_type == ET_DYN || header.e_type == ET_EXEC);
}

bool holds(const Elf64_Sym& entry, uint64_t target)
{
    // The range is half-open: a function at 0x1000 of size 0x20 holds 0x101f but not 0x1020. The
    // subtraction is made only after the bound check, so it cannot wrap.
    return ELF64_ST_TYPE(entry.st_info) == STT_FUNC && entry.st_shndx != SHN_UNDEF && entry.st_size > 0 &&
           target >= entry.st_value && target - entry.st_value < entry.st_size;
}

} // namespace

bool findExecutableSymbol(const char* path, uintptr_t loadBase, uintptr_t address, char* name,
                          size_t nameCapacity, ExecutableSymbol& symbol)
{
    if (!path || !name || nameCapacity == 0)
        return false;
    name[0] = '\0';
    const SymbolFile file(path);
    Elf64_Ehdr header{};
    if (!file.isOpen() || !file.readAt(0, &header, sizeof(header)) || !isElf64(header))
        return false;
    // A position-independent program's symbol values count from its load address.
    const uint64_t bias = header.e_type == ET_DYN ? loadBase : 0;
    // An address below the load base cannot belong to this file.
    if (address < bias)
        return false;
    const uint64_t target = address - bias;

    Elf64_Shdr symbols{};
    uint32_t index = 0;
    // Running off the end means the file has no symbol table, for example a stripped one.
    for (; index < header.e_shnum; ++index) {
        if (!readSectionHeader(file, header, index, symbols))
            return false;
        if (symbols.sh_type == SHT_SYMTAB)
            break;
    }
    Elf64_Shdr names{};
    if (index == header.e_shnum || symbols.sh_entsize != sizeof(Elf64_Sym) ||
        !readSectionHeader(file, header, symbols.sh_link, names) || names.sh_type != SHT_STRTAB)
        return false;

    const uint64_t count = symbols.sh_size / sizeof(Elf64_Sym);
    Elf64_Sym batch[SymbolsPerRead];
    Elf64_Sym best{};
    bool found = false;
    // The scan stops at the first matching function.
    for (uint64_t first = 0; first < count && !found; first += SymbolsPerRead) {
        // The last batch takes the remainder: 600 symbols are read as 256, 256 and 88.
        const size_t n = static_cast<size_t>(count - first < SymbolsPerRead ? count - first : SymbolsPerRead);
        if (!file.readAt(symbols.sh_offset + first * sizeof(Elf64_Sym), batch, n * sizeof(Elf64_Sym)))
            return false;
        for (size_t i = 0; i < n; ++i) {
            if (holds(batch[i], target)) {
                best = batch[i];
                found = true;
                break;
            }
        }
    }
    // The name offset must fall inside the string table, or the read below would leave it.
    if (!found || best.st_name >= names.sh_size)
        return false;

    // The name may end before the buffer does, or run past it: read what fits and stop at its end.
    const uint64_t available = names.sh_size - best.st_name;
    // With 64 bytes of buffer and 10 bytes left in the table, 10 are read. strlen then finds where
    // the name really ends.
    const size_t wanted = static_cast<size_t>(available < nameCapacity - 1 ? available : nameCapacity - 1);
    if (!file.readAt(names.sh_offset + best.st_name, name, wanted))
        return false;
    name[wanted] = '\0';
    symbol.start = static_cast<uintptr_t>(best.st_value + bias);
    symbol.nameLength = std::strlen(name);
    return symbol.nameLength > 0;
}
