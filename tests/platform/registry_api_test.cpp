// What the registry functions answer, checked on both builds: here against our runtime, in the
// Windows build against the platform's own registry (under a scratch key of the current user), so
// the expected results are the platform's and not just our reading of its documentation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"

#ifdef _WIN32
#include <process.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

// A fresh, empty key to work under; removed with everything below it afterwards.
class RegistryApi : public ::testing::Test {
protected:
    // Each test starts from an empty key. Off Windows the registry is also redirected to a path in
    // a new temporary directory, and this is done before the first registry call.
    void SetUp() override {
#ifdef _WIN32
        m_root = HKEY_CURRENT_USER;
        m_path = "Software\\ZorConvRegistryApiTest-" + std::to_string(_getpid());
#else
        char tmpl[] = "/tmp/zorconv-regapi-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setenv("ZORCONV_REGISTRY", (m_dir + "/registry").c_str(), 1);
        m_root = HKEY_CLASSES_ROOT;
        m_path = "ApiTest";
#endif
        // Clears what an interrupted run with the same key name may have left, which would spoil
        // the created/opened checks. The key is normally absent, so the result is ignored.
        RegDeleteTreeA(m_root, m_path.c_str());
        ASSERT_EQ(RegCreateKeyExA(m_root, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_base,
                                  nullptr),
                  ERROR_SUCCESS);
    }
    // Undoes SetUp in reverse: the base handle is closed before its tree is deleted, and the
    // redirection stays in force until the last registry call is done.
    void TearDown() override {
        RegCloseKey(m_base);
        RegDeleteTreeA(m_root, m_path.c_str());
#ifndef _WIN32
        unsetenv("ZORCONV_REGISTRY");
        std::string cmd = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
#endif
    }

    // Creates the key and any missing levels above it, or opens the existing one. The caller
    // closes the handle. A failure is recorded but doesn't stop the test, and the caller then gets
    // null.
    HKEY Create(const char* sub, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
        HKEY hk = nullptr;
        LONG r = RegCreateKeyExA(m_base, sub, 0, nullptr, 0, sam, nullptr, &hk, disposition);
        EXPECT_EQ(r, ERROR_SUCCESS) << sub;
        return hk;
    }
    // Hands the result code back unchecked, since some tests expect the open to fail. The caller
    // closes the handle on success.
    HKEY Open(const char* sub, REGSAM sam, LONG* result) {
        HKEY hk = nullptr;
        *result = RegOpenKeyExA(m_base, sub, 0, sam, &hk);
        return hk;
    }
    // The size counts the terminator, so "Both" is stored as 5 bytes; the size checks in the tests
    // rely on this.
    static LONG SetString(HKEY hk, const char* name, const std::string& s) {
        return RegSetValueExA(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                              (DWORD)s.size() + 1);
    }
    // Lists direct subkeys in the order the registry gives them. Any error ends the loop, not just
    // the end of the list, so a handle without the right to enumerate yields an empty result.
    static std::vector<std::string> SubkeyNames(HKEY hk) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // Reset on each round because the call overwrites it with the length of the name it
            // returned.
            DWORD cch = sizeof name;
            if (RegEnumKeyExA(hk, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.push_back(name);
        }
        return names;
    }

    // The open key of the running test; Create and Open take their paths relative to it.
    HKEY m_base = nullptr;

private:
    HKEY m_root = nullptr;
    std::string m_path;
    std::string m_dir;
};

TEST_F(RegistryApi, CreateReportsDispositionAndNamesIgnoreCase) {
    DWORD disp = 0;
    HKEY hk = Create("CLSID\\{ABC}\\InprocServer32", KEY_ALL_ACCESS, &disp);
    EXPECT_EQ(disp, (DWORD)REG_CREATED_NEW_KEY);
    RegCloseKey(hk);
    // The first call made all three levels, so this middle one already exists. hk now names {ABC},
    // whose direct subkey is InprocServer32.
    hk = Create("clsid\\{abc}", KEY_ALL_ACCESS, &disp);
    EXPECT_EQ(disp, (DWORD)REG_OPENED_EXISTING_KEY);
    // Found in any case; listed with the case it was created with.
    LONG r;
    HKEY sub = Open("CLSID\\{ABC}\\INPROCSERVER32", KEY_READ, &r);
    EXPECT_EQ(r, ERROR_SUCCESS);
    RegCloseKey(sub);
    EXPECT_EQ(SubkeyNames(hk), std::vector<std::string>{"InprocServer32"});
    ASSERT_EQ(SetString(hk, "ThreadingModel", "Both"), ERROR_SUCCESS);
    // With no data buffer the query only reports the size: 4 characters of "Both" and the
    // terminator make 5.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(hk, "THREADINGMODEL", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    RegCloseKey(hk);

    HKEY missing = Open("Missing", KEY_READ, &r);
    EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
}

// Values are written through one handle and read back through a second, read-only one, opened
// after the first is closed.
TEST_F(RegistryApi, ValuesRoundTripWithTheirTypes) {
    // Every byte value once, so zeros, line breaks and bytes above 127 must all survive storage.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back((char)i);
    static const char kMulti[] = "one\0two\0";  // plus the final terminator the literal adds
    static const char kAwkward[] = "C:\\dir\\\"x\"\r\n]";
    // Lengths are given explicitly where the data holds zeros: a std::string built from the bare
    // literal would stop at the first one and lose the terminator or the rest of the number.
    const struct {
        const char* name;
        DWORD type;
        std::string data;
    } kCases[] = {
        {"", REG_SZ, std::string("Zorvel Conversion Filter", 25)},
        {"ThreadingModel", REG_SZ, std::string("Both", 5)},
        {"Merit", REG_DWORD, std::string("\x01\x00\x60\x00", 4)},
        {"Blob", REG_BINARY, all},
        {"Void", REG_BINARY, ""},
        {"List", REG_MULTI_SZ, std::string(kMulti, sizeof kMulti)},
        {"Quoted \"name\"\\ with = and ;", REG_SZ, std::string(kAwkward, sizeof kAwkward)},
    };
    HKEY hk = Create("Values");
    for (const auto& c : kCases)
        ASSERT_EQ(RegSetValueExA(hk, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                 (DWORD)c.data.size()),
                  ERROR_SUCCESS)
            << c.name;
    RegCloseKey(hk);
    LONG r;
    hk = Open("Values", KEY_READ, &r);
    ASSERT_EQ(r, ERROR_SUCCESS);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        DWORD type = 0, size = 0;
        ASSERT_EQ(RegQueryValueExA(hk, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.data.size());
        // The four extra characters show a write past the reported size. They also keep the buffer
        // non-empty for "Void", whose data has no bytes.
        std::string buf(size + 4, '#');
        ASSERT_EQ(RegQueryValueExA(hk, c.name, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(buf.substr(0, size), c.data);
        EXPECT_EQ(buf.substr(size), "####");
    }
    RegCloseKey(hk);
}

TEST_F(RegistryApi, QueryBufferRules) {
    HKEY hk = Create("Q");
    ASSERT_EQ(SetString(hk, "s", "hello"), ERROR_SUCCESS);
    // "hello" needs 6 bytes with its terminator. Offered 3, the call fails but still reports the
    // type and the 6 needed, so a caller can retry with a larger buffer.
    DWORD type = 0, size = 3;
    char buf[16] = "##############";
    EXPECT_EQ(RegQueryValueExA(hk, "s", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(hk, "s", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(buf, "hello");
    // Data and size may both be left out to ask for the type alone.
    EXPECT_EQ(RegQueryValueExA(hk, "s", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(hk, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // No default value was set.
    EXPECT_EQ(RegQueryValueExA(hk, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // An empty name and a null one both mean the default value.
    EXPECT_EQ(RegQueryValueExA(hk, "", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // A value set again keeps one entry, with the new type and data.
    DWORD d = 7, out = 0;
    // "S" matches the existing "s", so this replaces the string with a number instead of adding a
    // second value.
    ASSERT_EQ(RegSetValueExA(hk, "S", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4), ERROR_SUCCESS);
    size = 4;
    EXPECT_EQ(RegQueryValueExA(hk, "s", nullptr, &type, reinterpret_cast<BYTE*>(&out), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(out, 7u);
    char name[8];
    DWORD cch = sizeof name;
    // Index 1 is already past the end, which proves that only one value exists.
    EXPECT_EQ(RegEnumValueA(hk, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(hk);
}

TEST_F(RegistryApi, EnumerationOrderAndLimits) {
    HKEY hk = Create("E");
    for (const char* n : {"delta", "Alpha", "charlie", "Bravo"}) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(hk, n, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    for (const char* n : {"z", "y", "x"})
        ASSERT_EQ(SetString(hk, n, n), ERROR_SUCCESS);
    // Subkeys come sorted without regard to case. Values come in no documented order (ours in
    // the order they were first set, some implementations sorted): only the set is checked.
    EXPECT_EQ(SubkeyNames(hk), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
    char name[32];
    DWORD cch = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExA(hk, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = sizeof name;
    // Four subkeys use indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExA(hk, 4, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    std::set<std::string> values;
    for (DWORD i = 0; i < 3; ++i) {
        // The name length comes back without its terminator and the data size with it: "x" gives 1
        // and 2.
        DWORD ncch = sizeof name, type = 0, size = 0;
        ASSERT_EQ(RegEnumValueA(hk, i, name, &ncch, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        values.insert(name);
        EXPECT_EQ(ncch, 1u);
        EXPECT_EQ(size, 2u);
    }
    EXPECT_EQ(values, (std::set<std::string>{"x", "y", "z"}));
    DWORD ncch = sizeof name;
    EXPECT_EQ(RegEnumValueA(hk, 3, name, &ncch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // One byte is too small whichever value comes first, as all three hold one character and a
    // terminator.
    char data[1];
    DWORD size = sizeof data;
    ncch = sizeof name;
    EXPECT_EQ(RegEnumValueA(hk, 0, name, &ncch, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 2u);
    RegCloseKey(hk);
}

TEST_F(RegistryApi, DeletingKeysAndValues) {
    // This handle stays open while the tree above it is deleted, to check later what a handle to a
    // deleted key answers.
    HKEY leaf = Create("CLSID\\{X}\\InprocServer32");
    ASSERT_EQ(SetString(leaf, "ThreadingModel", "Both"), ERROR_SUCCESS);
    RegCloseKey(Create("CLSID\\{X}\\Extra\\Deeper"));
    RegCloseKey(Create("CLSID\\{Y}"));

    // A key with subkeys needs the tree delete; a missing one is not found either way.
    EXPECT_EQ(RegDeleteKeyA(m_base, "CLSID\\{X}"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(m_base, "CLSID\\{Missing}"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(m_base, "CLSID\\{Missing}"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(leaf, "Missing"), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegDeleteTreeA(m_base, "clsid\\{x}"), ERROR_SUCCESS);
    LONG r;
    HKEY gone = Open("CLSID\\{X}", KEY_READ, &r);
    EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
    // The sibling {Y} must survive the deletion of {X}.
    HKEY clsid = Open("CLSID", KEY_READ, &r);
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(clsid), std::vector<std::string>{"{Y}"});
    RegCloseKey(clsid);
    // A handle into the deleted tree reports the deletion and can still be closed.
    EXPECT_EQ(SetString(leaf, "v", "x"), ERROR_KEY_DELETED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(leaf, "ThreadingModel", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(leaf), ERROR_SUCCESS);
    (void)gone;

    // The tree delete without a subkey empties the key and keeps it.
    HKEY y = Create("CLSID\\{Y}");
    RegCloseKey(Create("CLSID\\{Y}\\Sub"));
    ASSERT_EQ(SetString(y, "v", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(y, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(y).empty());
    // Not found, rather than deleted, shows that the handle still refers to a live key after its
    // contents are gone.
    EXPECT_EQ(RegQueryValueExA(y, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(y, "v"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(y);
    // The plain delete works now because the emptied key has no subkeys left.
    EXPECT_EQ(RegDeleteKeyA(m_base, "CLSID\\{Y}"), ERROR_SUCCESS);
}

TEST_F(RegistryApi, AccessFollowsTheRightsAsked) {
    HKEY w = Create("Rights");
    ASSERT_EQ(SetString(w, "v", "x"), ERROR_SUCCESS);
    // Gives the enumeration something to return; without a child, a permitted call would answer
    // that there are no more items.
    RegCloseKey(Create("Rights\\Child"));
    RegCloseKey(w);
    // Expected results for each set of rights. KEY_READ covers both querying and enumerating,
    // while KEY_QUERY_VALUE alone doesn't allow subkeys to be listed.
    const struct {
        REGSAM sam;
        LONG set;
        LONG query;
        LONG enumKeys;
    } kCases[] = {
        {KEY_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
        {KEY_WRITE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sam);
        LONG r;
        HKEY hk = Open("Rights", c.sam, &r);
        // Opening succeeds with each of these rights; the refusal comes only when the handle is
        // used for something it wasn't opened for.
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(SetString(hk, "v", "y"), c.set);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(hk, "v", nullptr, nullptr, nullptr, &size), c.query);
        char name[8];
        DWORD cch = sizeof name;
        EXPECT_EQ(RegEnumKeyExA(hk, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), c.enumKeys);
        RegCloseKey(hk);
    }
}

TEST_F(RegistryApi, ClosedHandlesAreRefused) {
    HKEY hk = Create("K");
    ASSERT_EQ(RegCloseKey(hk), ERROR_SUCCESS);
    // Nothing may be opened between the close and these calls: a new key could be given the same
    // handle value, and they would then act on it instead of being refused.
    EXPECT_EQ(RegCloseKey(hk), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetString(hk, "v", "x"), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(hk, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

}  // namespace
