/*
 * Points ZORCONV_REGISTRY at a scratch file and can block writes to it by planting a dangling link
 * as its lock file. Both effects are undone by destructors, so a CRegistryWritesFail belongs in a
 * scope inside that of its CTempRegistry.
 */
#include "temp_registry.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

CTempRegistry::CTempRegistry()
{
    if (const char* p = getenv("ZORCONV_REGISTRY")) {
        m_hadPrevious = true;
        m_previous = p;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zorconv-server-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
    m_file = m_dir + "/registry";
    setenv("ZORCONV_REGISTRY", m_file.c_str(), 1);
}

CTempRegistry::~CTempRegistry()
{
    if (m_hadPrevious)
        setenv("ZORCONV_REGISTRY", m_previous.c_str(), 1);
    else
        unsetenv("ZORCONV_REGISTRY");
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

CRegistryWritesFail::CRegistryWritesFail(const CTempRegistry& registry) : m_lock(registry.File() + ".lock")
{
    // symlink fails if the name exists, so a leftover lock file has to go first.
    unlink(m_lock.c_str());
    m_ok = symlink("/nonexistent-zorconv-dir/registry.lock", m_lock.c_str()) == 0;
}

CRegistryWritesFail::~CRegistryWritesFail()
{
    unlink(m_lock.c_str());
}

HRESULT CRegistryWritesFail::CurrentWriteError()
{
    HKEY hKey = nullptr;
    const LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}", 0, nullptr,
                                    0, KEY_WRITE, nullptr, &hKey, nullptr);
    if (rc == ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return S_OK;
    }
    return HRESULT_FROM_WIN32(DWORD(rc));
}
