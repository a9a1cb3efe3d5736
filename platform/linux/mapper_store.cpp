// Reading and writing the filter mapper's entries in the registry. An entry takes several
// registry calls to write or read, each atomic on its own; so every operation of this file runs
// under a lock held across them: a process-wide mutex between threads, and an exclusive file
// lock beside the registry file between processes. Nobody then sees an entry half written, and
// two processes registering the same filter at once cannot mix their pins.
#include "platform/linux/mapper_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/linux/registry_store.h"

namespace {

// Keeps each filter entry as a key CLSID\{category}\Instance\name, with its header values and a
// Pins key of numbered subkeys. Each function in zor_mapper takes a CStoreLock and works through
// Key, whose methods return registry error codes; FromWin32 turns these into HRESULTs on the way
// out. Pins are written by WritePin and read back by ReadPin, with media types and mediums each
// packed into one text value, and names pass through the UTF-8 conversions. These functions call
// one another with the lock held, so the globals here track nesting and the one open lock file.
std::recursive_mutex g_storeMutex;
int g_storeDepth = 0;  // nesting of CStoreLock on the thread holding g_storeMutex
// Descriptor of the lock file while the outermost CStoreLock holds it, otherwise -1. Like the
// depth, it is touched only with g_storeMutex held, so neither needs to be atomic.
int g_storeFd = -1;

// Held for the length of one store operation; operations nest (a write reads first), and only
// the outermost takes and drops the file lock. Without a usable lock file (a directory that
// cannot be written) the operation goes on unlocked and the registry reports its own errors.
class CStoreLock {
public:
    CStoreLock() : m_lock(g_storeMutex) {
        // A nested lock must not open and lock the file again: flock belongs to the open file, so
        // a second descriptor in the same process would wait for the first one for ever.
        if (g_storeDepth++ > 0)
            return;
        const std::string path = zor_registry::RegistryPath() + ".mapper-lock";
        // O_CLOEXEC keeps the descriptor out of programs started meanwhile; an inherited copy
        // would share the open file and its lock.
        g_storeFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        int rc = 0;
        // A signal can interrupt the wait, and then it is simply begun again. Any other failure
        // ends the loop with rc not zero, and the descriptor is given up below.
        while (g_storeFd >= 0 && (rc = flock(g_storeFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (g_storeFd >= 0 && rc != 0) {
            close(g_storeFd);
            g_storeFd = -1;
        }
    }
    ~CStoreLock() {
        // The depth falls before the test, so with two nested locks the inner one takes it from 2
        // to 1 and returns, and the outer one reaches 0 and releases the file.
        if (--g_storeDepth > 0)
            return;
        if (g_storeFd >= 0) {
            flock(g_storeFd, LOCK_UN);
            close(g_storeFd);
            g_storeFd = -1;
        }
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

private:
    // As a member it is locked before the constructor body runs and unlocked after the destructor
    // body ends, so the depth and the descriptor change only under the mutex.
    std::lock_guard<std::recursive_mutex> m_lock;
};

HRESULT FromWin32(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(err)); }

// Callers compare against this value to tell an absent entry from a registry failure.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// An open registry key, closed on every path.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { Close(); }

    LONG Open(HKEY parent, const std::string& path, REGSAM sam = KEY_READ) {
        // A Key can be used again for another path; the handle it held is closed first, or it
        // would leak.
        Close();
        return RegOpenKeyExA(parent, path.c_str(), 0, sam, &m_h);
    }
    LONG Create(HKEY parent, const std::string& path) {
        Close();
        return RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &m_h, nullptr);
    }
    void Close() {
        if (m_h)
            RegCloseKey(m_h);
        m_h = nullptr;
    }
    HKEY Get() const { return m_h; }

    LONG SetString(const char* name, const std::string& value) {
        return RegSetValueExA(m_h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              DWORD(value.size() + 1));
    }
    LONG SetDword(const char* name, DWORD value) {
        return RegSetValueExA(m_h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value);
    }
    // Asks for the size first, then for the data. *pValue is written only on success, and the
    // Optional functions rely on that to leave defaults in place.
    LONG GetString(const char* name, std::string* pValue) const {
        DWORD type = 0, cb = 0;
        LONG err = RegQueryValueExA(m_h, name, nullptr, &type, nullptr, &cb);
        if (err != ERROR_SUCCESS)
            return err;
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return ERROR_INVALID_DATA;
        // One byte more than reported, zeroed, so the text ends in a null even if the value was
        // stored without one.
        std::string buf(cb + 1, '\0');
        err = RegQueryValueExA(m_h, name, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &cb);
        if (err != ERROR_SUCCESS)
            return err;
        // Cuts to the bytes actually returned, then at the first null. For "abc" stored with its
        // terminator, cb is 4, the buffer 5, and the result has length 3.
        buf.resize(std::min<size_t>(cb, buf.size()));
        buf.resize(std::strlen(buf.c_str()));
        *pValue = buf;
        return ERROR_SUCCESS;
    }
    LONG GetDword(const char* name, DWORD* pValue) const {
        DWORD type = 0, value = 0, cb = sizeof value;
        LONG err = RegQueryValueExA(m_h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb);
        // Data larger than a number is a value of the wrong kind, like one of another type.
        if (err == ERROR_MORE_DATA)
            return ERROR_INVALID_DATA;
        if (err != ERROR_SUCCESS)
            return err;
        if (type != REG_DWORD || cb != sizeof value)
            return ERROR_INVALID_DATA;
        *pValue = value;
        return ERROR_SUCCESS;
    }
    LONG GetGuid(const char* name, GUID* pValue) const {
        std::string text;
        LONG err = GetString(name, &text);
        if (err != ERROR_SUCCESS)
            return err;
        return ZorGuidFromString(text, pValue) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
    }
    // Lists the names in the registry's own order. On an error the names found so far stay in the
    // list, so callers must look at the result first.
    LONG SubKeys(std::vector<std::string>* pNames) const {
        pNames->clear();
        for (DWORD i = 0;; ++i) {
            char name[256];
            // Set again on each turn, because the call replaces the buffer size with the length of
            // the name it returned.
            DWORD cch = sizeof name;
            LONG err = RegEnumKeyExA(m_h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (err == ERROR_NO_MORE_ITEMS)
                return ERROR_SUCCESS;
            if (err != ERROR_SUCCESS)
                return err;
            pNames->emplace_back(name, std::min<size_t>(cch, std::strlen(name)));
        }
    }

private:
    HKEY m_h = nullptr;
};

// Deletes a key with everything below it; a key that is not there is an error the caller sees.
LONG DeleteTree(HKEY parent, const std::string& name) {
    {
        Key key;
        LONG err = key.Open(parent, name, KEY_ALL_ACCESS);
        if (err != ERROR_SUCCESS)
            return err;
        // The names are collected before anything is deleted; deleting while enumerating by index
        // would shift the remaining subkeys and skip some.
        std::vector<std::string> children;
        err = key.SubKeys(&children);
        if (err != ERROR_SUCCESS)
            return err;
        for (const std::string& child : children) {
            err = DeleteTree(key.Get(), child);
            // A child that has vanished in the meantime is what was wanted, so only other errors
            // stop the deletion. What was deleted up to then stays deleted.
            if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND)
                return err;
        }
    }
    return RegDeleteKeyA(parent, name.c_str());
}

std::string CategoryPath(const CLSID& category) { return "CLSID\\" + ZorGuidToString(category); }

std::string InstancePath(const CLSID& category, const std::string& instance) {
    return CategoryPath(category) + "\\Instance\\" + instance;
}

// Pads to four digits, so 7 becomes "0007". Larger numbers just grow: 10000 becomes "10000", which
// as text sorts before "9999", and that is why IndexedSubKeys compares by value.
std::string IndexName(size_t i) {
    char s[16];
    std::snprintf(s, sizeof s, "%04u", unsigned(i));
    return s;
}

// Subkeys named by number, in numeric order whatever order the registry lists them in.
LONG IndexedSubKeys(const Key& key, std::vector<std::string>* pNames) {
    LONG err = key.SubKeys(pNames);
    if (err != ERROR_SUCCESS)
        return err;
    pNames->erase(std::remove_if(pNames->begin(), pNames->end(),
                                 [](const std::string& s) {
                                     // Names that are not numbers are passed over as not being
                                     // pins. At most nine digits keeps the value at or below
                                     // 999999999, so strtoul and the addition in NextIndex cannot
                                     // overflow.
                                     return s.empty() || s.size() > 9 ||
                                            s.find_first_not_of("0123456789") != std::string::npos;
                                 }),
                  pNames->end());
    std::sort(pNames->begin(), pNames->end(), [](const std::string& a, const std::string& b) {
        return std::strtoul(a.c_str(), nullptr, 10) < std::strtoul(b.c_str(), nullptr, 10);
    });
    return ERROR_SUCCESS;
}

// The number after the highest numbered subkey.
LONG NextIndex(const Key& key, size_t* pNext) {
    std::vector<std::string> names;
    LONG err = IndexedSubKeys(key, &names);
    if (err != ERROR_SUCCESS)
        return err;
    *pNext = names.empty() ? 0 : std::strtoul(names.back().c_str(), nullptr, 10) + 1;
    return ERROR_SUCCESS;
}

// Media types as one value: "{major}/{subtype}" pairs separated by "; ".
std::string TypesText(const std::vector<ZorPinTypeEntry>& types) {
    std::string text;
    for (const ZorPinTypeEntry& t : types) {
        if (!text.empty())
            text += "; ";
        text += ZorGuidToString(t.major) + "/" + ZorGuidToString(t.minor);
    }
    return text;
}

// Mediums as one value: "{medium} data1 data2" triples separated by "; ", data in hexadecimal.
std::string MediumsText(const std::vector<REGPINMEDIUM>& mediums) {
    std::string text;
    for (const REGPINMEDIUM& m : mediums) {
        char data[32];
        // Fixed width: the values 1 and 0 become " 00000001 00000000". ParseMediums depends on
        // these positions.
        std::snprintf(data, sizeof data, " %08X %08X", unsigned(m.dw1), unsigned(m.dw2));
        if (!text.empty())
            text += "; ";
        text += ZorGuidToString(m.clsMedium) + data;
    }
    return text;
}

// Undoes the joining of TypesText and MediumsText. Empty text gives an empty list, so a pin
// without types survives being written and read.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find("; ", i);
        if (j == std::string::npos)
            j = text.size();
        items.push_back(text.substr(i, j - i));
        // Steps over the two characters of the separator. For "a; b" the first item ends at 1 and
        // the next starts at 3; after the last item i lies past the end and the loop stops.
        i = j + 2;
    }
    return items;
}

bool ParseTypes(const std::string& text, std::vector<ZorPinTypeEntry>* pTypes) {
    pTypes->clear();
    for (const std::string& item : SplitList(text)) {
        ZorPinTypeEntry t;
        // An item is exactly 77 characters: 38 for a braced id, the slash at 38, and another 38
        // from position 39. One bad item rejects the whole list, leaving pTypes partly filled.
        if (item.size() != 77 || item[38] != '/' || !ZorGuidFromString(item.substr(0, 38), &t.major) ||
            !ZorGuidFromString(item.substr(39), &t.minor))
            return false;
        pTypes->push_back(t);
    }
    return true;
}

bool ParseHex32(const std::string& s, DWORD* pValue) {
    // Checked by hand because strtoul would also accept spaces, a sign or a "0x" prefix, and would
    // stop quietly at a bad character.
    if (s.size() != 8 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    *pValue = DWORD(std::strtoul(s.c_str(), nullptr, 16));
    return true;
}

bool ParseMediums(const std::string& text, std::vector<REGPINMEDIUM>* pMediums) {
    pMediums->clear();
    for (const std::string& item : SplitList(text)) {
        REGPINMEDIUM m = {};
        // 38 characters of id, a space at 38, eight digits from 39, a space at 47 and eight digits
        // from 48 make 56.
        if (item.size() != 56 || item[38] != ' ' || item[47] != ' ' ||
            !ZorGuidFromString(item.substr(0, 38), &m.clsMedium) || !ParseHex32(item.substr(39, 8), &m.dw1) ||
            !ParseHex32(item.substr(48, 8), &m.dw2))
            return false;
        pMediums->push_back(m);
    }
    return true;
}

// Values equal to the default are mostly left out, and ReadPin takes absence as the default. The
// function does not remove old values, so a caller replacing a pin must delete its key first or
// leftovers would be read as part of the new one.
LONG WritePin(HKEY pins, const std::string& keyName, const ZorPinEntry& pin) {
    Key key;
    LONG err = key.Create(pins, keyName);
    if (err != ERROR_SUCCESS)
        return err;
    if (!pin.name.empty() && (err = key.SetString("Name", ZorToUtf8(pin.name))) != ERROR_SUCCESS)
        return err;
    const struct {
        const char* name;
        DWORD value;
    } flags[] = {{"Output", pin.bOutput},
                 {"Rendered", pin.bRendered},
                 {"Zero", pin.bZero},
                 {"Many", pin.bMany}};
    for (const auto& f : flags)
        if ((err = key.SetDword(f.name, f.value)) != ERROR_SUCCESS)
            return err;
    if (pin.cInstances && (err = key.SetDword("Instances", pin.cInstances)) != ERROR_SUCCESS)
        return err;
    if (pin.category != GUID_NULL &&
        (err = key.SetString("Category", ZorGuidToString(pin.category))) != ERROR_SUCCESS)
        return err;
    if (pin.connectsToFilter != CLSID_NULL &&
        (err = key.SetString("ConnectsToFilter", ZorGuidToString(pin.connectsToFilter))) != ERROR_SUCCESS)
        return err;
    if (!pin.connectsToPin.empty() &&
        (err = key.SetString("ConnectsToPin", ZorToUtf8(pin.connectsToPin))) != ERROR_SUCCESS)
        return err;
    // Written even when the list is empty, unlike the mediums below.
    if ((err = key.SetString("MediaTypes", TypesText(pin.types))) != ERROR_SUCCESS)
        return err;
    if (!pin.mediums.empty() && (err = key.SetString("Mediums", MediumsText(pin.mediums))) != ERROR_SUCCESS)
        return err;
    return ERROR_SUCCESS;
}

// Optional values: absent means the default; present but unreadable is damage.
LONG OptionalString(const Key& key, const char* name, std::string* pValue) {
    LONG err = key.GetString(name, pValue);
    return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}
LONG OptionalGuid(const Key& key, const char* name, GUID* pValue) {
    LONG err = key.GetGuid(name, pValue);
    return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}
LONG OptionalFlag(const Key& key, const char* name, bool* pValue) {
    DWORD v = 0;
    LONG err = key.GetDword(name, &v);
    if (err == ERROR_SUCCESS)
        *pValue = v != 0;
    return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}

// Builds the pin in a local and assigns it at the end, so a failure halfway leaves *pPin
// untouched. A malformed type or medium list is reported as ERROR_INVALID_DATA, which makes
// ListEntries pass over the whole entry.
LONG ReadPin(HKEY pins, const std::string& keyName, ZorPinEntry* pPin) {
    Key key;
    LONG err = key.Open(pins, keyName);
    if (err != ERROR_SUCCESS)
        return err;
    ZorPinEntry pin;
    std::string text;
    if ((err = OptionalString(key, "Name", &text)) != ERROR_SUCCESS)
        return err;
    pin.name = ZorFromUtf8(text);
    if ((err = OptionalFlag(key, "Output", &pin.bOutput)) != ERROR_SUCCESS ||
        (err = OptionalFlag(key, "Rendered", &pin.bRendered)) != ERROR_SUCCESS ||
        (err = OptionalFlag(key, "Zero", &pin.bZero)) != ERROR_SUCCESS ||
        (err = OptionalFlag(key, "Many", &pin.bMany)) != ERROR_SUCCESS)
        return err;
    DWORD instances = 0;
    err = key.GetDword("Instances", &instances);
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND)
        return err;
    pin.cInstances = instances;
    if ((err = OptionalGuid(key, "Category", &pin.category)) != ERROR_SUCCESS ||
        (err = OptionalGuid(key, "ConnectsToFilter", &pin.connectsToFilter)) != ERROR_SUCCESS)
        return err;
    // OptionalString leaves its output alone when the value is absent. Without this reset, a pin
    // with no "ConnectsToPin" would take over its own name; the same holds for the two lists that
    // follow.
    text.clear();
    if ((err = OptionalString(key, "ConnectsToPin", &text)) != ERROR_SUCCESS)
        return err;
    pin.connectsToPin = ZorFromUtf8(text);

    text.clear();
    if ((err = OptionalString(key, "MediaTypes", &text)) != ERROR_SUCCESS)
        return err;
    if (!ParseTypes(text, &pin.types))
        return ERROR_INVALID_DATA;
    text.clear();
    if ((err = OptionalString(key, "Mediums", &text)) != ERROR_SUCCESS)
        return err;
    if (!ParseMediums(text, &pin.mediums))
        return ERROR_INVALID_DATA;
    *pPin = pin;
    return ERROR_SUCCESS;
}

// Finds the pin key of a named pin under an entry's Pins key.
LONG FindPinKey(const Key& pins, const std::wstring& name, std::string* pKeyName) {
    std::vector<std::string> names;
    LONG err = IndexedSubKeys(pins, &names);
    if (err != ERROR_SUCCESS)
        return err;
    const std::string utf8 = ZorToUtf8(name);
    for (const std::string& n : names) {
        Key pin;
        if (pin.Open(pins.Get(), n) != ERROR_SUCCESS)
            continue;
        std::string pinName;
        if (pin.GetString("Name", &pinName) == ERROR_SUCCESS && pinName == utf8) {
            *pKeyName = n;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

}  // namespace

// Gives 38 characters in upper case, so 40 bytes hold it with its terminator. This text serves as
// key name and as stored value alike.
std::string ZorGuidToString(const GUID& g) {
    char s[40];
    std::snprintf(s, sizeof s, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return s;
}

// Accepts digits of either case, and writes *pGuid only when the whole text is valid.
bool ZorGuidFromString(const std::string& text, GUID* pGuid) {
    // Fixed layout: braces, hyphens at 9, 14, 19 and 24, hexadecimal digits elsewhere.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    // Positions 1 to 36 less the four hyphens leave exactly 32 digits, so n cannot pass the end.
    uint8_t nibbles[32];
    size_t n = 0;
    for (size_t i = 1; i < 37; ++i) {
        const char c = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-')
                return false;
            continue;
        }
        int v = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (v < 0)
            return false;
        nibbles[n++] = uint8_t(v);
    }
    // Joins digits with the highest first: 1 and A give (1 << 4) | 10, which is 26.
    auto hex = [&](size_t from, size_t count) {
        uint32_t v = 0;
        for (size_t i = 0; i < count; ++i)
            v = (v << 4) | nibbles[from + i];
        return v;
    };
    GUID g;
    g.Data1 = hex(0, 8);
    g.Data2 = uint16_t(hex(8, 4));
    g.Data3 = uint16_t(hex(12, 4));
    // The last eight bytes take two digits each, from digit 16 for the first to digit 30 for the
    // last.
    for (size_t i = 0; i < 8; ++i)
        g.Data4[i] = uint8_t(hex(16 + 2 * i, 2));
    *pGuid = g;
    return true;
}

std::string ZorToUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        // A wchar_t here holds a whole code point, so surrogates have no place in the text. They
        // and values above 0x10FFFF become U+FFFD, the replacement character.
        uint32_t c = uint32_t(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // The lead byte carries the top bits and each following byte six more. U+00E9 becomes
            // C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring ZorFromUtf8(const std::string& text) {
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = uint8_t(text[i]);
        // The top bits of the lead byte give the length of the sequence; 0 marks a byte that
        // cannot start one, such as a stray continuation byte.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len != 0 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const uint8_t cont = uint8_t(text[i + k]);
            ok = (cont & 0xC0) == 0x80;
            // Six bits are added per byte. For E2 82 AC, c goes from 2 to 130 to 8364, which is
            // U+20AC.
            c = (c << 6) | (cont & 0x3F);
        }
        if (!ok) {
            out += wchar_t(0xFFFD);
            // Only one byte is skipped, so decoding picks up again at the next valid character. A
            // sequence cut off after E2 82 gives two replacement characters.
            ++i;
            continue;
        }
        out += wchar_t(c);
        i += len;
    }
    return out;
}

namespace zor_mapper {

HRESULT ReadEntry(const CLSID& category, const std::string& instance, ZorFilterEntry* pEntry) {
    CStoreLock lock;
    Key key;
    LONG err = key.Open(HKEY_CLASSES_ROOT, InstancePath(category, instance));
    if (err != ERROR_SUCCESS)
        return FromWin32(err);
    ZorFilterEntry entry;
    entry.category = category;
    entry.instance = instance;
    std::string name;
    // The class id is the one value an entry must have; the friendly name and the merit may be
    // absent.
    if ((err = key.GetGuid("CLSID", &entry.clsid)) != ERROR_SUCCESS ||
        (err = OptionalString(key, "FriendlyName", &name)) != ERROR_SUCCESS)
        return FromWin32(err);
    entry.name = ZorFromUtf8(name);
    err = key.GetDword("Merit", &entry.merit);
    if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND)
        return FromWin32(err);
    Key pins;
    // An entry whose Pins key cannot be opened is read as having no pins. Once it is open, one
    // unreadable pin fails the whole entry.
    if (pins.Open(key.Get(), "Pins") == ERROR_SUCCESS) {
        std::vector<std::string> names;
        if ((err = IndexedSubKeys(pins, &names)) != ERROR_SUCCESS)
            return FromWin32(err);
        for (const std::string& n : names) {
            ZorPinEntry pin;
            if ((err = ReadPin(pins.Get(), n, &pin)) != ERROR_SUCCESS)
                return FromWin32(err);
            entry.pins.push_back(pin);
        }
    }
    *pEntry = entry;
    return S_OK;
}

// Replaces an entry as a whole: the old key is deleted with its pins, then header and pins are
// written anew. If a later step fails, the old entry is already gone and the new one may be
// incomplete.
HRESULT WriteEntry(const ZorFilterEntry& entry) {
    CStoreLock lock;
    HRESULT hr = DeleteEntry(entry.category, entry.instance);
    // Nothing to delete is the normal case for a first registration.
    if (FAILED(hr) && hr != kNotFound)
        return hr;
    hr = WriteHeader(entry.category, entry.instance, entry.clsid, entry.name, entry.merit);
    if (FAILED(hr))
        return hr;
    Key pins;
    LONG err = pins.Create(HKEY_CLASSES_ROOT, InstancePath(entry.category, entry.instance) + "\\Pins");
    // Pins are numbered by position, so ReadEntry returns them in the order given here.
    for (size_t i = 0; err == ERROR_SUCCESS && i < entry.pins.size(); ++i)
        err = WritePin(pins.Get(), IndexName(i), entry.pins[i]);
    return FromWin32(err);
}

// Returns the not-found code both when the category has no Instance key and when the instance
// itself is missing.
HRESULT DeleteEntry(const CLSID& category, const std::string& instance) {
    CStoreLock lock;
    Key parent;
    LONG err = parent.Open(HKEY_CLASSES_ROOT, CategoryPath(category) + "\\Instance", KEY_ALL_ACCESS);
    if (err == ERROR_SUCCESS)
        err = DeleteTree(parent.Get(), instance);
    return FromWin32(err);
}

// Tries the instance named after the class id first, which needs no listing, and only then
// searches the category. The first match in registry order is returned.
HRESULT FindInstance(const CLSID& category, const CLSID& clsid, std::string* pInstance) {
    CStoreLock lock;
    const std::string byId = ZorGuidToString(clsid);
    Key key;
    LONG err = key.Open(HKEY_CLASSES_ROOT, InstancePath(category, byId));
    GUID stored;
    // The name alone proves nothing, since an instance may be called anything; the stored class id
    // decides.
    if (err == ERROR_SUCCESS && key.GetGuid("CLSID", &stored) == ERROR_SUCCESS && stored == clsid) {
        *pInstance = byId;
        return S_OK;
    }
    Key instances;
    err = instances.Open(HKEY_CLASSES_ROOT, CategoryPath(category) + "\\Instance");
    if (err != ERROR_SUCCESS)
        return FromWin32(err);
    std::vector<std::string> names;
    if ((err = instances.SubKeys(&names)) != ERROR_SUCCESS)
        return FromWin32(err);
    for (const std::string& n : names) {
        Key entry;
        if (entry.Open(instances.Get(), n) == ERROR_SUCCESS &&
            entry.GetGuid("CLSID", &stored) == ERROR_SUCCESS && stored == clsid) {
            *pInstance = n;
            return S_OK;
        }
    }
    return kNotFound;
}

HRESULT DeleteEntryOf(const CLSID& category, const CLSID& clsid) {
    CStoreLock lock;
    std::string instance;
    HRESULT hr = FindInstance(category, clsid, &instance);
    return FAILED(hr) ? hr : DeleteEntry(category, instance);
}

// Deletes the named instance only if it does not belong to another class, which is answered as not
// found. An entry whose class id cannot be read is deleted too, so damaged ones can still be
// removed.
HRESULT DeleteEntryNamed(const CLSID& category, const std::string& instance, const CLSID& clsid) {
    CStoreLock lock;
    Key key;
    LONG err = key.Open(HKEY_CLASSES_ROOT, InstancePath(category, instance));
    if (err != ERROR_SUCCESS)
        return FromWin32(err);
    GUID stored;
    if (key.GetGuid("CLSID", &stored) == ERROR_SUCCESS && stored != clsid)
        return kNotFound;
    // Releases this handle before the key it refers to is deleted.
    key.Close();
    return DeleteEntry(category, instance);
}

// Creates the entry if needed and overwrites its three values, leaving existing pins alone.
// WriteEntry therefore deletes first, when the pins are to be replaced as well.
HRESULT WriteHeader(const CLSID& category, const std::string& instance, const CLSID& clsid,
                    const std::wstring& name, DWORD merit) {
    CStoreLock lock;
    Key key;
    LONG err = key.Create(HKEY_CLASSES_ROOT, InstancePath(category, instance));
    if (err == ERROR_SUCCESS)
        err = key.SetString("FriendlyName", ZorToUtf8(name));
    if (err == ERROR_SUCCESS)
        err = key.SetString("CLSID", ZorGuidToString(clsid));
    if (err == ERROR_SUCCESS)
        err = key.SetDword("Merit", merit);
    return FromWin32(err);
}

// Adds a pin to an existing entry or replaces the pin of the same name. The entry itself is not
// created: if it is missing, the error from Open is returned.
HRESULT WritePinByName(const CLSID& category, const std::string& instance, const ZorPinEntry& pin) {
    CStoreLock lock;
    Key entry;
    LONG err = entry.Open(HKEY_CLASSES_ROOT, InstancePath(category, instance), KEY_ALL_ACCESS);
    if (err != ERROR_SUCCESS)
        return FromWin32(err);
    Key pins;
    if ((err = pins.Create(entry.Get(), "Pins")) != ERROR_SUCCESS)
        return FromWin32(err);
    std::string keyName;
    err = FindPinKey(pins, pin.name, &keyName);
    if (err == ERROR_SUCCESS) {
        // The old key goes completely, so that optional values the new pin lacks do not linger.
        // Its number is used again, which keeps the pin's place in the order.
        if ((err = DeleteTree(pins.Get(), keyName)) != ERROR_SUCCESS)
            return FromWin32(err);
    } else if (err == ERROR_FILE_NOT_FOUND) {
        size_t next = 0;
        if ((err = NextIndex(pins, &next)) != ERROR_SUCCESS)
            return FromWin32(err);
        keyName = IndexName(next);
    } else {
        return FromWin32(err);
    }
    return FromWin32(WritePin(pins.Get(), keyName, pin));
}

HRESULT AddPinType(const CLSID& category, const std::string& instance, const std::wstring& pinName,
                   const ZorPinTypeEntry& type) {
    CStoreLock lock;
    Key pins;
    LONG err = pins.Open(HKEY_CLASSES_ROOT, InstancePath(category, instance) + "\\Pins", KEY_ALL_ACCESS);
    std::string keyName;
    if (err == ERROR_SUCCESS)
        err = FindPinKey(pins, pinName, &keyName);
    if (err != ERROR_SUCCESS)
        return FromWin32(err);
    ZorPinEntry pin;
    if ((err = ReadPin(pins.Get(), keyName, &pin)) != ERROR_SUCCESS)
        return FromWin32(err);
    // A pair that is already listed is a success with nothing written, so repeating a registration
    // does not lengthen the list. Both major and minor must match.
    for (const ZorPinTypeEntry& t : pin.types)
        if (t.major == type.major && t.minor == type.minor)
            return S_OK;
    pin.types.push_back(type);
    Key key;
    if ((err = key.Open(pins.Get(), keyName, KEY_ALL_ACCESS)) != ERROR_SUCCESS)
        return FromWin32(err);
    // Only this value is rewritten; the pin's other values stay as they are.
    return FromWin32(key.SetString("MediaTypes", TypesText(pin.types)));
}

HRESULT DeletePin(const CLSID& category, const std::string& instance, const std::wstring& pinName) {
    CStoreLock lock;
    Key pins;
    LONG err = pins.Open(HKEY_CLASSES_ROOT, InstancePath(category, instance) + "\\Pins", KEY_ALL_ACCESS);
    std::string keyName;
    if (err == ERROR_SUCCESS)
        err = FindPinKey(pins, pinName, &keyName);
    if (err == ERROR_SUCCESS)
        err = DeleteTree(pins.Get(), keyName);
    return FromWin32(err);
}

HRESULT WriteCategory(const CLSID& category, DWORD merit, const std::wstring& description) {
    CStoreLock lock;
    Key key;
    LONG err = key.Create(HKEY_CLASSES_ROOT, CategoryPath(category));
    if (err == ERROR_SUCCESS)
        err = key.SetString("FriendlyName", ZorToUtf8(description));
    if (err == ERROR_SUCCESS)
        err = key.SetDword("Merit", merit);
    Key instance;
    // The empty Instance key marks the class as a filter category; without it ListCategories would
    // not report a category that has no entries yet. Entries already below it are kept.
    if (err == ERROR_SUCCESS)
        err = instance.Create(key.Get(), "Instance");
    return FromWin32(err);
}

HRESULT ListCategories(std::vector<CLSID>* pCategories) {
    CStoreLock lock;
    pCategories->clear();
    Key root;
    LONG err = root.Open(HKEY_CLASSES_ROOT, "CLSID");
    // A registry with no CLSID key yet has no categories, which is an empty list and not a
    // failure.
    if (err == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (err != ERROR_SUCCESS)
        return FromWin32(err);
    std::vector<std::string> names;
    if ((err = root.SubKeys(&names)) != ERROR_SUCCESS)
        return FromWin32(err);
    for (const std::string& n : names) {
        GUID category;
        Key instance;
        // The CLSID key also holds ordinary classes. Only a name that parses as an id and has an
        // Instance key below it counts as a category.
        if (ZorGuidFromString(n, &category) &&
            instance.Open(root.Get(), n + "\\Instance") == ERROR_SUCCESS)
            pCategories->push_back(category);
    }
    // The default category first, as most lookups are there.
    std::stable_partition(pCategories->begin(), pCategories->end(),
                          [](const CLSID& c) { return c == CLSID_LegacyAmFilterCategory; });
    return S_OK;
}

// Returns entries grouped by category, the default one first. A failure other than those passed
// over below ends the listing with the entries read so far still in *pEntries.
HRESULT ListEntries(std::vector<ZorFilterEntry>* pEntries) {
    CStoreLock lock;
    pEntries->clear();
    std::vector<CLSID> categories;
    HRESULT hr = ListCategories(&categories);
    if (FAILED(hr))
        return hr;
    for (const CLSID& category : categories) {
        Key instances;
        LONG err = instances.Open(HKEY_CLASSES_ROOT, CategoryPath(category) + "\\Instance");
        if (err != ERROR_SUCCESS)
            return FromWin32(err);
        std::vector<std::string> names;
        if ((err = instances.SubKeys(&names)) != ERROR_SUCCESS)
            return FromWin32(err);
        for (const std::string& n : names) {
            ZorFilterEntry entry;
            hr = ReadEntry(category, n, &entry);
            // An entry being removed by another process as we read is simply gone; one that is
            // malformed (a value of the wrong type, a class id that does not parse) is passed over
            // so that it cannot hide every other filter.
            if (hr == kNotFound || hr == HRESULT_FROM_WIN32(ERROR_INVALID_DATA))
                continue;
            if (FAILED(hr))
                return hr;
            pEntries->push_back(entry);
        }
    }
    return S_OK;
}

}  // namespace zor_mapper

bool ZorReadFilterEntry(const CLSID& clsid, ZorFilterEntry* pEntry) {
    if (!pEntry)
        return false;
    // Held across the list, the search and the read, so the instance found cannot be removed by
    // another thread before it is read.
    CStoreLock lock;
    std::vector<CLSID> categories;
    if (FAILED(zor_mapper::ListCategories(&categories)))
        return false;
    for (const CLSID& category : categories) {
        std::string instance;
        // The first category with a readable entry wins, and the default one is tried first. If an
        // entry is found but cannot be read, the search goes on; *pEntry is written only on
        // success.
        if (SUCCEEDED(zor_mapper::FindInstance(category, clsid, &instance)) &&
            SUCCEEDED(zor_mapper::ReadEntry(category, instance, pEntry)))
            return true;
    }
    return false;
}

std::vector<ZorFilterEntry> ZorListFilterEntries() {
    std::vector<ZorFilterEntry> entries;
    if (FAILED(zor_mapper::ListEntries(&entries)))
        entries.clear();
    return entries;
}
