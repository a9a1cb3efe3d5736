// The filter module as a client sees it: loaded through the platform's loader, its class object
// asked for filters, its self-registration exports called.
#pragma once

#include <string>

#include "platform/win32.h"
#include "pipeline/com_ptr.h"

// The registry file the platform layer uses: $ZORCONV_REGISTRY, else the per-user default.
std::string RegistryPath();

class CModule {
  public:
    // Loads the module. With bTempRegistry the platform is first pointed at a fresh registry file
    // (removed again at the end) and the module registers itself there, so a graph can find it
    // through the filter mapper without touching the user's registry.
    CModule(const std::string& path, bool bTempRegistry);
    ~CModule();
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    const std::string& Path() const { return m_path; }
    // A new filter from the module's class object.
    ComPtr<IBaseFilter> CreateFilter();
    // Calls an export without arguments returning HRESULT ("DllRegisterServer", ...).
    HRESULT CallExport(const char* name);

  private:
    std::string m_path, m_tempDir, m_tempRegistry, m_savedRegistry;
    bool m_bHadRegistry = false, m_bComInit = false;
    HMODULE m_hModule = nullptr;
};
