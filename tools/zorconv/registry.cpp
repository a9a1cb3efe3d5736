// zorconv register / unregister / filters: the module's self-registration and the filter mapper's
// entries in the platform layer's registry file.
#include <cstdio>
#include <cstring>

#include "tools/zorconv/commands.h"

#if ZORCONV_HAVE_GRAPH
#include "platform/linux/mapper_store.h"
#include "tools/zorconv/module.h"

// The module registers itself: this loads it and calls its export, then turns a failing HRESULT
// into a tool error carrying the code in hex.
int RunRegister(const Options& o, bool bRegister) {
    if (o.args.size() > 1)
        Fail("", std::string(bRegister ? "register" : "unregister") + " takes at most one MODULE", kExitUsage);
    // A MODULE argument wins over o.modulePath, and the default path is used only when both are
    // absent.
    const std::string path = o.args.empty() ? (o.modulePath.empty() ? DefaultModulePath() : o.modulePath) : o.args[0];
    CModule module(path, false);
    const char* fn = bRegister ? "DllRegisterServer" : "DllUnregisterServer";
    HRESULT hr = module.CallExport(fn);
    if (FAILED(hr)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
        Fail(module.Path(), std::string(fn) + " failed (" + buf + ")");
    }
    if (!o.bQuiet)
        std::printf("%s %s %s %s\n", bRegister ? "registered" : "unregistered", module.Path().c_str(),
                    bRegister ? "in" : "from", RegistryPath().c_str());
    return kExitOk;
}

namespace {

// The module file COM loads for a class: the default value of its InprocServer32 key.
std::string ServerPath(const CLSID& clsid) {
    const std::string key = "CLSID\\" + ZorGuidToString(clsid) + "\\InprocServer32";
    HKEY h = nullptr;
    // A class without this key gives an empty string, which RunFilters prints as a missing entry.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "";
    char buf[4096] = {};
    // One byte is held back from the zeroed buffer, so the text ends in a null even if the stored
    // value has none.
    DWORD type = 0, size = sizeof buf - 1;
    LONG r = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS && type == REG_SZ ? std::string(buf) : std::string();
}

}  // namespace

// Prints each filter with its module, then its pins, each with the types it takes on one line.
int RunFilters(const Options& o) {
    if (!o.args.empty())
        Fail("", "filters takes no arguments", kExitUsage);
    HRESULT hrInit = CoInitialize(nullptr);
    std::vector<ZorFilterEntry> entries = ZorListFilterEntries();
    std::printf("registry: %s\n", RegistryPath().c_str());
    if (entries.empty())
        std::printf("no filters registered\n");
    for (const ZorFilterEntry& e : entries) {
        std::printf("%s  %s  merit 0x%08X\n", ZorGuidToString(e.clsid).c_str(), ZorToUtf8(e.name).c_str(),
                    unsigned(e.merit));
        const std::string server = ServerPath(e.clsid);
        std::printf("    module %s\n", server.empty() ? "(no InprocServer32 entry)" : server.c_str());
        for (const ZorPinEntry& p : e.pins) {
            std::printf("    %-6s %-16s", p.bOutput ? "out" : "in", ZorToUtf8(p.name).c_str());
            for (const ZorPinTypeEntry& t : p.types) {
                PixFmt f;
                SubtypeId id;
                std::memcpy(id.bytes, &t.minor, 16);
                // f is set only when the lookup succeeds, and Name(f) is evaluated only then;
                // other subtypes appear as GUIDs. The temporary string behind c_str() lives until
                // printf returns.
                std::printf(" %s", PixFmtFromSubtype(id, &f) ? Name(f) : ZorGuidToString(t.minor).c_str());
            }
            std::printf("\n");
        }
    }
    // Balances CoInitialize only when it succeeded. S_FALSE, for a thread already initialised,
    // counts as success and needs its CoUninitialize too.
    if (SUCCEEDED(hrInit))
        CoUninitialize();
    return kExitOk;
}

#else

// Without the platform runtime both commands still exist, so the callers need no condition of
// their own, but they fail whatever the arguments.
int RunRegister(const Options&, bool) { Fail("", "this zorconv was built without the platform runtime", kExitFailed); }
int RunFilters(const Options&) { Fail("", "this zorconv was built without the platform runtime", kExitFailed); }

#endif
