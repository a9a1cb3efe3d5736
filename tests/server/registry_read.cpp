/*
 * Opens keys under HKEY_CLASSES_ROOT for a single operation each and closes the handle before
 * returning, so tests hold no registry state between calls.
 */
#include "registry_read.h"

#include <string.h>

#include <vector>

// Asks for the size first, then for the data; a failure in either query leaves the result empty.
std::optional<RegString> ReadClassesValue(const char* szKey, const char* szValue)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = REG_NONE, cb = 0;
    std::optional<RegString> result;
    if (RegQueryValueExA(hKey, szValue, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS) {
        // The extra zero byte keeps the buffer non-empty and terminated even when the value has no
        // data or was stored without a terminator.
        std::vector<BYTE> data(cb + 1, 0);
        if (RegQueryValueExA(hKey, szValue, nullptr, &type, data.data(), &cb) == ERROR_SUCCESS) {
            // REG_SZ data carries its terminator; keep the text only.
            result = RegString{type, std::string(reinterpret_cast<const char*>(data.data()),
                                                 strnlen(reinterpret_cast<const char*>(data.data()), cb))};
        }
    }
    RegCloseKey(hKey);
    return result;
}

bool ClassesKeyExists(const char* szKey)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

bool CreateClassesKey(const char* szKey, const char* szDefault)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, szKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminator, as REG_SZ data requires: "x" is written as 2 bytes.
    const LONG rc = RegSetValueExA(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(szDefault),
                                   DWORD(strlen(szDefault) + 1));
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS;
}
