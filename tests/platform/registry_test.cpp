// The registry: keys and values with the platform's results, deletion, access checks, the file it
// keeps (readable, escaped, seen by other processes) and what happens when that file is damaged
// or cannot be written.
#include <signal.h>

#include <string>
#include <vector>

#include "registry_fixture.h"

namespace {

using RegistryKeys = TempRegistry;

TEST_F(RegistryKeys, CreateReportsDispositionAndOpenIgnoresCase) {
    HKEY hk = nullptr;
    DWORD disp = 0;
    // One call makes the whole chain of CLSID, {ABC} and InprocServer32, and the disposition
    // speaks for the last key in the path.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{ABC}\\InprocServer32", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &hk, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, (DWORD)REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(hk), ERROR_SUCCESS);
    // The parent made on the way by the first call is found under a different case, so nothing new
    // is created. The handle stays open as the base for the relative open and the listing below.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "clsid\\{abc}", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &hk, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, (DWORD)REG_OPENED_EXISTING_KEY);

    // Relative to an open key, and the name keeps the case it was created with.
    HKEY sub = nullptr;
    EXPECT_EQ(RegOpenKeyExA(hk, "INPROCSERVER32", 0, KEY_READ, &sub), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    char name[64];
    DWORD cch = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(hk, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "InprocServer32");
    // The returned length leaves out the terminator: "InprocServer32" has 14 characters, although
    // 64 went in as the capacity.
    EXPECT_EQ(cch, 14u);
    EXPECT_EQ(RegCloseKey(hk), ERROR_SUCCESS);

    // The roots are kept apart.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "CLSID", 0, KEY_READ, &hk), ERROR_FILE_NOT_FOUND);
    // The variable still held the closed handle's value before this call, so null here shows that
    // a failed open clears the output.
    EXPECT_EQ(hk, nullptr);
}

TEST_F(RegistryKeys, OpenAndCreateErrors) {
    // A value that is not null goes in, so a null afterwards proves the call wrote it. The end of
    // each round puts it back for the next case.
    HKEY hk = reinterpret_cast<HKEY>(1);
    // An empty name at the start or in the middle of a path is malformed, while a single trailing
    // backslash is accepted. Opens use HKEY_CLASSES_ROOT and creates use HKEY_LOCAL_MACHINE, so a
    // key made by one case cannot make a later open succeed.
    static const struct { const char* path; LONG open; LONG create; } kCases[] = {
        {"Missing", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
        {"A\\\\B", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {"\\Lead", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {"Trailing\\", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, c.path, 0, KEY_READ, &hk), c.open);
        EXPECT_EQ(hk, nullptr);
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &hk, nullptr),
                  c.create);
        // Only the cases whose create succeeds leave a handle to close.
        if (hk)
            RegCloseKey(hk);
        hk = reinterpret_cast<HKEY>(1);
    }
    // The limit applies to a single name within the path: 255 characters is the platform's
    // maximum, and this is one more.
    std::string longName(256, 'k');
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &hk, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKeys, BadHandlesAreRefused) {
    HKEY hk = CreateKey("K");
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(RegCloseKey(hk), ERROR_SUCCESS);
    int notAKey = 0;
    // Four kinds of bad handle are tried: one already closed, the address of something that is not
    // a key, null, and a plain number cast to a handle. All seven calls must give the same result
    // for each, before they look at their other arguments.
    for (HKEY bad : {hk, reinterpret_cast<HKEY>(&notAKey), (HKEY) nullptr,
                     reinterpret_cast<HKEY>((ULONG_PTR)0x80000005u)}) {
        HKEY out = nullptr;
        DWORD size = 0;
        char name[8];
        DWORD cch = sizeof name;
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegOpenKeyExA(bad, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetString(bad, "v", "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExA(bad, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExA(bad, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyA(bad, "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteTreeA(bad, nullptr), ERROR_INVALID_HANDLE);
    }
    // The predefined roots need no opening and survive closing.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    // Writing through the root right after closing it shows that the close had no effect on it.
    EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, "RootValue", "ok"), ERROR_SUCCESS);
}

TEST_F(RegistryKeys, AccessFollowsTheRightsAsked) {
    HKEY w = CreateKey("Rights");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(SetString(w, "v", "x"), ERROR_SUCCESS);
    RegCloseKey(w);
    // Each row gives the rights asked for at open, then the results expected from setting a value,
    // querying it, listing subkeys and creating a subkey.
    static const struct { REGSAM sam; LONG set; LONG query; LONG enumKeys; LONG create; } kCases[] = {
        {KEY_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {KEY_WRITE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
        {KEY_QUERY_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    };
    // Counts the subkeys created so far, which decides what a permitted listing finds. KEY_READ
    // runs with n at 0 and gets no more items; KEY_WRITE then creates Sub0, so KEY_ALL_ACCESS
    // finds a subkey and succeeds.
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sam);
        HKEY hk = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Rights", 0, c.sam, &hk), ERROR_SUCCESS);
        EXPECT_EQ(SetString(hk, "v", "y"), c.set);
        // The right is checked before the name is looked up: a handle without it gets access
        // denied, and one with it learns that the value does not exist.
        EXPECT_EQ(RegDeleteValueA(hk, "nothing"), c.set == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : c.set);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(hk, "v", nullptr, nullptr, nullptr, &size), c.query);
        char name[8];
        DWORD cch = sizeof name;
        EXPECT_EQ(RegEnumKeyExA(hk, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
                  c.enumKeys == ERROR_SUCCESS ? (n ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS) : c.enumKeys);
        HKEY sub = nullptr;
        std::string subName = "Sub" + std::to_string(n);
        // Creation depends on the rights of the parent handle. The KEY_READ passed here applies
        // only to the new subkey's handle.
        LONG r = RegCreateKeyExA(hk, subName.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
        EXPECT_EQ(r, c.create);
        if (r == ERROR_SUCCESS) {
            RegCloseKey(sub);
            ++n;
        }
        RegCloseKey(hk);
    }
}

using RegistryValues = TempRegistry;

// One value to store and read back. The data holds the exact bytes, including a terminator only
// where the case spells one out, so its size is also the size the registry must report.
struct ValueCase {
    const char* label;
    std::string name;
    DWORD type;
    std::string data;
};

// Quotes, backslashes, line breaks, a bracket, DEL and UTF-8, with the terminator.
const char kAwkward[] = "C:\\dir\\\"x\"\r\n]\x7f\xc3\xa9";

std::vector<ValueCase> ValueCases() {
    // Holds each of the 256 byte values once, so the binary case covers every byte the file format
    // has to represent.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back((char)i);
    // Data with a zero byte is built with an explicit length, because a string made from a bare
    // literal would stop at the first zero. "Both\0" with length 5 therefore keeps its terminator.
    // An empty name stands for the key's default value.
    return {
        {"default string", "", REG_SZ, std::string("Zorvel Conversion Filter\0", 25)},
        {"string", "ThreadingModel", REG_SZ, std::string("Both\0", 5)},
        {"string without terminator", "Bare", REG_SZ, "abc"},
        {"empty string", "Empty", REG_SZ, std::string("\0", 1)},
        {"no data", "Nothing", REG_SZ, ""},
        {"dword", "Merit", REG_DWORD, std::string("\x01\x00\x60\x00", 4)},
        {"short dword", "Odd", REG_DWORD, std::string("\x01\x02", 2)},
        {"every byte", "Blob", REG_BINARY, all},
        {"empty binary", "Void", REG_BINARY, ""},
        {"multi string", "List", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"unusual type", "Typed", 0x12345678, "xyz"},
        // Content that would break the file's lines or quoting if written as is.
        {"awkward name", "a \"quoted\"\\ name\n=[x]@;", REG_SZ, std::string("v\0", 2)},
        {"awkward data", "Path", REG_SZ, std::string(kAwkward, sizeof kAwkward)},
        {"embedded zeros", "Zeros", REG_SZ, std::string("a\0b\0", 4)},
    };
}

// Queries each value twice, first for type and size alone and then for the data. The handle needs
// the right to query, and the values must already be set.
void ExpectValues(HKEY hk, const std::vector<ValueCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DWORD type = 0, size = 0;
        ASSERT_EQ(RegQueryValueExA(hk, c.name.c_str(), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        // A fatal check, because the buffer and the comparisons below are built from this size.
        ASSERT_EQ(size, c.data.size());
        // Four extra bytes act as a guard. The call is told only the exact size, so "abc" stored
        // without a terminator must leave "abc####": with no spare room, no terminator may be
        // added.
        std::string buf(size + 4, '#');
        DWORD got = size;
        ASSERT_EQ(RegQueryValueExA(hk, c.name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]),
                                   &got),
                  ERROR_SUCCESS);
        EXPECT_EQ(got, size);
        EXPECT_EQ(buf.substr(0, size), c.data);
        EXPECT_EQ(buf.substr(size), "####");  // nothing past the size given
    }
}

TEST_F(RegistryValues, RoundTripInThisProcessAndAnother) {
    const auto cases = ValueCases();
    HKEY hk = CreateKey("CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}");
    ASSERT_NE(hk, nullptr);
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExA(hk, c.name.c_str(), 0, c.type,
                                 reinterpret_cast<const BYTE*>(c.data.data()), (DWORD)c.data.size()),
                  ERROR_SUCCESS)
            << c.label;
    // Checks the values through the handle that wrote them, before the same cases are checked in a
    // child.
    ExpectValues(hk, cases);
    RegCloseKey(hk);

    // A fresh process reads them back from the file.
    EXPECT_EQ(RunInChild([&] {
                  HKEY k = nullptr;
                  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}", 0,
                                    KEY_READ, &k) != ERROR_SUCCESS)
                      return 2;
                  // Failures recorded in the child never reach the parent's test result, so they
                  // are turned into an exit status: 1 for a mismatch and 2 for a key that did not
                  // open. A failure recorded before the fork is inherited and would also give 1.
                  ExpectValues(k, cases);
                  return ::testing::Test::HasFailure() ? 1 : 0;
              }),
              0);
}

TEST_F(RegistryValues, FileIsReadableText) {
    HKEY hk = CreateKey("CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}\\InprocServer32");
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(SetString(hk, nullptr, "/opt/zorconv/ZorConvFilter.ax"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(hk, "ThreadingModel", "Both"), ERROR_SUCCESS);
    // Chosen so that the leading zeros show: the file must hold all eight hexadecimal digits,
    // 00600001, and not a shortened number.
    DWORD merit = 0x00600001;
    ASSERT_EQ(RegSetValueExA(hk, "Merit", 0, REG_DWORD, reinterpret_cast<BYTE*>(&merit), 4), ERROR_SUCCESS);
    RegCloseKey(hk);
    const std::string text = FileText();
    // "@" stands for the default value and other names are quoted. Each expected line includes its
    // line break, so extra text at its end would fail the search. The order of the lines is not
    // checked.
    for (const char* line : {
             "[HKEY_CLASSES_ROOT\\CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}\\InprocServer32]\n",
             "@=sz:\"/opt/zorconv/ZorConvFilter.ax\"\n",
             "\"ThreadingModel\"=sz:\"Both\"\n",
             "\"Merit\"=dword:00600001\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
}

TEST_F(RegistryValues, KeyNamesThatLookLikeSyntaxSurvive) {
    // Brackets, percent signs, semicolons and quotes also have a meaning in the file's own syntax,
    // so they must be escaped or otherwise kept apart when a key name is written. The last name is
    // UTF-8 and must come back byte for byte.
    static const char* kNames[] = {"a]b", "[x", "100%", "semi;colon", "quote\"", "tab\there", "\xc3\xa9t\xc3\xa9"};
    for (const char* n : kNames)
        RegCloseKey(CreateKey((std::string("Odd\\") + n).c_str()));
    // Exits with 2 if the parent key does not open, 1 if a name is lost or altered, and 0 if all
    // were found.
    EXPECT_EQ(RunInChild([&] {
                  HKEY k = nullptr;
                  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Odd", 0, KEY_READ, &k) != ERROR_SUCCESS)
                      return 2;
                  int found = 0;
                  char name[64];
                  for (DWORD i = 0;; ++i) {
                      DWORD cch = sizeof name;
                      if (RegEnumKeyExA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                          break;
                      // The names in the table differ from one another, so a listed key adds at
                      // most one to the count, and reaching seven means that each name came back
                      // unchanged.
                      for (const char* n : kNames)
                          found += std::string(name) == n;
                  }
                  return found == (int)(sizeof kNames / sizeof kNames[0]) ? 0 : 1;
              }),
              0);
}

TEST_F(RegistryValues, QueryBufferRules) {
    HKEY hk = CreateKey("Q");
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(SetString(hk, "s", "hello"), ERROR_SUCCESS);
    // The value takes 6 bytes, because SetString stores the terminator with "hello". A capacity of
    // 3 is therefore too small.
    DWORD type = 0, size = 3;
    char buf[16] = "##############";
    // Short buffer: ERROR_MORE_DATA, the size needed, the type; the buffer is left alone.
    EXPECT_EQ(RegQueryValueExA(hk, "s", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(buf[0], '#');
    // Size only, type only, existence only.
    size = 0;
    // Asks for "S" where "s" was stored: value names ignore case, just as key names do. A null
    // buffer makes this a size query, so the 0 passed in is not taken as a short buffer.
    EXPECT_EQ(RegQueryValueExA(hk, "S", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueExA(hk, "s", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(hk, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A null name means the default value. It was never set on this key, so the key exists but the
    // value is not found.
    EXPECT_EQ(RegQueryValueExA(hk, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // With a buffer but no size, the call has no bound for what it may write, so it refuses.
    EXPECT_EQ(RegQueryValueExA(hk, "s", nullptr, &type, reinterpret_cast<BYTE*>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
    // Null data is refused when the count claims there are bytes to read.
    EXPECT_EQ(RegSetValueExA(hk, "bad", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);

    // A string stored without its terminator gets one in the buffer when there is room.
    ASSERT_EQ(RegSetValueExA(hk, "bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
    // All 16 bytes are offered for a value of 3. The reported size stays 3, yet a zero must appear
    // after "abc": the buffer was filled with '#', so the string comparison would fail without it.
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(hk, "bare", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(buf, "abc");

    // Replacing a value keeps one value of that name, with the new type.
    DWORD d = 7;
    // Set under "S" and read back under "s", so the match that ignores case also decides which
    // value is replaced.
    ASSERT_EQ(RegSetValueExA(hk, "S", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4), ERROR_SUCCESS);
    DWORD out = 0;
    size = 4;
    EXPECT_EQ(RegQueryValueExA(hk, "s", nullptr, &type, reinterpret_cast<BYTE*>(&out), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(out, 7u);
    RegCloseKey(hk);
}

TEST_F(RegistryValues, EnumerationOrderAndLimits) {
    HKEY hk = CreateKey("E");
    ASSERT_NE(hk, nullptr);
    for (const char* n : {"delta", "Alpha", "charlie", "Bravo"})
        RegCloseKey(CreateKey((std::string("E\\") + n).c_str()));
    // Set in reverse alphabetical order, so a listing that sorted the values would start with "x"
    // and fail below.
    for (const char* n : {"z", "y", "x"})
        ASSERT_EQ(SetString(hk, n, n), ERROR_SUCCESS);

    // Subkeys come sorted without regard to case; values in the order they were first set.
    static const char* kKeys[] = {"Alpha", "Bravo", "charlie", "delta"};
    char name[32];
    for (DWORD i = 0; i < 4; ++i) {
        // Reset for each call, because it carries the capacity in and the length out.
        DWORD cch = sizeof name;
        ASSERT_EQ(RegEnumKeyExA(hk, i, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_STREQ(name, kKeys[i]);
    }
    DWORD cch = sizeof name;
    // Four subkeys have the indexes 0 to 3, so index 4 is the first past the end.
    EXPECT_EQ(RegEnumKeyExA(hk, 4, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    cch = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExA(hk, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    static const char* kValues[] = {"z", "y", "x"};
    for (DWORD i = 0; i < 3; ++i) {
        DWORD ncch = sizeof name, type = 0, size = 0;
        ASSERT_EQ(RegEnumValueA(hk, i, name, &ncch, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_STREQ(name, kValues[i]);
        // For "z" the name length is 1 without its terminator, while the data size is 2 because
        // the stored bytes include theirs.
        EXPECT_EQ(ncch, 1u);
        EXPECT_EQ(type, (DWORD)REG_SZ);
        EXPECT_EQ(size, 2u);
    }
    DWORD ncch = sizeof name;
    EXPECT_EQ(RegEnumValueA(hk, 3, name, &ncch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // The name fits but the data does not: one byte is offered for "z" and its terminator. The
    // call must fail and still report the 2 bytes needed.
    char data[1];
    DWORD size = sizeof data;
    ncch = sizeof name;
    EXPECT_EQ(RegEnumValueA(hk, 0, name, &ncch, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 2u);
    RegCloseKey(hk);
}

using RegistryDelete = TempRegistry;

TEST_F(RegistryDelete, KeyWithSubkeysNeedsTheTreeDelete) {
    // This handle is kept open on purpose while the tree above it is deleted, so that the later
    // checks can use it.
    HKEY hk = CreateKey("CLSID\\{X}\\InprocServer32");
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(SetString(hk, "ThreadingModel", "Both"), ERROR_SUCCESS);
    RegCloseKey(CreateKey("CLSID\\{X}\\Extra\\Deeper"));
    RegCloseKey(CreateKey("CLSID\\{Y}"));

    // The plain delete refuses because {X} has the subkeys InprocServer32 and Extra, and it must
    // leave them in place for the tree delete below.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{Missing}"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{Missing}"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);  // a root stays

    // The path differs in case from the one created, and the delete takes the whole branch with
    // it, including Extra and Deeper.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "clsid\\{x}"), ERROR_SUCCESS);
    // The helper returns its error as text, and 2 is ERROR_FILE_NOT_FOUND. Here the key itself can
    // no longer be opened.
    EXPECT_EQ(QueryString("CLSID\\{X}\\InprocServer32", "ThreadingModel"), "<error 2>");
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{X}", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // The sibling stays; the handle into the deleted tree now reports the deletion.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{Y}", 0, KEY_READ, &gone), ERROR_SUCCESS);
    RegCloseKey(gone);
    EXPECT_EQ(SetString(hk, "v", "x"), ERROR_KEY_DELETED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(hk, "ThreadingModel", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // A handle to a deleted key still has to be closed, and closing it succeeds.
    EXPECT_EQ(RegCloseKey(hk), ERROR_SUCCESS);
    // Creating it again does not revive stale handles' values.
    RegCloseKey(CreateKey("CLSID\\{X}\\InprocServer32"));
    // The same text as before with a different cause: the key opens again, but the new one starts
    // without the old value.
    EXPECT_EQ(QueryString("CLSID\\{X}\\InprocServer32", "ThreadingModel"), "<error 2>");
}

TEST_F(RegistryDelete, LeafKeysValuesAndEmptyingAKey) {
    HKEY hk = CreateKey("D\\Leaf");
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(SetString(hk, "a", "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(hk, "b", "2"), ERROR_SUCCESS);
    // Removes "a" under another case, so the second attempt with the original spelling finds
    // nothing.
    EXPECT_EQ(RegDeleteValueA(hk, "A"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(hk, "a"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryString("D\\Leaf", "b"), "2");
    // Deleting through the key's own handle with an empty name.
    EXPECT_EQ(RegDeleteKeyA(hk, ""), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(hk), ERROR_SUCCESS);
    EXPECT_EQ(QueryString("D\\Leaf", "b"), "<error 2>");

    // Creates D or opens it if it is there, then gives it both a nested subkey and a value, so
    // that the emptying below has both kinds of content to remove.
    HKEY d = CreateKey("D");
    RegCloseKey(CreateKey("D\\One\\Two"));
    ASSERT_EQ(SetString(d, "kept?", "no"), ERROR_SUCCESS);
    // A null path makes the tree delete work on what the handle's own key contains instead of on a
    // named subkey.
    EXPECT_EQ(RegDeleteTreeA(d, nullptr), ERROR_SUCCESS);  // empties D, keeps it
    char name[16];
    DWORD cch = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(d, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(QueryString("D", "kept?"), "<error 2>");
    // The plain delete now succeeds because no subkeys are left, even though a handle to the key
    // is still open.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "D"), ERROR_SUCCESS);
    RegCloseKey(d);
}

using RegistryFile = TempRegistry;

TEST_F(RegistryFile, DamagedFileIsReportedAndLeftAlone) {
    // Apart from the first three cases, which fail at the header, each text starts with a valid
    // header and breaks one rule of the format after it. The length given for the binary case
    // keeps its three trailing zero bytes.
    static const struct { const char* label; std::string text; } kCases[] = {
        {"no header", "[HKEY_CLASSES_ROOT\\CLSID]\n"},
        {"wrong header", "ZORCONV REGISTRY 9\n"},
        {"binary junk", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)},
        {"unknown root", "ZORCONV REGISTRY 1\n[HKEY_NOWHERE\\X]\n"},
        {"unclosed section", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X\n"},
        {"empty key name", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\\\X]\n"},
        {"bad key escape", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\%G1]\n"},
        {"value outside a key", "ZORCONV REGISTRY 1\n\"v\"=sz:\"x\"\n"},
        {"unterminated quote", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v=sz:\"x\"\n"},
        {"bad string escape", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v\"=sz:\"\\q\"\n"},
        {"cut escape", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v\"=sz:\"\\x4\n"},
        {"odd hex", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v\"=hex:0,12\n"},
        {"short dword", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v\"=dword:123\n"},
        {"unknown kind", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v\"=float:1.5\n"},
        {"huge type", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v\"=hex(99999999999):00\n"},
        {"no equals", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v\" sz:\"x\"\n"},
        {"trailing text", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"v\"=sz:\"x\"y\n"},
        // Longer than the calls take: listed, such a key could be neither opened nor copied out.
        {"key name too long", "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X\\" + std::string(256, 'k') + "]\n"},
        {"value name too long",
         "ZORCONV REGISTRY 1\n[HKEY_CLASSES_ROOT\\X]\n\"" + std::string(16384, 'v') + "\"=sz:\"x\"\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        WriteFileText(c.text);
        HKEY hk = nullptr;
        // Several of the texts do contain a well-formed section for X, yet opening it fails: one
        // bad line makes the whole file unusable, and no part of it is served.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "X", 0, KEY_READ, &hk), ERROR_BADDB);
        EXPECT_EQ(hk, nullptr);
        EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk,
                                  nullptr),
                  ERROR_BADDB);
        // Changes must be refused as well, since saving from a file that could not be fully read
        // would lose the rest of it.
        EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "x"), ERROR_BADDB);
        EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "X"), ERROR_BADDB);
        // Nothing overwrote what is there: whoever repairs it still has all of it.
        EXPECT_EQ(FileText(), c.text);
    }
    // Once repaired, the registry works again.
    WriteFileText("ZORCONV REGISTRY 1\n; a comment\r\n\n[HKEY_CLASSES_ROOT\\X]\r\n@=sz:\"ok\"\n");
    EXPECT_EQ(QueryString("X", nullptr), "ok");
}

TEST_F(RegistryFile, MutatedFilesNeverCrashTheReader) {
    // A file with every kind of entry, then many random corruptions of it: each is either read
    // (and can be written back) or refused as damaged, and nothing reads outside its buffers.
    HKEY hk = CreateKey("CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}\\InprocServer32");
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(SetString(hk, nullptr, "/x/ZorConvFilter.ax"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(hk, "Odd \"name\"\\", "line\nbreak"), ERROR_SUCCESS);
    DWORD d = 0x00600001;
    ASSERT_EQ(RegSetValueExA(hk, "Merit", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(hk, "Pins", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\x00\xff"), 3),
              ERROR_SUCCESS);
    RegCloseKey(hk);
    RegCloseKey(CreateKey("Odd\\a]b%"));
    // Each round starts again from this intact text, so damage does not build up from one round to
    // the next.
    const std::string good = FileText();
    // Mostly characters that matter to the syntax, so that edits reach the parser's special cases.
    // The list contains a zero byte, so its length comes from sizeof less one for the terminator;
    // strlen would stop early.
    static const char kBytes[] = "[]\\\"%@=:,;\n\r\x00\x7fxz09afAF";
    // A fixed seed makes every run produce the same edits, so a failing round can be repeated.
    uint32_t seed = 12345;
    // Steps a linear congruential generator, whose unsigned arithmetic wraps around, and returns
    // the state without its low 8 bits. Those bits repeat after short cycles and would make the
    // small remainders taken below follow a pattern.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 600; ++round) {
        std::string text = good;
        int edits = 1 + (int)(next() % 3);
        // An erase or a cut can leave the text empty, and the remainder by its size would then
        // divide by zero, so the edits stop there.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = next() % text.size();
            // The four edits overwrite a byte, remove 1 to 8 bytes, insert one byte, or cut the
            // file off at the chosen place. An erase that reaches past the end removes only what
            // is there.
            switch (next() % 4) {
            case 0: text[at] = kBytes[next() % (sizeof kBytes - 1)]; break;
            case 1: text.erase(at, 1 + next() % 8); break;
            case 2: text.insert(at, 1, kBytes[next() % (sizeof kBytes - 1)]); break;
            default: text.resize(at); break;
            }
        }
        WriteFileText(text);
        LONG r = RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &hk);
        // Not found is a valid outcome, since an edit inside the name CLSID can leave a
        // well-formed file that has no such key.
        ASSERT_TRUE(r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND || r == ERROR_BADDB) << r << "\n" << text;
        // A damaged file refuses writes too, so the write and read back below apply only to files
        // that were accepted.
        if (r == ERROR_BADDB)
            continue;
        if (r == ERROR_SUCCESS) {
            // Has room for the longest key name of 255 characters and its terminator, so a long
            // name does not end the listing early.
            char name[300];
            for (DWORD i = 0;; ++i) {
                DWORD cch = sizeof name;
                if (RegEnumKeyExA(hk, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
            }
            RegCloseKey(hk);
        }
        // What was readable is written back and read again the same way.
        ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "touched", std::to_string(round)), ERROR_SUCCESS) << text;
        // An empty path opens the root itself, where the value was set.
        ASSERT_EQ(QueryString("", "touched"), std::to_string(round)) << text;
    }
}

TEST_F(RegistryFile, ReadOnlyFileRefusesWritesButStillReads) {
    RegCloseKey(CreateKey("Before"));
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "1"), ERROR_SUCCESS);
    // Taken before the permission changes and compared at the end, to show that neither the
    // refused writes nor the one that changes nothing altered a byte.
    const std::string before = FileText();
    ASSERT_EQ(chmod(m_file.c_str(), 0444), 0);
    HKEY hk = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk,
                              nullptr),
              ERROR_ACCESS_DENIED);
    // "2" differs from the stored "1", so this write needs the file, whereas setting "1" again
    // further down does not.
    EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Before"), ERROR_ACCESS_DENIED);
    // Writes that change nothing need no permission; reads are unaffected.
    EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(QueryString("", "v"), "1");
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Before", 0, KEY_READ, &hk), ERROR_SUCCESS);
    RegCloseKey(hk);
    EXPECT_EQ(FileText(), before);
}

TEST_F(RegistryFile, UnusableLocationFailsCleanly) {
    // The directory the file should live in is a plain file.
    const std::string blocker = m_dir + "/blocker";
    { std::ofstream(blocker) << "x"; }
    // Points the registry at a path below a regular file, where no directory can be made. This
    // relies on the variable being read again after earlier use in the process. TearDown puts the
    // caller's value back.
    setenv("ZORCONV_REGISTRY", (blocker + "/registry").c_str(), 1);
    HKEY hk = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(hk, nullptr);
    // Reading a registry that cannot exist finds nothing in it.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "X", 0, KEY_READ, &hk), ERROR_PATH_NOT_FOUND);
}

TEST_F(RegistryFile, MissingDirectoriesAreCreatedInTheDataHome) {
    // Without this variable the location comes from XDG_DATA_HOME and, when that is not set
    // either, from HOME. The test takes the two in turn.
    unsetenv("ZORCONV_REGISTRY");
    const char* oldXdg = getenv("XDG_DATA_HOME");
    // The values are copied because the pointers from getenv may no longer be valid once setenv
    // changes the environment.
    std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";

    // Neither xdg nor data exists yet, so the first write has to create every directory down to
    // zorconv before it can save the file.
    setenv("XDG_DATA_HOME", (m_dir + "/xdg/data").c_str(), 1);
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "where", "xdg"), ERROR_SUCCESS);
    struct stat st;
    EXPECT_EQ(stat((m_dir + "/xdg/data/zorconv/registry").c_str(), &st), 0);

    // Has to be removed before HOME can take effect, since it is preferred while it is set.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (m_dir + "/home").c_str(), 1);
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "where", "home"), ERROR_SUCCESS);
    EXPECT_EQ(stat((m_dir + "/home/.local/share/zorconv/registry").c_str(), &st), 0);

    // No branch is needed for a variable that was not set at the start, because it was already
    // removed above. HOME was set by the test, so it does need one.
    if (oldXdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(RegistryFile, LinkedFileIsUpdatedAndTheLinkKept) {
    const std::string target = m_dir + "/real-registry";
    const std::string link = m_dir + "/link";
    // The target does not exist yet, so the link points at nothing until the first write.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    setenv("ZORCONV_REGISTRY", link.c_str(), 1);
    // A dangling link: the first write creates the file it names.
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "first"), ERROR_SUCCESS);
    // The second write covers a target that already exists. Saving by renaming a new file over the
    // link's own path would replace the link with a regular file, which the checks below would
    // notice.
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "second"), ERROR_SUCCESS);
    struct stat st;
    // Unlike stat, lstat describes the link itself and not the file it leads to.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(QueryString("", "v"), "second");
    // Reads the target by its own path, so the text is shown to be in the linked file and not
    // merely reachable through the registry calls.
    std::ifstream in(target);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"v\"=sz:\"second\""), std::string::npos) << text.str();
}

TEST_F(RegistryFile, ChangesFromAnotherProcessAreSeen) {
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "v", "mine"), ERROR_SUCCESS);
    EXPECT_EQ(QueryString("", "v"), "mine");  // now cached in this process
    // The child changes the value while this process holds its older copy. The next query must
    // notice that the file changed and not answer "mine" from memory.
    ASSERT_EQ(RunInChild([] { return SetString(HKEY_CLASSES_ROOT, "v", "theirs") == ERROR_SUCCESS ? 0 : 1; }), 0);
    EXPECT_EQ(QueryString("", "v"), "theirs");
    // A removal must be noticed in the same way as a new value.
    ASSERT_EQ(RunInChild([] { return RegDeleteValueA(HKEY_CLASSES_ROOT, "v") == ERROR_SUCCESS ? 0 : 1; }), 0);
    EXPECT_EQ(QueryString("", "v"), "<error 2>");
}

TEST_F(RegistryFile, KilledWriterLeavesAWholeFile) {
    // A writer killed at an arbitrary moment leaves either the old or the new contents, never a
    // torn file; a stray temporary it leaves behind is ignored.
    HKEY hk = CreateKey("Big");
    ASSERT_NE(hk, nullptr);
    // At 256 KiB a value makes each save take longer, so the kill is more likely to land in the
    // middle of one.
    const std::string blob(256 * 1024, 'z');
    // Stored before any writer is killed, so both the old and the new contents hold blob0 and it
    // must be found in every round.
    ASSERT_EQ(RegSetValueExA(hk, "blob0", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                             (DWORD)blob.size()),
              ERROR_SUCCESS);
    RegCloseKey(hk);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            HKEY k = CreateKey("Big");
            // Has no way out, so the child writes until it is killed and never runs on into the
            // parent's checks.
            for (int i = 1;; ++i) {
                // The names cycle through blob0 to blob3 and the length drops by 0 to 6 bytes. A
                // name comes round again after four steps, when i % 7 has changed, so that write
                // has a new length and is not one that changes nothing.
                std::string name = "blob" + std::to_string(i % 4);
                RegSetValueExA(k, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                               (DWORD)blob.size() - (DWORD)(i % 7));
            }
        }
        ASSERT_GT(pid, 0);
        // The wait grows from 20 ms to 48 ms in steps of 7 ms, so the rounds stop the writer at
        // different moments.
        usleep(20000 + round * 7000);
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so it cannot still be writing or holding the lock
        // during the checks. It also reaps the process.
        waitpid(pid, &status, 0);
        DWORD size = 0;
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Big", 0, KEY_READ, &k), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExA(k, "blob0", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        // The shortest length the writer stores is 262144 - 6 = 262138 bytes, so a smaller size
        // would mean a value that was cut short.
        EXPECT_GE(size, blob.size() - 6);
        RegCloseKey(k);
        // The next writer takes the lock the dead one held: the kernel released it.
        EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, "after", std::to_string(round)), ERROR_SUCCESS);
    }
}

}  // namespace
