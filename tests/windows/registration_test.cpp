// What self-registration leaves in the registry and in the platform's filter mapper, read back
// through the platform's own interfaces after regsvr32 has run (and again after regsvr32 /u).
#include "com_ptr.h"
#include "program_args.h"
#include "zor_ids.h"

#include <gtest/gtest.h>
#include <dshow.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Set by PrepareCases before the tests run, and only in "registered" mode; otherwise it stays
// empty.
std::string g_modulePath;

// Reads one REG_SZ value under HKEY_CLASSES_ROOT; returns the registry error.
LONG ReadString(const std::string& subKey, const char* name, std::string* pValue, DWORD* pType) {
    HKEY hKey = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &hKey);
    if (rc != ERROR_SUCCESS) return rc;
    char buf[1024] = {};
    // One byte is held back so the zeroed buffer always ends in a terminator. A value over 1023
    // bytes gives ERROR_MORE_DATA and leaves *pValue untouched.
    DWORD size = sizeof(buf) - 1;
    rc = RegQueryValueExA(hKey, name, nullptr, pType, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(hKey);
    // The size of a REG_SZ normally counts its terminating zero; strnlen drops that, and still
    // stops at size when none was stored.
    if (rc == ERROR_SUCCESS) pValue->assign(buf, strnlen(buf, size));
    return rc;
}

// Which registered filters the mapper offers for the given pin types (GUID_NULL: no condition), and
// whether ours is among them with the expected name.
struct MapperResult {
    HRESULT hr = E_FAIL;
    bool found = false;
    std::wstring name;
    // The merit as the mapper stored it: the second 32-bit word of the entry's FilterData, which
    // begins with the REGFILTER2 fields dwVersion and dwMerit. 0 when it could not be read.
    DWORD storedMerit = 0;
};

// Only a one-dimensional byte array of at least 8 bytes is read, since the merit occupies bytes 4
// to 7: bounds 0 and 7 just suffice, 0 and 6 give 0. The caller keeps ownership of the variant.
DWORD MeritOfFilterData(const VARIANT& v) {
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return 0;
    LONG lo = 0, hi = -1;
    if (FAILED(SafeArrayGetLBound(v.parray, 1, &lo)) || FAILED(SafeArrayGetUBound(v.parray, 1, &hi)) || hi - lo + 1 < 8)
        return 0;
    void* p = nullptr;
    if (FAILED(SafeArrayAccessData(v.parray, &p))) return 0;
    DWORD merit = 0;
    std::memcpy(&merit, static_cast<const BYTE*>(p) + 4, sizeof merit);
    SafeArrayUnaccessData(v.parray);
    return merit;
}

// Asks the mapper for filters of at least minMerit, then walks the answer looking for our CLSID.
// hr tells a failed query apart from a filter that is merely absent, so callers check it before
// found.
MapperResult FindInMapper(DWORD minMerit, const GUID& inSubtype, const GUID& outSubtype) {
    MapperResult r;
    ComPtr<IFilterMapper2> mapper;
    r.hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            mapper.Out());
    if (FAILED(r.hr)) return r;
    // The mapper takes types as major/subtype pairs, so the count passed below is 1 for the two
    // GUIDs of an array.
    const GUID inTypes[2] = {MEDIATYPE_Video, inSubtype};
    const GUID outTypes[2] = {MEDIATYPE_Video, outSubtype};
    const bool wantIn = !IsEqualGUID(inSubtype, GUID_NULL);
    const bool wantOut = !IsEqualGUID(outSubtype, GUID_NULL);
    ComPtr<IEnumMoniker> monikers;
    r.hr = mapper->EnumMatchingFilters(&monikers, 0, FALSE, minMerit,
                                       wantIn, wantIn ? 1 : 0, wantIn ? inTypes : nullptr, nullptr, nullptr,
                                       FALSE,
                                       wantOut, wantOut ? 1 : 0, wantOut ? outTypes : nullptr, nullptr, nullptr);
    // A success without an enumerator means no match: hr keeps the success and found stays false.
    if (FAILED(r.hr) || !monikers) return r;
    IMoniker* pMoniker = nullptr;
    while (monikers->Next(1, &pMoniker, nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (SUCCEEDED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.Out()))) {
            VARIANT v;
            // The bag takes the incoming vt as the type wanted, and VT_EMPTY accepts whatever is
            // stored. Each VariantClear below frees the last value and restores VT_EMPTY for the
            // next Read.
            VariantInit(&v);
            // An entry whose CLSID cannot be read keeps GUID_NULL here and so cannot match ours.
            CLSID clsid = GUID_NULL;
            if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR) CLSIDFromString(v.bstrVal, &clsid);
            VariantClear(&v);
            if (IsEqualCLSID(clsid, kClsidZorConv)) {
                r.found = true;
                if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) r.name = v.bstrVal;
                VariantClear(&v);
                if (SUCCEEDED(bag->Read(L"FilterData", &v, nullptr))) r.storedMerit = MeritOfFilterData(v);
                VariantClear(&v);
            }
        }
        // Next hands over a reference with each moniker; it is released on every pass, whether or
        // not the entry matched.
        pMoniker->Release();
    }
    return r;
}

// Resolves a relative argument against the current directory, because the registry is expected to
// hold an absolute path. If the result does not fit, GetFullPathNameA returns the size needed, at
// least MAX_PATH, and the path comes back as given.
std::string FullPath(const std::string& path) {
    char buf[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buf, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(buf, n) : path;
}

TEST(Registered, ClassKeysHoldNamePathAndThreadingModel) {
    const std::string inproc = std::string(kClsidZorConvKey) + "\\InprocServer32";
    const struct {
        std::string key;
        const char* name;
        std::string want;
    } kValues[] = {
        {kClsidZorConvKey, nullptr, kFriendlyName},
        {inproc, nullptr, FullPath(g_modulePath)},
        {inproc, "ThreadingModel", "Both"},
    };
    for (const auto& c : kValues) {
        SCOPED_TRACE(c.key + " : " + (c.name ? c.name : "(default)"));
        std::string value;
        DWORD type = 0;
        // A null name reads the key's default value. A missing value ends the whole case here,
        // whereas a wrong type or text lets the remaining values be checked.
        ASSERT_EQ(ReadString(c.key, c.name, &value, &type), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // Windows paths compare without regard to case.
        EXPECT_EQ(lstrcmpiA(value.c_str(), c.want.c_str()), 0) << "got \"" << value << "\", want \"" << c.want << '"';
    }
}

// The input pin registers YUY2, RGB32, ARGB32, RGB24 and RGB555; the output pin RGB565 as well.
TEST(Registered, MapperFindsTheFilterByItsPinTypes) {
    const struct {
        const char* what;
        GUID in, out;
        bool found;
    } kCases[] = {
        {"YUY2 in", MEDIASUBTYPE_YUY2, GUID_NULL, true},
        {"RGB555 in", MEDIASUBTYPE_RGB555, GUID_NULL, true},
        {"YUY2 in, RGB32 out", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32, true},
        {"RGB24 in, RGB565 out", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB565, true},
        {"RGB565 in", MEDIASUBTYPE_RGB565, GUID_NULL, false},
        {"YUY2 in, RGB8 out", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB8, false},
        {"UYVY in", MEDIASUBTYPE_UYVY, GUID_NULL, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // One step above MERIT_DO_NOT_USE (0x00200000) is still far below our 0x00600001, so merit
        // cannot hide the filter and only the pin types decide.
        const MapperResult r = FindInMapper(MERIT_DO_NOT_USE + 1, c.in, c.out);
        // Without this check a failing mapper would satisfy the cases that expect no match.
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.found, c.found);
        if (r.found) {
            EXPECT_EQ(r.name, kFriendlyNameW);
        }
    }
}

// Mappers differ on whether the minimum merit itself still matches, so the thresholds are taken
// one step away from the merit on either side; the stored entry pins the exact value.
TEST(Registered, MeritIsJustAboveNormal) {
    // MERIT_NORMAL is 0x00600000, so the two queries use 0x00600000 and 0x00600002 around the
    // expected 0x00600001.
    const MapperResult atNormal = FindInMapper(MERIT_NORMAL, MEDIASUBTYPE_YUY2, GUID_NULL);
    ASSERT_EQ(atNormal.hr, S_OK);
    ASSERT_TRUE(atNormal.found) << "merit not above MERIT_NORMAL";
    EXPECT_EQ(atNormal.storedMerit, kMerit) << std::hex << "stored merit 0x" << atNormal.storedMerit;
    const MapperResult above = FindInMapper(kMerit + 1, MEDIASUBTYPE_YUY2, GUID_NULL);
    ASSERT_EQ(above.hr, S_OK);
    EXPECT_FALSE(above.found) << "merit above 0x00600001";
}

// Creation goes through the registered InprocServer32 path, so this also proves that the module
// loads and its class factory works. It relies on main having initialized COM.
TEST(Registered, ComCreatesTheFilterFromTheRegisteredModule) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(kClsidZorConv, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               filter.Out()),
              S_OK);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsidZorConv));
}

TEST(Unregistered, NoKeyOfTheClassRemains) {
    HKEY hKey = nullptr;
    const LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, kClsidZorConvKey, 0, KEY_READ, &hKey);
    if (rc == ERROR_SUCCESS) RegCloseKey(hKey);
    // Only "not found" passes; another error, such as denied access, does not show that the key is
    // gone.
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

TEST(Unregistered, MapperNoLongerOffersTheFilter) {
    // A minimum merit of 0 excludes nothing, so an entry left behind with a changed merit would
    // still be seen.
    const MapperResult r = FindInMapper(0, MEDIASUBTYPE_YUY2, GUID_NULL);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_FALSE(r.found);
}

TEST(Unregistered, ComHasNoClassToCreate) {
    // Starts as a non-null marker that is never dereferenced, so the last check proves that the
    // failed call itself cleared the pointer.
    IBaseFilter* pFilter = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_EQ(CoCreateInstance(kClsidZorConv, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&pFilter)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(pFilter, nullptr);
}

}  // namespace

// The two groups expect opposite registry states, so the first argument selects one of them per
// run. The filter is set after InitGoogleTest has parsed the flags and therefore replaces a
// --gtest_filter from the command line.
bool PrepareCases(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "registered") {
        g_modulePath = args[1];
        ::testing::GTEST_FLAG(filter) = "Registered.*";
        return true;
    }
    if (args.size() == 1 && args[0] == "unregistered") {
        ::testing::GTEST_FLAG(filter) = "Unregistered.*";
        return true;
    }
    std::fprintf(stderr, "usage: win_registration_test [gtest flags] registered <module path> | unregistered\n");
    return false;
}
