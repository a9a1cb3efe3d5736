// The module's dynamic symbol table, read straight from the ELF file: the five entry points are
// the only symbols it defines for others, so nothing of the libraries linked into it leaks out.
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "module_under_test.h"

namespace {

// The name is copied out of the file buffer, so an entry stays valid after DefinedDynamicSymbols
// returns. The type is the low four bits of st_info, such as STT_FUNC.
struct DynamicSymbol {
    std::string name;
    unsigned char type;
};

// Defined global and weak symbols of .dynsym; an unreadable file yields a test failure.
std::vector<DynamicSymbol> DefinedDynamicSymbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<DynamicSymbol> symbols;
    // The length is compared with what is left after off, because off + len could wrap around for
    // huge header values. With a 100-byte file, off 90 and len 20 fail since 20 > 10.
    auto inFile = [&](uint64_t off, uint64_t len) { return off <= file.size() && len <= file.size() - off; };

    if (!inFile(0, sizeof(Elf64_Ehdr))) {
        ADD_FAILURE() << path << " is too short";
        return symbols;
    }
    const auto& eh = *reinterpret_cast<const Elf64_Ehdr*>(file.data());
    // The loop below indexes sh[] without further checks, so the whole header table must lie in
    // the file and its entry size must equal the struct that pointer arithmetic steps by.
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || !inFile(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr))) {
        ADD_FAILURE() << path << " is not a 64-bit ELF file with section headers";
        return symbols;
    }
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh.e_shoff);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM)
            continue;
        // sh_link is the index of the string table's section header, so it is checked before it is
        // used as an index.
        if (sh[i].sh_link >= eh.e_shnum || !inFile(sh[i].sh_offset, sh[i].sh_size) ||
            sh[i].sh_entsize != sizeof(Elf64_Sym)) {
            ADD_FAILURE() << "malformed .dynsym";
            return symbols;
        }
        const Elf64_Shdr& strtab = sh[sh[i].sh_link];
        if (!inFile(strtab.sh_offset, strtab.sh_size)) {
            ADD_FAILURE() << "malformed .dynstr";
            return symbols;
        }
        const char* names = file.data() + strtab.sh_offset;
        const auto* sym = reinterpret_cast<const Elf64_Sym*>(file.data() + sh[i].sh_offset);
        for (size_t s = 0; s < sh[i].sh_size / sizeof(Elf64_Sym); ++s) {
            const unsigned bind = ELF64_ST_BIND(sym[s].st_info);
            // Undefined entries are imports, and local ones are invisible to other modules. The
            // reserved entry 0 is undefined too and drops out here.
            if (sym[s].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK))
                continue;
            // This keeps the subtraction below from wrapping. With a 40-byte table and a name at
            // 30, strnlen reads at most 10 bytes, even if no terminator follows.
            if (sym[s].st_name >= strtab.sh_size) {
                ADD_FAILURE() << "symbol name outside .dynstr";
                continue;
            }
            symbols.push_back({std::string(names + sym[s].st_name, strnlen(names + sym[s].st_name,
                                                                          strtab.sh_size - sym[s].st_name)),
                               static_cast<unsigned char>(ELF64_ST_TYPE(sym[s].st_info))});
        }
    }
    return symbols;
}

// Comparing whole sets catches a missing name as well as an extra one. A file that could not be
// parsed gives an empty set and fails here too.
TEST(ModuleExports, DynamicSymbolTableDefinesExactlyTheFiveEntryPoints)
{
    const std::set<std::string> kExpected = {"DllCanUnloadNow", "DllGetClassObject", "DllMain",
                                             "DllRegisterServer", "DllUnregisterServer"};
    std::set<std::string> names;
    for (const DynamicSymbol& s : DefinedDynamicSymbols(ModulePath())) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.type, STT_FUNC);
        names.insert(s.name);
    }
    EXPECT_EQ(names, kExpected);
}

TEST(ModuleExports, LoaderFindsEachEntryPointByItsPlainName)
{
    CModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    for (const char* name : {"DllCanUnloadNow", "DllGetClassObject", "DllMain", "DllRegisterServer",
                             "DllUnregisterServer"})
        EXPECT_NE(GetProcAddress(module.Handle(), name), nullptr) << name;
    // The same boundary seen through the loader: these names must not resolve through the module's
    // handle.
    for (const char* name : {"DllEntryPoint", "AMovieDllRegisterServer2", "g_Templates", "InitColourTables"})
        EXPECT_EQ(GetProcAddress(module.Handle(), name), nullptr) << name;
}

} // namespace
