// Self-registration of the loaded ZorConvFilter.ax: the class keys it writes, the filter mapper
// entry it leaves through either mapper, and what each failure leaves behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "module_under_test.h"
#include "platform/linux/mapper_store.h"
#include "registry_read.h"
#include "temp_registry.h"

namespace {

// COM finds the path of an in-process server under this subkey. Several tests check it rather than
// the class key, which can exist without it.
const std::string kServerKey = std::string(kClassKey) + "\\InprocServer32";

// Sets or clears the runtime's switches that take a filter mapper away, for one test.
class CMapperSwitches {
public:
    CMapperSwitches(bool noMapper2, bool noMapper) { Set(noMapper2, noMapper); }
    // The environment belongs to the whole process, so a test that ends with a mapper switched off
    // would otherwise change the tests after it.
    ~CMapperSwitches() { Set(false, false); }
    void Set(bool noMapper2, bool noMapper)
    {
        SetOne("ZORCONV_NO_FILTERMAPPER2", noMapper2);
        SetOne("ZORCONV_NO_FILTERMAPPER", noMapper);
    }

private:
    // Off removes the variable instead of giving it another value, so a cleared switch looks the
    // same as one that was never set.
    static void SetOne(const char* name, bool on)
    {
        if (on)
            setenv(name, "1", 1);
        else
            unsetenv(name);
    }
};

// Counting matches, rather than looking for one, lets a test notice a second entry for the same
// class.
int MapperEntriesOf(const CLSID& clsid)
{
    int n = 0;
    for (const ZorFilterEntry& e : ZorListFilterEntries())
        n += e.clsid == clsid;
    return n;
}

// The entry the filter must have, whichever mapper wrote it.
void ExpectFilterEntry()
{
    ZorFilterEntry entry;
    // An ASSERT leaves only this helper. The calling test goes on with its next statement, though
    // it is already marked as failed.
    ASSERT_TRUE(ZorReadFilterEntry(kClsidZorConv, &entry));
    EXPECT_EQ(entry.category, CLSID_LegacyAmFilterCategory);
    EXPECT_EQ(entry.name, L"Zorvel Conversion Filter");
    EXPECT_EQ(entry.merit, 0x00600001u);

    // The order matters, as types are compared by index. The input pin takes the first five and
    // the output pin all six, so RGB565 is expected on the output only.
    static const GUID* const kAllTypes[] = {&MEDIASUBTYPE_YUY2,  &MEDIASUBTYPE_RGB32,  &MEDIASUBTYPE_ARGB32,
                                            &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB565};
    static const struct {
        const wchar_t* name;
        bool bOutput;
        const wchar_t* connectsTo;
        size_t cTypes;
    } kPins[] = {
        {L"ZorVideoInput", false, L"ZorVideoOutput", 5},
        {L"ZorVideoOutput", true, L"ZorVideoInput", 6},
    };
    // The loop below indexes entry.pins up to 1, so a wrong count has to stop here.
    ASSERT_EQ(entry.pins.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const ZorPinEntry& pin = entry.pins[i];
        EXPECT_EQ(pin.name, kPins[i].name);
        EXPECT_EQ(pin.bOutput, kPins[i].bOutput);
        EXPECT_FALSE(pin.bRendered);
        EXPECT_FALSE(pin.bZero);
        EXPECT_FALSE(pin.bMany);
        EXPECT_EQ(pin.connectsToFilter, CLSID_NULL);
        EXPECT_EQ(pin.connectsToPin, kPins[i].connectsTo);
        // At most six types get past this check, which keeps the index into kAllTypes in range.
        ASSERT_EQ(pin.types.size(), kPins[i].cTypes);
        for (size_t t = 0; t < pin.types.size(); ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(pin.types[t].major, MEDIATYPE_Video);
            EXPECT_EQ(pin.types[t].minor, *kAllTypes[t]);
        }
    }
}

// Members are built in order and destroyed in reverse: the registry comes first, then both
// switches are cleared, then the module is loaded. The module is therefore unloaded while the
// registry object still exists.
class ModuleRegistration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_module.Loaded()); }

    bool AnyClassKey() const { return ClassesKeyExists(kClassKey); }

    CTempRegistry m_registry;
    CMapperSwitches m_switches{false, false};
    CModuleUnderTest m_module;
};

TEST_F(ModuleRegistration, WritesTheClassKeysWithTheModulesFullPath)
{
    ASSERT_EQ(m_module.RegisterServer(), S_OK);

    char achPath[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(m_module.Handle(), achPath, MAX_PATH), 0u);
    // The expected data below is built from ModulePath(), so the loader must report that same
    // spelling, or the path comparison would fail for a reason outside registration.
    ASSERT_EQ(std::string(achPath), ModulePath());
    static const struct {
        std::string key;
        const char* value;
        std::string data;
    } kValues[] = {
        {kClassKey, nullptr, "Zorvel Conversion Filter"},
        {kServerKey, nullptr, ModulePath()},
        {kServerKey, "ThreadingModel", "Both"},
    };
    for (const auto& v : kValues) {
        SCOPED_TRACE(v.key + " " + (v.value ? v.value : "(default)"));
        // A null value name asks for the key's default value. Of the three values only
        // ThreadingModel has a name.
        auto got = ReadClassesValue(v.key.c_str(), v.value);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->type, DWORD(REG_SZ));
        EXPECT_EQ(got->data, v.data);
    }
}

TEST_F(ModuleRegistration, EitherMapperReceivesTheSamePinsAndTypes)
{
    static const struct {
        const char* what;
        bool noMapper2;
    } kRoutes[] = {{"IFilterMapper2", false}, {"IFilterMapper, one pin and type at a time", true}};
    for (const auto& r : kRoutes) {
        SCOPED_TRACE(r.what);
        // Taking IFilterMapper2 away leads registration to the older mapper. Both routes then face
        // the same ExpectFilterEntry, so a difference between them shows up as a failure.
        m_switches.Set(r.noMapper2, false);
        ASSERT_EQ(m_module.RegisterServer(), S_OK);
        ExpectFilterEntry();
        // Unregistering takes the same route as the registration before it and leaves nothing
        // behind, so the second round cannot pass on the first round's entry.
        ASSERT_EQ(m_module.UnregisterServer(), S_OK);
        EXPECT_EQ(MapperEntriesOf(kClsidZorConv), 0);
        EXPECT_FALSE(AnyClassKey());
    }
}

TEST_F(ModuleRegistration, RegisteringAgainLeavesOneEntry)
{
    // The sequence has each mapper register over an entry written by the other: new, then old over
    // new, then new over old. The count must stay at 1 throughout.
    for (bool noMapper2 : {false, true, false}) {
        SCOPED_TRACE(noMapper2);
        m_switches.Set(noMapper2, false);
        ASSERT_EQ(m_module.RegisterServer(), S_OK);
        EXPECT_EQ(MapperEntriesOf(kClsidZorConv), 1);
    }
    ExpectFilterEntry();
}

// Neither the success code nor the absence of keys is enough alone: an unregistration that opened
// the class key by creating it could return S_OK and leave an empty key.
TEST_F(ModuleRegistration, UnregisteringWhatWasNeverRegisteredSucceedsAndCreatesNothing)
{
    for (bool noMapper2 : {false, true}) {
        SCOPED_TRACE(noMapper2);
        m_switches.Set(noMapper2, false);
        EXPECT_EQ(m_module.UnregisterServer(), S_OK);
        EXPECT_FALSE(AnyClassKey());
        EXPECT_EQ(MapperEntriesOf(kClsidZorConv), 0);
    }
}

TEST_F(ModuleRegistration, UnregisteringRemovesTheClassKeyWithEverythingAddedUnderIt)
{
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    // The added keys lie up to three levels below the class key, and in branches registration did
    // not write, so removal has to walk the tree instead of deleting a fixed list of names.
    for (const char* sub : {"\\InprocServer32\\Extra", "\\Pins\\In\\Types\\0000", "\\Instance\\{1}\\Deeper\\Still"})
        ASSERT_TRUE(CreateClassesKey((std::string(kClassKey) + sub).c_str(), "added")) << sub;
    // A neighbour of the class key must survive.
    ASSERT_TRUE(CreateClassesKey("CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A61}", "neighbour"));

    ASSERT_EQ(m_module.UnregisterServer(), S_OK);
    EXPECT_FALSE(AnyClassKey());
    EXPECT_EQ(MapperEntriesOf(kClsidZorConv), 0);
    EXPECT_TRUE(ClassesKeyExists("CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A61}"));
}

// The class keys are written before the mapper is called, which is why they are present although
// the call as a whole failed.
TEST_F(ModuleRegistration, WithoutAnyMapperRegistrationFailsAndKeepsTheKeys)
{
    m_switches.Set(true, true);
    const HRESULT hr = m_module.RegisterServer();
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG) << "the older mapper's failure is reported";
    EXPECT_TRUE(ClassesKeyExists(kServerKey.c_str())) << "nothing is rolled back";
    EXPECT_EQ(MapperEntriesOf(kClsidZorConv), 0);
}

TEST_F(ModuleRegistration, WithoutAnyMapperUnregistrationFailsAndRemovesNothing)
{
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    m_switches.Set(true, true);
    // Unregistration calls the mapper before it deletes keys. A failure there leaves the
    // registration whole, and the call can simply be repeated.
    EXPECT_EQ(m_module.UnregisterServer(), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(ClassesKeyExists(kServerKey.c_str()));
    EXPECT_EQ(MapperEntriesOf(kClsidZorConv), 1);

    // With a mapper back, the same call finishes the job.
    m_switches.Set(false, false);
    EXPECT_EQ(m_module.UnregisterServer(), S_OK);
    EXPECT_FALSE(AnyClassKey());
    EXPECT_EQ(MapperEntriesOf(kClsidZorConv), 0);
}

TEST_F(ModuleRegistration, ComCreatesTheFilterOnlyWhileRegistered)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // A non-null start value makes the later null check meaningful: a failed CoCreateInstance must
    // clear the pointer.
    void* pv = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ(CoCreateInstance(kClsidZorConv, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &pv),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(pv, nullptr);

    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    ASSERT_EQ(CoCreateInstance(kClsidZorConv, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &pv), S_OK);
    IBaseFilter* pFilter = static_cast<IBaseFilter*>(pv);
    CLSID clsid = {};
    EXPECT_EQ(pFilter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kClsidZorConv);
    // The registry names this very file, so COM loaded the module already in the process.
    EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE);
    // This was the only reference, so the S_OK that follows shows that COM's own use of the
    // factory left nothing alive in the module.
    EXPECT_EQ(pFilter->Release(), 0u);
    EXPECT_EQ(m_module.CanUnloadNow(), S_OK);

    ASSERT_EQ(m_module.UnregisterServer(), S_OK);
    pv = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ(CoCreateInstance(kClsidZorConv, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &pv),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(pv, nullptr);
    // This gives COM the chance to drop its own hold on the idle module before COM ends. The
    // fixture's handle keeps the module loaded until m_module is destroyed.
    CoFreeUnusedLibraries();
    CoUninitialize();
}

} // namespace

namespace {

TEST_F(ModuleRegistration, RegistryWriteFailureIsReturnedAndTheMapperIsLeftAlone)
{
    // A complete registration, then a mapper entry changed behind its back and the server key gone.
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IFilterMapper2* pMapper = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                               reinterpret_cast<void**>(&pMapper)),
              S_OK);
    // The entry is marked by its merit, its name and its lack of pins. Registration would write
    // 0x00600001, another name and two pins, so any later touch by the module would be visible.
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = 0x1234;
    ASSERT_EQ(pMapper->RegisterFilter(kClsidZorConv, L"Changed", nullptr, nullptr, nullptr, &rf2), S_OK);
    pMapper->Release();
    CoUninitialize();
    // With this key gone, registration has to create something, which is the step that must fail
    // under the write block below.
    ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, kServerKey.c_str()), ERROR_SUCCESS);

    {
        CRegistryWritesFail broken(m_registry);
        ASSERT_TRUE(broken.Ok());
        // The expected code is taken from a write failing at this moment, so the test does not
        // depend on one particular error.
        const HRESULT hrExpected = CRegistryWritesFail::CurrentWriteError();
        ASSERT_TRUE(FAILED(hrExpected)) << "the registry still takes writes";

        // Had registration gone on to the mapper step, it would end in the mapper's failure.
        m_switches.Set(true, true);
        EXPECT_EQ(m_module.RegisterServer(), hrExpected);
        m_switches.Set(false, false);
        // Now the mappers are available again, so a registration that ignored the write failure
        // would replace the marked entry. The checks after this block would see that.
        EXPECT_EQ(m_module.RegisterServer(), hrExpected);
    }

    // These reads come after the block has ended. The merit of 0x1234 is still in place, so
    // neither failed call reached the mapper.
    ZorFilterEntry entry;
    ASSERT_TRUE(ZorReadFilterEntry(kClsidZorConv, &entry));
    EXPECT_EQ(entry.merit, 0x1234u);
    EXPECT_EQ(entry.name, L"Changed");
    EXPECT_TRUE(entry.pins.empty());
    EXPECT_TRUE(ClassesKeyExists(kClassKey)) << "what existed before the failure stays";
    EXPECT_FALSE(ClassesKeyExists(kServerKey.c_str()));

    // Writable again, registration repairs both.
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    ExpectFilterEntry();
    EXPECT_TRUE(ClassesKeyExists(kServerKey.c_str()));
}

TEST_F(ModuleRegistration, UnregistrationReportsAClassKeyTheRegistryWouldNotDelete)
{
    // Registered, then the mapper entry removed by hand: the mapper has nothing to do, so only the
    // key deletion is left to fail.
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IFilterMapper* pMapper = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                               reinterpret_cast<void**>(&pMapper)),
              S_OK);
    // The older mapper is enough for this, although the entry may have been written through the
    // newer one.
    ASSERT_EQ(pMapper->UnregisterFilter(kClsidZorConv), S_OK);
    pMapper->Release();
    CoUninitialize();
    {
        CRegistryWritesFail broken(m_registry);
        ASSERT_TRUE(broken.Ok());
        const HRESULT hrExpected = CRegistryWritesFail::CurrentWriteError();
        ASSERT_TRUE(FAILED(hrExpected));
        EXPECT_EQ(m_module.UnregisterServer(), hrExpected);
    }
    EXPECT_TRUE(ClassesKeyExists(kServerKey.c_str())) << "the class is still registered";
    // The write block ended with the scope above, so the same call now succeeds, even though the
    // mapper has no entry left to remove.
    EXPECT_EQ(m_module.UnregisterServer(), S_OK);
    EXPECT_FALSE(AnyClassKey());
}

} // namespace

namespace {

// COM is started and ended around the mapper work on the caller's thread: a start that succeeded
// (S_OK, or S_FALSE when the thread had COM already) is ended again, a refused one is not.
TEST_F(ModuleRegistration, ComStartsAndEndsArePairedOnTheCallersThread)
{
    // These are the states the calling thread can be in, and they give three results for the
    // module's own start: S_OK, S_FALSE and a refusal.
    enum class Before { None, Apartment, MultiThreaded };
    static const struct {
        const char* what;
        Before before;
    } kCases[] = {
        {"thread without COM", Before::None},
        {"thread already in an apartment", Before::Apartment},
        {"thread in the other model: the start is refused", Before::MultiThreaded},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // COM is started per thread, so each case gets a new thread with no earlier starts. The
        // immediate join keeps the captured references valid and the cases apart.
        std::thread([&] {
            if (c.before == Before::Apartment) {
                ASSERT_EQ(CoInitialize(nullptr), S_OK);
            }
            if (c.before == Before::MultiThreaded) {
                ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            }

            EXPECT_EQ(m_module.RegisterServer(), S_OK);
            EXPECT_EQ(m_module.UnregisterServer(), S_OK);

            switch (c.before) {
            case Before::None:
                // Nothing left started: the thread may pick either model now.
                EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
                CoUninitialize();
                break;
            case Before::Apartment:
                // The test ends its own start first. Any start still open after that belongs to
                // the module and would make the next call fail.
                CoUninitialize();
                EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "a start was left open";
                CoUninitialize();
                break;
            case Before::MultiThreaded:
                // S_FALSE means the thread is still in the multithreaded model from its own start.
                // If the module had answered its refused start with an end, this would be S_OK.
                EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "the caller's start was ended";
                // Two ends are needed, because a start that returns S_FALSE counts as well: one
                // for the check above and one for the thread's first start.
                CoUninitialize();
                CoUninitialize();
                break;
            }
        }).join();
    }
}

} // namespace

namespace {

// A copy of the module whose full path does not fit the 260 characters registration reads: the
// truncated path would name another file, so nothing may be written.
TEST(ModuleRegistrationLongPath, PathLongerThanTheBufferIsRefusedBeforeAnyWrite)
{
    CTempRegistry registry;
    std::filesystem::path dir = registry.Dir();
    // Many short names are used because file systems limit the length of a single name. Each round
    // adds 42 characters with the separator, so a 20-character start ends at 314 after seven
    // rounds.
    while (dir.string().size() < 300)
        dir /= "a-directory-name-that-makes-the-path-long";
    std::filesystem::create_directories(dir);
    const std::filesystem::path copy = dir / "ZorConvFilter.ax";
    std::filesystem::copy_file(ModulePath(), copy);

    // The copy is loaded by hand, since CModuleUnderTest loads only the module at ModulePath().
    HMODULE hModule = LoadLibraryA(copy.string().c_str());
    ASSERT_NE(hModule, nullptr) << GetLastError();
    auto pfnRegister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(hModule, "DllRegisterServer")));
    auto pfnUnregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(hModule, "DllUnregisterServer")));
    ASSERT_NE(pfnRegister, nullptr);
    ASSERT_NE(pfnUnregister, nullptr);

    EXPECT_EQ(pfnRegister(), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(ClassesKeyExists(kClassKey));
    EXPECT_EQ(MapperEntriesOf(kClsidZorConv), 0);
    // Unregistration reads the path as well and refuses in the same way, even though there is
    // nothing to remove.
    EXPECT_EQ(pfnUnregister(), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    // The copy lies under registry.Dir(), so the module is let go before registry is destroyed.
    FreeLibrary(hModule);
}

} // namespace
