// The registry's storage: a tree of keys and values kept in one text file, read fresh whenever
// the file changes and written back atomically under a lock shared by all processes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/runtime.h"

namespace zor_registry {

struct CValue {
    std::string name;  // as written; "" is the default value
    DWORD type;
    std::string data;  // raw bytes
};

struct CKey {
    std::string name;  // as created
    std::map<std::string, std::unique_ptr<CKey>> children;  // by folded name, so sorted
    std::vector<CValue> values;                              // in the order they were first set

    CValue* FindValue(const std::string& name);
    CKey* FindChild(const std::string& name) const;
    CKey* AddChild(const std::string& name);
};

// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS.
constexpr int kRootCount = 4;
extern const char* const kRootNames[kRootCount];

struct CTree {
    CKey roots[kRootCount];
};

// Longest key name and value name the platform accepts; the file holds no longer ones either.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// Key names compare without regard to ASCII case.
std::string Fold(const std::string& s);

// Text form of a tree; Parse answers ERROR_BADDB for text it cannot read.
std::string Serialize(const CTree& tree);
LONG Parse(const std::string& text, CTree* tree);

// Where the file lives: $ZORCONV_REGISTRY, else $XDG_DATA_HOME/zorconv/registry, else
// ~/.local/share/zorconv/registry.
std::string RegistryPath();

// Runs fn on the current contents, without taking the file lock.
LONG Read(const std::function<LONG(const CTree&)>& fn);
// Runs fn on the current contents under the file lock; when fn sets changed, the tree is written
// back before the lock is released.
LONG Modify(const std::function<LONG(CTree&, bool& changed)>& fn);

}  // namespace zor_registry
