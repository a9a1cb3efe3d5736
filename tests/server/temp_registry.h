// A registry of the test's own: a fresh file in a temporary directory, named by ZORCONV_REGISTRY
// for as long as the object lives; the previous setting comes back afterwards.
#pragma once

#include <string>

#include "platform/win32.h"

class CTempRegistry {
public:
    CTempRegistry();
    ~CTempRegistry();

    const std::string& Dir() const { return m_dir; }
    const std::string& File() const { return m_file; }

    CTempRegistry(const CTempRegistry&) = delete;
    CTempRegistry& operator=(const CTempRegistry&) = delete;

private:
    std::string m_dir;
    std::string m_file;
    bool m_hadPrevious = false;
    std::string m_previous;
};

// Makes every registry change fail while reads still work, for as long as the object lives: the
// lock file each change takes is a link into a directory that does not exist.
class CRegistryWritesFail {
public:
    explicit CRegistryWritesFail(const CTempRegistry& registry);
    ~CRegistryWritesFail();
    bool Ok() const { return m_ok; }

    // HRESULT_FROM_WIN32 of what the registry answers for a change now (a failure while Ok()).
    static HRESULT CurrentWriteError();

    CRegistryWritesFail(const CRegistryWritesFail&) = delete;
    CRegistryWritesFail& operator=(const CRegistryWritesFail&) = delete;

private:
    std::string m_lock;
    bool m_ok = false;
};
