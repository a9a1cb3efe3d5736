// IAMovieSetup on a filter that has a setup record: Register writes its filter mapper entry,
// Unregister removes it, each in a registry of the test's own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baseclasses/baseclasses.h"

namespace {

// {3D1B7F20-6C44-4B8E-9E0D-0A7C5B2F9E11}
const GUID CLSID_SetupFilter = {0x3D1B7F20, 0x6C44, 0x4B8E, {0x9E, 0x0D, 0x0A, 0x7C, 0x5B, 0x2F, 0x9E, 0x11}};

// The filter record points to the pin table, which points to this one. Namespace scope keeps all
// three alive for as long as GetSetupData hands them out.
const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_SetupFilter, L"Setup Test Filter", MERIT_NORMAL, 1, kPins};

class CSetupFilter : public CBaseFilter {
public:
    CSetupFilter() : CBaseFilter(nullptr, nullptr, &m_cs, CLSID_SetupFilter) {}
    // No live pins, although kSetup describes one: registration works from the setup record, not
    // from the filter's pins.
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kSetup; }

private:
    CCritSec m_cs;
};

// The names of the filters the mapper offers for YUY2 video input.
std::vector<std::wstring> FiltersTakingYuy2()
{
    std::vector<std::wstring> names;
    IFilterMapper* pMapper = nullptr;
    // If the mapper cannot be created the list is empty, the same answer as when no filter
    // matches.
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                reinterpret_cast<void**>(&pMapper))))
        return names;
    IEnumRegFilters* pEnum = nullptr;
    // Asks for any merit from 0 up, with an input taking YUY2 video and no demand on outputs. The
    // call can succeed without an enumerator, hence the extra pointer test.
    if (SUCCEEDED(pMapper->EnumMatchingFilters(&pEnum, 0, TRUE, MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FALSE, FALSE,
                                               GUID_NULL, GUID_NULL)) &&
        pEnum) {
        REGFILTER* pFilter = nullptr;
        ULONG cFetched = 0;
        while (pEnum->Next(1, &pFilter, &cFetched) == S_OK && cFetched == 1) {
            // Other registered filters may match too; only the one under test is collected.
            if (pFilter->Clsid == CLSID_SetupFilter)
                names.push_back(pFilter->Name ? pFilter->Name : L"");
            // The entry belongs to the caller. Its name was copied into the vector first, so
            // freeing it here is fine.
            CoTaskMemFree(pFilter);
        }
        pEnum->Release();
    }
    pMapper->Release();
    return names;
}

class RegisterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorconv-bc-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so m_dir takes the name only
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // Set before COM starts, so that the test's lookups and writes use its own directory.
        setenv("ZORCONV_REGISTRY", (m_dir + "/registry").c_str(), 1);
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        CoUninitialize();
        unsetenv("ZORCONV_REGISTRY");
        // Repeated here for a test that ends before clearing the variable itself, so the setting
        // does not reach the next one.
        unsetenv("ZORCONV_NO_FILTERMAPPER2");
        std::error_code ec;
        // The error_code overload does not throw for a file system error, so the leak check below
        // still runs.
        std::filesystem::remove_all(m_dir, ec);
        EXPECT_EQ(CBaseObject::ObjectsActive(), 0);
    }

    std::string m_dir;
};

TEST_F(RegisterTest, RegisterWritesAndUnregisterRemovesTheMapperEntry)
{
    CSetupFilter* pFilter = new CSetupFilter();
    pFilter->AddRef();
    // Borrows the reference held by pFilter, so only pFilter is released at the end.
    IAMovieSetup* pSetup = pFilter;

    EXPECT_EQ(pSetup->Unregister(), S_OK);  // nothing there yet
    EXPECT_TRUE(FiltersTakingYuy2().empty());
    EXPECT_EQ(pSetup->Register(), S_OK);
    EXPECT_EQ(pSetup->Register(), S_OK);  // replaces, does not add
    // Comparing the whole list also proves that the second Register left a single entry.
    EXPECT_EQ(FiltersTakingYuy2(), std::vector<std::wstring>{L"Setup Test Filter"});
    EXPECT_EQ(pSetup->Unregister(), S_OK);
    EXPECT_TRUE(FiltersTakingYuy2().empty());

    // With this set, Register must report the missing class and leave no entry behind.
    setenv("ZORCONV_NO_FILTERMAPPER2", "1", 1);
    EXPECT_EQ(pSetup->Register(), REGDB_E_CLASSNOTREG);
    // Cleared before the lookup, so it runs under the same conditions as the earlier ones.
    unsetenv("ZORCONV_NO_FILTERMAPPER2");
    EXPECT_TRUE(FiltersTakingYuy2().empty());
    pFilter->Release();
}

} // namespace
