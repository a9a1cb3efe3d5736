// A registry of the test's own: a fresh file in a temporary directory, named by ZORCONV_REGISTRY
// for as long as the object lives; the previous setting comes back afterwards.
#pragma once

#include <string>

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
