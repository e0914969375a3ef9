// Names a code address of this program from the symbol table of its own file, for the crash report: the
// program exports no symbols (exporting them all kept megabytes of dynamic symbol names resident), so the
// dynamic linker cannot name its functions.
//
// Signal-safe: only open, pread and close, no allocation; the caller's buffer holds the name. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct ExecutableSymbol
{
    uintptr_t start = 0; // the function's first byte in memory
    size_t nameLength = 0;
};

// Looks up the function holding `address` in the symbol table of the ELF file at `path`, loaded at
// `loadBase` (the address its first segment is mapped at, as dladdr reports it). On success the
// NUL-terminated name is in `name` (cut to `nameCapacity - 1` characters) and the result is true; false when
// the file cannot be read, is not a 64-bit ELF file with a symbol table, or no function holds the address.
bool findExecutableSymbol(const char* path, uintptr_t loadBase, uintptr_t address, char* name,
                          size_t nameCapacity, ExecutableSymbol& symbol);
