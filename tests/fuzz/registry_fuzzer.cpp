// The registry file of the Linux platform layer over arbitrary text: the parser, the text it
// writes back, and the query calls on what it parsed. Text the parser takes must come back the
// same through its own written form; the calls must list, open and read exactly the parsed keys
// and values, within the caller's buffers; text it refuses must fail every call, never look empty.
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/linux/registry_store.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zor_registry;

namespace {

std::string g_dir;
unsigned g_run = 0;

const HKEY kRoots[kRootCount] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};

// The file's escapes can spell names no call can pass: a NUL anywhere, a backslash in a key name
// (a path separator to the calls). Such names are listed, not looked up.
bool Nameable(const std::string& name, bool bKey)
{
    return name.find('\0') == std::string::npos && (!bKey || name.find('\\') == std::string::npos);
}

void CheckValues(HKEY h, const CKey& key)
{
    for (DWORD i = 0;; ++i) {
        char name[20000];
        DWORD cch = sizeof name, type = 0, cb = 0;
        const LONG r = RegEnumValueA(h, i, name, &cch, nullptr, &type, nullptr, &cb);
        if (i == key.values.size()) {
            FUZZ_CHECK(r == ERROR_NO_MORE_ITEMS);
            break;
        }
        FUZZ_CHECK(r == ERROR_SUCCESS);
        const CValue& v = key.values[i];
        FUZZ_CHECK(std::string(name, cch) == v.name && type == v.type && cb == v.data.size());

        if (!Nameable(v.name, false))
            continue;
        // Exactly the size asked for, so a write past it is caught; then one byte short.
        std::unique_ptr<BYTE[]> data(new BYTE[cb + 1]);
        DWORD got = cb;
        FUZZ_CHECK(RegQueryValueExA(h, v.name.c_str(), nullptr, &type, data.get(), &got) == ERROR_SUCCESS);
        FUZZ_CHECK(type == v.type && got == cb && std::memcmp(data.get(), v.data.data(), cb) == 0);
        if (cb > 0) {
            std::unique_ptr<BYTE[]> small(new BYTE[cb - 1]);
            got = cb - 1;
            FUZZ_CHECK(RegQueryValueExA(h, v.name.c_str(), nullptr, &type, small.get(), &got) == ERROR_MORE_DATA);
            FUZZ_CHECK(got == cb);
        }
    }
}

void CheckKey(HKEY h, const CKey& key)
{
    CheckValues(h, key);
    DWORD i = 0;
    for (const auto& child : key.children) {
        char name[4096];
        DWORD cch = sizeof name;
        FUZZ_CHECK(RegEnumKeyExA(h, i++, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS);
        FUZZ_CHECK(std::string(name, cch) == child.second->name);
        if (!Nameable(child.second->name, true))
            continue;
        HKEY sub = nullptr;
        FUZZ_CHECK(RegOpenKeyExA(h, name, 0, KEY_READ, &sub) == ERROR_SUCCESS);
        CheckKey(sub, *child.second);
        FUZZ_CHECK(RegCloseKey(sub) == ERROR_SUCCESS);
    }
    char name[4096];
    DWORD cch = sizeof name;
    FUZZ_CHECK(RegEnumKeyExA(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = FuzzScratchDir("registry");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTree tree;
    const LONG parsed = Parse(text, &tree);
    FUZZ_CHECK(parsed == ERROR_SUCCESS || parsed == ERROR_BADDB);
    if (parsed == ERROR_SUCCESS) {
        const std::string written = Serialize(tree);
        CTree again;
        FUZZ_CHECK(Parse(written, &again) == ERROR_SUCCESS);
        FUZZ_CHECK(Serialize(again) == written);
    }

    // The store caches what it parsed by the file's identity; a new name each run makes it read
    // this run's text.
    const std::string path = g_dir + "/registry-" + std::to_string(g_run++ % 2);
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f && std::fwrite(text.data(), 1, size, f) == size && std::fclose(f) == 0);
    setenv("ZORCONV_REGISTRY", path.c_str(), 1);
    for (int r = 0; r < kRootCount; ++r) {
        if (parsed == ERROR_SUCCESS) {
            CheckKey(kRoots[r], tree.roots[r]);
        } else {
            char name[256];
            DWORD cch = sizeof name;
            FUZZ_CHECK(RegEnumKeyExA(kRoots[r], 0, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_BADDB);
        }
    }
    unlink(path.c_str());
    return 0;
}
