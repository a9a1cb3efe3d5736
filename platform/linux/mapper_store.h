// The filter mapper's store: one entry per registered filter, kept in the registry so that it
// outlives the process and every process sees the same entries.
//
//   HKCR\CLSID\{category}\Instance\{instance}      instance: the filter's class id unless named
//       FriendlyName  REG_SZ      the filter's name
//       CLSID         REG_SZ      {class id}
//       Merit         REG_DWORD
//       Pins\0000 ...             one key per pin, in registration order
//           Name          REG_SZ      when the pin has one
//           Output, Rendered, Zero, Many   REG_DWORD 0 or 1
//           Instances     REG_DWORD   when not 0
//           Category, ConnectsToFilter, ConnectsToPin   REG_SZ when set
//           MediaTypes    REG_SZ      "{major}/{subtype}; {major}/{subtype}; ..."
//           Mediums       REG_SZ      "{medium} data1 data2; ..." (hexadecimal data), when any
//
// Few values per pin keep a registration to a few registry writes, each of which rewrites the
// file.
//
// Readers for tests and tools sit here beside the writers the mapper uses.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/guids.h"
#include "platform/linux/runtime.h"

#define ZOR_CXX_API __attribute__((visibility("default")))

struct ZorPinTypeEntry {
    GUID major = GUID_NULL;
    GUID minor = GUID_NULL;
};

struct ZorPinEntry {
    std::wstring name;  // empty for pins registered without one
    bool bOutput = false;
    bool bRendered = false;
    bool bZero = false;
    bool bMany = false;
    UINT cInstances = 0;
    GUID category = GUID_NULL;
    CLSID connectsToFilter = CLSID_NULL;
    std::wstring connectsToPin;
    std::vector<ZorPinTypeEntry> types;
    std::vector<REGPINMEDIUM> mediums;
};

struct ZorFilterEntry {
    CLSID category = CLSID_LegacyAmFilterCategory;
    std::string instance;  // key name under the category's Instance key
    CLSID clsid = CLSID_NULL;
    std::wstring name;
    DWORD merit = 0;
    std::vector<ZorPinEntry> pins;
};

// The entry of a class id: under the default category first, then under any other.
ZOR_CXX_API bool ZorReadFilterEntry(const CLSID& clsid, ZorFilterEntry* pEntry);
// Every entry of every category, in registry order within each category.
ZOR_CXX_API std::vector<ZorFilterEntry> ZorListFilterEntries();

// Text forms the store uses: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and UTF-8.
ZOR_CXX_API std::string ZorGuidToString(const GUID& guid);
ZOR_CXX_API bool ZorGuidFromString(const std::string& text, GUID* pGuid);
ZOR_CXX_API std::string ZorToUtf8(const std::wstring& text);
ZOR_CXX_API std::wstring ZorFromUtf8(const std::string& text);

// Writers used by the mapper. All results are HRESULTs; a registry failure becomes
// HRESULT_FROM_WIN32 of its error, a missing entry or pin HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
namespace zor_mapper {

// Reads one entry by category and instance key name.
HRESULT ReadEntry(const CLSID& category, const std::string& instance, ZorFilterEntry* pEntry);
// Writes an entry in full, replacing whatever the same key held.
HRESULT WriteEntry(const ZorFilterEntry& entry);
// Deletes the entry with its pins.
HRESULT DeleteEntry(const CLSID& category, const std::string& instance);
// Names the entry under a category whose CLSID value is the given class id.
HRESULT FindInstance(const CLSID& category, const CLSID& clsid, std::string* pInstance);
// Deletes the entry under a category whose CLSID value is the given class id.
HRESULT DeleteEntryOf(const CLSID& category, const CLSID& clsid);
// Deletes the named entry if it is the given class id's (or unreadable, so that a damaged
// entry can still be removed by name).
HRESULT DeleteEntryNamed(const CLSID& category, const std::string& instance, const CLSID& clsid);
// Sets the name and merit of an entry, creating it without pins when missing; pins stay.
HRESULT WriteHeader(const CLSID& category, const std::string& instance, const CLSID& clsid,
                    const std::wstring& name, DWORD merit);
// Adds a pin, or replaces the pin of the same name with its types dropped.
HRESULT WritePinByName(const CLSID& category, const std::string& instance, const ZorPinEntry& pin);
// Adds a media type to the named pin; a type the pin already has is not added twice.
HRESULT AddPinType(const CLSID& category, const std::string& instance, const std::wstring& pin,
                   const ZorPinTypeEntry& type);
// Removes the named pin.
HRESULT DeletePin(const CLSID& category, const std::string& instance, const std::wstring& pin);
// Creates a category key with its name and merit.
HRESULT WriteCategory(const CLSID& category, DWORD merit, const std::wstring& description);
// Every category holding an Instance key.
HRESULT ListCategories(std::vector<CLSID>* pCategories);
// Every entry, categories in registry order, the default category first.
HRESULT ListEntries(std::vector<ZorFilterEntry>* pEntries);

}  // namespace zor_mapper
