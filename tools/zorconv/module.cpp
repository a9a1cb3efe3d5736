/*
 * Loads the filter module and reaches it through its exports, as a client of the platform would.
 * The constructor sets up in a fixed order: registry variable, COM, library, then
 * self-registration; the destructor unloads the library, ends COM and puts the registry variable
 * back. Failures surface as ToolError through Fail, with the module path in front for those that
 * concern the module.
 */
#include "tools/zorconv/module.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "filter/filter_ids.h"
#include "tools/zorconv/media.h"

namespace {

std::string HexResult(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

}  // namespace

// An empty variable counts as unset and falls through to the next choice. XDG_DATA_HOME=/d gives
// /d/zorconv/registry.
std::string RegistryPath() {
    if (const char* p = std::getenv("ZORCONV_REGISTRY"); p && *p)
        return p;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::string(x) + "/zorconv/registry";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/zorconv/registry";
}

CModule::CModule(const std::string& path, bool bTempRegistry) : m_path(path) {
    char abs[PATH_MAX];
    if (!realpath(path.c_str(), abs))
        Fail(path, std::string("cannot load the filter module: ") + std::strerror(errno));
    m_path = abs;
    if (bTempRegistry) {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp writes the unique name over the six X characters, so it needs the string's own
        // writable buffer.
        m_tempDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorconv-registry-XXXXXX";
        if (!mkdtemp(&m_tempDir[0]))
            Fail(m_tempDir, std::string("cannot create a temporary registry: ") + std::strerror(errno));
        m_tempRegistry = m_tempDir + "/registry";
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("ZORCONV_REGISTRY")) {
            m_bHadRegistry = true;
            m_savedRegistry = old;
        }
        setenv("ZORCONV_REGISTRY", m_tempRegistry.c_str(), 1);
    }
    HRESULT hr = CoInitialize(nullptr);
    // CoUninitialize must balance a successful CoInitialize and no other, so the outcome is kept
    // for the destructor.
    m_bComInit = SUCCEEDED(hr);
    m_hModule = LoadLibraryA(m_path.c_str());
    if (!m_hModule)
        Fail(m_path, "cannot load the filter module (error " + std::to_string(GetLastError()) + ")");
    if (bTempRegistry) {
        hr = CallExport("DllRegisterServer");
        if (FAILED(hr))
            Fail(m_path, "DllRegisterServer failed in the temporary registry (" + HexResult(hr) + ")");
    }
}

// Filters from CreateFilter run code inside this module, so release them before the CModule goes.
CModule::~CModule() {
    if (m_hModule)
        FreeLibrary(m_hModule);
    CoFreeUnusedLibraries();
    if (m_bComInit)
        CoUninitialize();
    if (!m_tempDir.empty()) {
        // The registry file and whatever the runtime keeps beside it (its lock file).
        if (DIR* d = opendir(m_tempDir.c_str())) {
            // rmdir refuses a folder that still has entries, so its files go first.
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlink((m_tempDir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(m_tempDir.c_str());
        if (m_bHadRegistry)
            setenv("ZORCONV_REGISTRY", m_savedRegistry.c_str(), 1);
        else
            unsetenv("ZORCONV_REGISTRY");
    }
}

// Asks the module's own DllGetClassObject, so this path needs no registration.
ComPtr<IBaseFilter> CModule::CreateFilter() {
    auto pfn = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
    if (!pfn)
        Fail(m_path, "not a filter module: no DllGetClassObject export");
    ComPtr<IClassFactory> factory;
    HRESULT hr = pfn(CLSID_ZorConvFilter, IID_IClassFactory, factory.OutVoid());
    if (FAILED(hr) || !factory)
        Fail(m_path, "the module has no class object for the conversion filter (" + HexResult(hr) + ")");
    ComPtr<IBaseFilter> filter;
    hr = factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid());
    if (FAILED(hr) || !filter)
        Fail(m_path, "creating the conversion filter failed (" + HexResult(hr) + ")");
    return filter;
}

// A missing export raises ToolError; a failure of the export itself comes back as its HRESULT for
// the caller to judge.
HRESULT CModule::CallExport(const char* name) {
    typedef HRESULT(STDAPICALLTYPE * PFN)(void);
    auto pfn = reinterpret_cast<PFN>(reinterpret_cast<void*>(GetProcAddress(m_hModule, name)));
    if (!pfn)
        Fail(m_path, std::string("not a filter module: no ") + name + " export");
    return pfn();
}
