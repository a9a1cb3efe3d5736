// The registry functions. An open key is a handle holding its root, its path and the access it
// was opened with; every call resolves the path in the current contents, so a key deleted
// meanwhile (by this or another process) answers ERROR_KEY_DELETED. Handles are checked against
// the table of open keys before use.
#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/registry_store.h"

using namespace zor_registry;

namespace {

struct COpenKey {
    int root;
    std::vector<std::string> path;  // names as given, compared folded
    REGSAM sam;
};

struct CHandleTable {
    std::mutex lock;
    std::set<COpenKey*> open;
};

CHandleTable& Handles() {
    static CHandleTable* table = new CHandleTable;  // never destroyed: usable from static destructors
    return *table;
}

int RootIndex(HKEY h) {
    const HKEY roots[kRootCount] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    for (int i = 0; i < kRootCount; ++i)
        if (h == roots[i])
            return i;
    return -1;
}

// Copies the key a handle names; false for a handle that is neither predefined nor open.
bool Lookup(HKEY h, COpenKey* out) {
    int root = RootIndex(h);
    if (root >= 0) {
        *out = COpenKey{root, {}, KEY_ALL_ACCESS};
        return true;
    }
    CHandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.open.find(reinterpret_cast<COpenKey*>(h));
    if (it == t.open.end())
        return false;
    *out = **it;
    return true;
}

HKEY NewHandle(const COpenKey& key) {
    COpenKey* k = new COpenKey(key);
    CHandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    t.open.insert(k);
    return reinterpret_cast<HKEY>(k);
}

bool Allowed(const COpenKey& k, REGSAM need) {
    return (k.sam & MAXIMUM_ALLOWED) || (k.sam & need) == need;
}

// Splits "a\b\c" into its names. Empty names (a leading or doubled backslash) are refused; a
// trailing backslash is ignored.
LONG SplitPath(LPCSTR sub, std::vector<std::string>* names) {
    names->clear();
    if (!sub)
        return ERROR_SUCCESS;
    std::string s = sub;
    if (!s.empty() && s.back() == '\\')
        s.pop_back();
    if (s.empty())
        return ERROR_SUCCESS;
    size_t start = 0;
    for (;;) {
        size_t cut = s.find('\\', start);
        std::string name = s.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxKeyName)
            return ERROR_INVALID_PARAMETER;
        names->push_back(name);
        if (cut == std::string::npos)
            return ERROR_SUCCESS;
        start = cut + 1;
    }
}

CKey* Resolve(const CTree& tree, int root, const std::vector<std::string>& path) {
    CKey* k = const_cast<CKey*>(&tree.roots[root]);
    for (const std::string& name : path) {
        k = k->FindChild(name);
        if (!k)
            return nullptr;
    }
    return k;
}

std::string ValueName(LPCSTR name) { return name ? name : ""; }

// Copies a name into a caller's buffer of *cch characters; the count returned excludes the
// terminator. ERROR_MORE_DATA leaves the buffer and the count alone.
LONG CopyName(const std::string& name, LPSTR buf, LPDWORD cch) {
    if (name.size() + 1 > *cch)
        return ERROR_MORE_DATA;
    memcpy(buf, name.c_str(), name.size() + 1);
    *cch = (DWORD)name.size();
    return ERROR_SUCCESS;
}

// Copies value data the way the query functions report it: ERROR_MORE_DATA with the size needed
// when the buffer is short, the size alone when there is no buffer. A string stored without its
// terminator is terminated in the buffer when there is room, so callers never read past it.
LONG CopyData(const CValue& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpType)
        *lpType = v.type;
    if (!lpcbData)
        return ERROR_SUCCESS;
    const DWORD size = (DWORD)v.data.size();
    if (!lpData) {
        *lpcbData = size;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    memcpy(lpData, v.data.data(), size);
    bool isString = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
    if (isString && (size == 0 || v.data.back() != '\0') && *lpcbData > size)
        lpData[size] = 0;
    *lpcbData = size;
    return ERROR_SUCCESS;
}

// The key a handle names, checked for the access a call needs.
LONG LookupFor(HKEY h, REGSAM need, COpenKey* out) {
    if (!Lookup(h, out))
        return ERROR_INVALID_HANDLE;
    return Allowed(*out, need) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The key a handle names, the names of a subkey path below it, and the whole path of that subkey
// from the root.
LONG LookupBelow(HKEY h, LPCSTR sub, COpenKey* base, std::vector<std::string>* names,
                 std::vector<std::string>* path) {
    if (!Lookup(h, base))
        return ERROR_INVALID_HANDLE;
    LONG r = SplitPath(sub, names);
    if (r != ERROR_SUCCESS)
        return r;
    *path = base->path;
    path->insert(path->end(), names->begin(), names->end());
    return ERROR_SUCCESS;
}

// For the open and create calls: LookupBelow, and the key a new handle for that subkey names, with
// the access asked for.
LONG LookupTarget(HKEY h, LPCSTR sub, REGSAM sam, COpenKey* base, std::vector<std::string>* names,
                  COpenKey* key) {
    const LONG r = LookupBelow(h, sub, base, names, &key->path);
    if (r != ERROR_SUCCESS)
        return r;
    key->root = base->root;
    key->sam = sam;
    return ERROR_SUCCESS;
}

// Whether the key at path exists, below a base key that must still exist itself.
LONG FindBelow(const COpenKey& base, const std::vector<std::string>& path) {
    return Read([&](const CTree& tree) -> LONG {
        if (!Resolve(tree, base.root, base.path))
            return ERROR_KEY_DELETED;
        return Resolve(tree, base.root, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

// Runs fn on the key an open handle names, under the store's read lock (ReadKey) or as a change
// (ModifyKey); ERROR_KEY_DELETED when the key is gone.
template <class Fn>
LONG ReadKey(const COpenKey& key, Fn fn) {
    return Read([&](const CTree& tree) -> LONG {
        CKey* k = Resolve(tree, key.root, key.path);
        return k ? fn(*k) : ERROR_KEY_DELETED;
    });
}

template <class Fn>
LONG ModifyKey(const COpenKey& key, Fn fn) {
    return Modify([&](CTree& tree, bool& changed) -> LONG {
        CKey* k = Resolve(tree, key.root, key.path);
        return k ? fn(*k, changed) : ERROR_KEY_DELETED;
    });
}

}  // namespace

ZOR_API LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                           PHKEY phkResult) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    COpenKey base, key;
    std::vector<std::string> names;
    LONG r = LookupTarget(hKey, lpSubKey, samDesired, &base, &names, &key);
    if (r != ERROR_SUCCESS)
        return r;
    r = FindBelow(base, key.path);
    if (r == ERROR_SUCCESS)
        *phkResult = NewHandle(key);
    return r;
}

ZOR_API LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                             REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                             PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!phkResult || !lpSubKey)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    COpenKey base, key;
    std::vector<std::string> names;
    LONG r = LookupTarget(hKey, lpSubKey, samDesired, &base, &names, &key);
    if (r != ERROR_SUCCESS)
        return r;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    // Most calls find the key already there; only a missing key takes the write path.
    r = FindBelow(base, key.path);
    if (r == ERROR_FILE_NOT_FOUND) {
        if (!Allowed(base, KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        r = ModifyKey(base, [&](CKey& baseKey, bool& changed) -> LONG {
            CKey* k = &baseKey;
            for (const std::string& name : names) {
                CKey* child = k->FindChild(name);
                if (!child) {
                    child = k->AddChild(name);
                    changed = true;
                    disposition = REG_CREATED_NEW_KEY;
                }
                k = child;
            }
            return ERROR_SUCCESS;
        });
    }
    if (r != ERROR_SUCCESS)
        return r;
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    *phkResult = NewHandle(key);
    return ERROR_SUCCESS;
}

ZOR_API LONG RegCloseKey(HKEY hKey) {
    if (RootIndex(hKey) >= 0)
        return ERROR_SUCCESS;
    CHandleTable& t = Handles();
    COpenKey* k = reinterpret_cast<COpenKey*>(hKey);
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (t.open.erase(k) == 0)
            return ERROR_INVALID_HANDLE;
    }
    delete k;
    return ERROR_SUCCESS;
}

ZOR_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                            const BYTE* lpData, DWORD cbData) {
    COpenKey key;
    const LONG r = LookupFor(hKey, KEY_SET_VALUE, &key);
    if (r != ERROR_SUCCESS)
        return r;
    if (!lpData && cbData > 0)
        return ERROR_NOACCESS;
    const std::string name = ValueName(lpValueName);
    if (name.size() > kMaxValueName)
        return ERROR_INVALID_PARAMETER;
    const std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    return ModifyKey(key, [&](CKey& k, bool& changed) -> LONG {
        CValue* v = k.FindValue(name);
        if (v && v->type == dwType && v->data == data)
            return ERROR_SUCCESS;  // already so: nothing to write
        if (v) {
            v->type = dwType;
            v->data = data;
        } else {
            k.values.push_back(CValue{name, dwType, data});
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

ZOR_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    COpenKey key;
    const LONG r = LookupFor(hKey, KEY_QUERY_VALUE, &key);
    if (r != ERROR_SUCCESS)
        return r;
    const std::string name = ValueName(lpValueName);
    return ReadKey(key, [&](CKey& k) -> LONG {
        CValue* v = k.FindValue(name);
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        return CopyData(*v, lpType, lpData, lpcbData);
    });
}

ZOR_API LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                           LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                           PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    COpenKey key;
    const LONG r = LookupFor(hKey, KEY_ENUMERATE_SUB_KEYS, &key);
    if (r != ERROR_SUCCESS)
        return r;
    return ReadKey(key, [&](CKey& k) -> LONG {
        if (dwIndex >= k.children.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = k.children.begin();
        std::advance(it, dwIndex);
        const LONG copied = CopyName(it->second->name, lpName, lpcchName);
        if (copied != ERROR_SUCCESS)
            return copied;
        // Keys carry no class and no write time here.
        if (lpClass && lpcchClass && *lpcchClass > 0) {
            lpClass[0] = '\0';
            *lpcchClass = 0;
        }
        if (lpftLastWriteTime)
            *lpftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

ZOR_API LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                           LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    COpenKey key;
    const LONG r = LookupFor(hKey, KEY_QUERY_VALUE, &key);
    if (r != ERROR_SUCCESS)
        return r;
    return ReadKey(key, [&](CKey& k) -> LONG {
        if (dwIndex >= k.values.size())
            return ERROR_NO_MORE_ITEMS;
        const CValue& v = k.values[dwIndex];
        const LONG copied = CopyName(v.name, lpValueName, lpcchValueName);
        if (copied != ERROR_SUCCESS)
            return copied;
        return CopyData(v, lpType, lpData, lpcbData);
    });
}

ZOR_API LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    COpenKey key;
    const LONG r = LookupFor(hKey, KEY_SET_VALUE, &key);
    if (r != ERROR_SUCCESS)
        return r;
    const std::string name = ValueName(lpValueName);
    return ModifyKey(key, [&](CKey& k, bool& changed) -> LONG {
        CValue* v = k.FindValue(name);
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        k.values.erase(k.values.begin() + (v - k.values.data()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Deletes a key that has no subkeys; "" deletes the key the handle names. A key with subkeys is
// refused with ERROR_ACCESS_DENIED, as the platform does.
ZOR_API LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    COpenKey base;
    std::vector<std::string> names, path;
    const LONG r = LookupBelow(hKey, lpSubKey, &base, &names, &path);
    if (r != ERROR_SUCCESS)
        return r;
    if (path.empty())
        return ERROR_ACCESS_DENIED;  // a root key cannot be deleted
    return Modify([&](CTree& tree, bool& changed) -> LONG {
        if (!Resolve(tree, base.root, base.path))
            return ERROR_KEY_DELETED;
        CKey* parent = Resolve(tree, base.root, std::vector<std::string>(path.begin(), path.end() - 1));
        CKey* k = parent ? parent->FindChild(path.back()) : nullptr;
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        if (!k->children.empty())
            return ERROR_ACCESS_DENIED;
        parent->children.erase(Fold(path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

ZOR_API LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    COpenKey base;
    std::vector<std::string> names, path;
    const LONG r = LookupBelow(hKey, lpSubKey, &base, &names, &path);
    if (r != ERROR_SUCCESS)
        return r;
    const bool keepKey = !lpSubKey || names.empty();
    return Modify([&](CTree& tree, bool& changed) -> LONG {
        if (!Resolve(tree, base.root, base.path))
            return ERROR_KEY_DELETED;
        CKey* k = Resolve(tree, base.root, path);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        if (keepKey) {
            changed = !k->children.empty() || !k->values.empty();
            k->children.clear();
            k->values.clear();
            return ERROR_SUCCESS;
        }
        CKey* parent = Resolve(tree, base.root, std::vector<std::string>(path.begin(), path.end() - 1));
        parent->children.erase(Fold(path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
}
