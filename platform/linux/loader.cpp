// The module loader over the dynamic linker. A module handle points at our own record of the
// module; every call checks it against the table of loaded modules first, so a stale handle is an
// error, not a crash. The record counts LoadLibraryA references the way the platform does: the
// first load calls the module's exported DllMain with DLL_PROCESS_ATTACH, the last FreeLibrary
// calls it with DLL_PROCESS_DETACH and then closes the module.
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/runtime.h"

namespace {

struct CModule {
    void* pDl;             // the dynamic linker's handle, one reference held
    const link_map* pMap;  // identifies the object for export lookups
    std::string path;      // absolute path of the file
    LONG cRefs;
};

struct CModuleTable {
    // Recursive: DllMain runs under it and may call back into the loader (GetModuleFileNameA).
    std::recursive_mutex lock;
    std::vector<CModule*> modules;
};

CModuleTable& Table() {
    static CModuleTable* table = new CModuleTable;  // never destroyed: usable from static destructors
    return *table;
}

// The program itself: GetModuleHandleA(NULL) gives this record; it is never unloaded.
CModule g_exe = {nullptr, nullptr, std::string(), 1};

HMODULE ToHandle(CModule* m) { return reinterpret_cast<HMODULE>(m); }

CModule* Find(CModuleTable& t, HMODULE h) {
    CModule* m = reinterpret_cast<CModule*>(h);
    if (m == &g_exe)
        return m;
    auto it = std::find(t.modules.begin(), t.modules.end(), m);
    return it == t.modules.end() ? nullptr : *it;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

// The program's own object, to confine export lookups through its handle to the program.
const link_map* ProgramMap() {
    static const link_map* map = [] {
        link_map* m = nullptr;
        void* self = dlopen(nullptr, RTLD_NOW);
        if (!self || dlinfo(self, RTLD_DI_LINKMAP, &m) != 0)
            m = nullptr;
        return m;
    }();
    return map;
}

// Looks an export up in this module only, not in the libraries it depends on.
void* FindExport(const CModule* m, const char* name) {
    const link_map* map = m == &g_exe ? ProgramMap() : m->pMap;
    void* sym = dlsym(m->pDl ? m->pDl : RTLD_DEFAULT, name);
    if (!sym || !map)
        return nullptr;
    Dl_info info;
    link_map* owner = nullptr;
    if (!dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != map)
        return nullptr;
    return sym;
}

BOOL CallDllMain(CModule* m, DWORD reason) {
    auto pfn = reinterpret_cast<PFN_DLLMAIN>(FindExport(m, "DllMain"));
    return pfn ? pfn(ToHandle(m), reason, nullptr) : TRUE;
}

DWORD LoadFailureCode(const char* name) {
    struct stat st;
    if (strchr(name, '/') && stat(name, &st) == 0)
        return ERROR_BAD_EXE_FORMAT;
    return ERROR_MOD_NOT_FOUND;
}

}  // namespace

ZOR_API HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!*lpLibFileName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    CModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    void* dl = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(LoadFailureCode(lpLibFileName));
        return nullptr;
    }
    for (CModule* m : t.modules) {
        if (m->pDl == dl) {
            dlclose(dl);  // the record already holds one reference of its own
            ++m->cRefs;
            return ToHandle(m);
        }
    }
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        dlclose(dl);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    char resolved[PATH_MAX];
    const char* file = map->l_name && *map->l_name ? map->l_name : lpLibFileName;
    CModule* m = new CModule{dl, map, realpath(file, resolved) ? resolved : file, 1};
    t.modules.push_back(m);
    if (!CallDllMain(m, DLL_PROCESS_ATTACH)) {
        // A module that refuses to start is told to detach and unloaded again.
        CallDllMain(m, DLL_PROCESS_DETACH);
        t.modules.erase(std::find(t.modules.begin(), t.modules.end(), m));
        dlclose(dl);
        delete m;
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return ToHandle(m);
}

ZOR_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    CModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    CModule* m = Find(t, hModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Small values are export ordinals on the platform; modules here export by name only.
    if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* sym = FindExport(m, lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

ZOR_API BOOL FreeLibrary(HMODULE hLibModule) {
    CModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    CModule* m = Find(t, hLibModule);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (m == &g_exe || --m->cRefs > 0)
        return TRUE;
    CallDllMain(m, DLL_PROCESS_DETACH);
    t.modules.erase(std::find(t.modules.begin(), t.modules.end(), m));
    dlclose(m->pDl);
    delete m;
    return TRUE;
}

// Copies the path and terminates it; a buffer too small gets the path cut to nSize - 1
// characters plus the terminator, the result nSize and ERROR_INSUFFICIENT_BUFFER.
ZOR_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    {
        CModuleTable& t = Table();
        std::lock_guard<std::recursive_mutex> guard(t.lock);
        CModule* m = hModule ? Find(t, hModule) : &g_exe;
        if (!m) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = m == &g_exe ? ExecutablePath() : m->path;
    }
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (nSize > 0 && !lpFilename) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (path.size() >= nSize) {
        if (nSize > 0) {
            memcpy(lpFilename, path.data(), nSize - 1);
            lpFilename[nSize - 1] = '\0';
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return (DWORD)path.size();
}

// A name with a slash is a path; a bare name matches a loaded module's file name. The reference
// count is not changed.
ZOR_API HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName)
        return ToHandle(&g_exe);
    std::string want = lpModuleName;
    if (strchr(lpModuleName, '/')) {
        char resolved[PATH_MAX];
        if (realpath(lpModuleName, resolved))
            want = resolved;
    }
    CModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    for (CModule* m : t.modules) {
        const std::string& p = m->path;
        std::string base = p.substr(p.rfind('/') + 1);
        if (p == want || base == want)
            return ToHandle(m);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Modules here get no thread notifications at all, so there is nothing to turn off.
ZOR_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    CModuleTable& t = Table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    if (!Find(t, hLibModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
