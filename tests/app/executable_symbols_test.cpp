/*
 * Tests findExecutableSymbol, which turns a runtime address into a function name read from an ELF
 * file, given the module's load base. Successful lookups read /proc/self/exe using the base that
 * dladdr reports for a local function. The failure test also writes malformed files, built from
 * this program's own ELF header plus hand-made section headers, and requires the name buffer to
 * come back empty.
 */
#include "app/executable_symbols.h"

#include <dlfcn.h>
#include <elf.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

using ::testing::HasSubstr;

namespace executable_symbols_test {

// noinline keeps a real function body with an address of its own for the lookup to find.
[[gnu::noinline]] int namedFunction(int value) { return value * 3 + 1; }

} // namespace executable_symbols_test

namespace {

// dladdr gives the load base of the module that holds the address; 0 is returned when it finds
// none.
uintptr_t loadBaseOf(uintptr_t address)
{
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(address), &info) != 0 ? uintptr_t(info.dli_fbase) : 0;
}

void writeProgramFile(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

Elf64_Ehdr ownHeader()
{
    Elf64_Ehdr header{};
    // Only the ELF header at the start of the running program's file is read; anything a short
    // read leaves unfilled stays zero.
    std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof(header));
    return header;
}

template<typename T>
void appendBytes(std::vector<char>& to, const T& value)
{
    const auto* bytes = reinterpret_cast<const char*>(&value);
    to.insert(to.end(), bytes, bytes + sizeof(value));
}

// This program's ELF header followed by the given section headers.
std::vector<char> programWithSections(const std::vector<Elf64_Shdr>& sections)
{
    Elf64_Ehdr header = ownHeader();
    // The section headers follow the ELF header directly, so e_shoff is the header's size (64
    // bytes for ELF64), and e_shnum counts the headers given.
    header.e_shoff = sizeof(Elf64_Ehdr);
    header.e_shnum = static_cast<Elf64_Half>(sections.size());
    std::vector<char> bytes;
    appendBytes(bytes, header);
    for (const auto& section : sections)
        appendBytes(bytes, section);
    return bytes;
}

} // namespace

TEST(ExecutableSymbols, NamesAFunctionOfThisProgramFromItsFile)
{
    const auto function = reinterpret_cast<uintptr_t>(&executable_symbols_test::namedFunction);
    const uintptr_t base = loadBaseOf(function);
    ASSERT_NE(base, 0u);
    char name[256];
    ExecutableSymbol symbol;
    // An address inside the function, past its first byte, still names it.
    ASSERT_TRUE(findExecutableSymbol("/proc/self/exe", base, function + 1, name, sizeof(name), symbol));
    EXPECT_THAT(name, HasSubstr("namedFunction"));
    // symbol.start is the function's runtime address, one less than the address that was looked
    // up.
    EXPECT_EQ(symbol.start, function);
    EXPECT_EQ(symbol.nameLength, std::string(name).size());

    // A name longer than the buffer is cut, still ended.
    char small[8];
    ASSERT_TRUE(findExecutableSymbol("/proc/self/exe", base, function, small, sizeof(small), symbol));
    // With an 8-byte buffer, the name is cut to 7 characters plus the terminator.
    EXPECT_EQ(std::string(small).size(), sizeof(small) - 1);
}

TEST(ExecutableSymbols, FindsNothingOutsideItsFunctionsOrInAFileThatIsNoProgram)
{
    const auto function = reinterpret_cast<uintptr_t>(&executable_symbols_test::namedFunction);
    const uintptr_t base = loadBaseOf(function);
    ASSERT_NE(base, 0u);
    char name[256];
    ExecutableSymbol symbol;
    // A function of the C library is no function of this file.
    const auto libraryFunction = reinterpret_cast<uintptr_t>(static_cast<double (*)(double)>(&std::cos));
    EXPECT_FALSE(findExecutableSymbol("/proc/self/exe", base, libraryFunction, name, sizeof(name), symbol));
    // base - 1 lies just before the module's load base.
    EXPECT_FALSE(findExecutableSymbol("/proc/self/exe", base, base - 1, name, sizeof(name), symbol));

    TempDir dir;
    const Elf64_Ehdr header = ownHeader();
    std::vector<char> headerOnly;
    appendBytes(headerOnly, header);
    Elf64_Shdr symbols{};
    symbols.sh_type = SHT_SYMTAB;
    symbols.sh_entsize = sizeof(Elf64_Sym);
    // sh_link selects the section that holds the symbol names; with only two section headers in
    // the file, index 7 lies past them.
    symbols.sh_link = 7; // no such section
    // The "stripped" file has a single all-zero section header, so it contains no symbol table.
    const struct
    {
        const char* label;
        std::vector<char> bytes;
    } files[] = {
        {"empty", {}},
        {"text", std::vector<char>(100, 'x')},
        // The section headers it points at are past the end of the file.
        {"header only", headerOnly},
        {"stripped", programWithSections({Elf64_Shdr{}})},
        {"symbol names in a missing section", programWithSections({Elf64_Shdr{}, symbols})},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.label);
        const auto path = dir / "program";
        writeProgramFile(path, file.bytes);
        EXPECT_FALSE(findExecutableSymbol(path.c_str(), base, function, name, sizeof(name), symbol));
        // Every failure must leave the name buffer as an empty string.
        EXPECT_STREQ(name, "");
    }
    // A path that does not exist fails the same way.
    EXPECT_FALSE(findExecutableSymbol((dir / "missing").c_str(), base, function, name, sizeof(name), symbol));
}
