#include "temp_registry.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

CTempRegistry::CTempRegistry()
{
    if (const char* p = getenv("ZORCONV_REGISTRY")) {
        m_hadPrevious = true;
        m_previous = p;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zorconv-server-XXXXXX").string();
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
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}
