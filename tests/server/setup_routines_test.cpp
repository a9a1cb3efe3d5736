// The base classes' registration routines: the calls they make on either filter mapper, in order
// and with their arguments, and the class keys they write and delete.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <stdlib.h>

#include "fake_templates.h"
#include "platform/linux/mapper_store.h"
#include "recording_mapper.h"
#include "registry_read.h"
#include "temp_registry.h"

namespace {

// The one failure that the routines forgive when the mapper gives it for the removal call:
// registration carries on and unregistration returns S_OK. E_FAIL or E_ACCESSDENIED at the same
// call ends the routine.
const HRESULT kNotRegistered = HRESULT(0x80070002u);

const std::string kOne = GuidText(CLSID_FakeOne);
const std::string kVideo = GuidText(MEDIATYPE_Video);

// The full call sequence for the first fake filter. Positions matter, because the cases script
// failures by index: 0 is the removal, 1 the filter, 2 the first pin, 3 and 4 its types, 5 the
// second pin and 6 its type.
std::vector<std::string> OldMapperRegistration()
{
    return {
        "UnregisterFilter " + kOne,
        "RegisterFilter " + kOne + " Fake one 00654321",
        "RegisterPin " + kOne + " FakeIn r1 o0 z1 m0 " + GuidText(CLSID_FakeTwo) + " Elsewhere",
        "RegisterPinType " + kOne + " FakeIn " + kVideo + " " + GuidText(MEDIASUBTYPE_YUY2),
        "RegisterPinType " + kOne + " FakeIn " + kVideo + " " + GuidText(MEDIASUBTYPE_RGB24),
        // A missing connects-to filter goes out as the null class id.
        "RegisterPin " + kOne + " FakeOut r0 o1 z0 m1 " + GuidText(GUID_NULL) + " FakeIn",
        "RegisterPinType " + kOne + " FakeOut " + kVideo + " " + GuidText(MEDIASUBTYPE_RGB32),
    };
}

// One scripted run. A refused call is recorded too, so a fatal failure at call k goes with calls =
// k + 1: refusing the type at index 4 leaves 5 calls. The forgiven removal failure at index 0 does
// not cut the sequence short.
struct MapperCase {
    const char* what;
    BOOL bRegister;
    std::map<size_t, HRESULT> results; // call number -> answer
    HRESULT hr;
    size_t calls; // how many of the full sequence are made
};

TEST(SetupRegisterFilter, OlderMapperGetsFilterThenEachPinThenItsTypesAndStopsAtTheFirstFailure)
{
    const std::vector<MapperCase> kCases = {
        {"registration", TRUE, {}, S_OK, 7},
        {"first registration: filter unknown to the mapper", TRUE, {{0, kNotRegistered}}, S_OK, 7},
        {"removal fails", TRUE, {{0, E_FAIL}}, E_FAIL, 1},
        {"filter refused", TRUE, {{1, E_ACCESSDENIED}}, E_ACCESSDENIED, 2},
        {"first pin refused: none of its types follow", TRUE, {{2, E_INVALIDARG}}, E_INVALIDARG, 3},
        {"a type refused", TRUE, {{4, E_OUTOFMEMORY}}, E_OUTOFMEMORY, 5},
        {"second pin refused", TRUE, {{5, E_UNEXPECTED}}, E_UNEXPECTED, 6},
        {"last type refused", TRUE, {{6, E_FAIL}}, E_FAIL, 7},
        {"unregistration", FALSE, {}, S_OK, 1},
        {"unregistration of an unknown filter", FALSE, {{0, kNotRegistered}}, S_OK, 1},
        {"unregistration fails", FALSE, {{0, E_ACCESSDENIED}}, E_ACCESSDENIED, 1},
    };
    const std::vector<std::string> full = OldMapperRegistration();
    for (const MapperCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new mapper for each case restarts the call numbers at 0 and empties the log.
        CRecordingMapper mapper;
        mapper.m_results = c.results;
        EXPECT_EQ(AMovieSetupRegisterFilter(&g_FakeSetupOne, &mapper, c.bRegister), c.hr);
        // Compares with the first c.calls lines of the full sequence, which checks order,
        // arguments and the stopping point at once. The count must not exceed the length of that
        // sequence.
        EXPECT_EQ(mapper.m_calls, std::vector<std::string>(full.begin(), full.begin() + c.calls));
    }
}

// This interface takes the pins inside the filter record, so a complete registration is two calls,
// and the script can only fail the removal or that one record.
TEST(SetupRegisterFilter, MapperTwoGetsRemovalThenOneVersionOneRecordInTheDefaultCategory)
{
    // "null" is the absent category as PtrGuid writes it and "(null)" the absent instance name as
    // WideText does. In the line below, the first "null" stands for the moniker argument.
    const std::string unreg = "UnregisterFilter null (null) " + kOne;
    const std::string reg = "RegisterFilter " + kOne + " Fake one null null (null) v1 merit=00654321 pins=2";
    const std::vector<MapperCase> kCases = {
        {"registration", TRUE, {}, S_OK, 2},
        {"first registration: filter unknown to the mapper", TRUE, {{0, kNotRegistered}}, S_OK, 2},
        {"removal fails", TRUE, {{0, E_FAIL}}, E_FAIL, 1},
        {"filter refused", TRUE, {{1, E_ACCESSDENIED}}, E_ACCESSDENIED, 2},
        {"unregistration", FALSE, {}, S_OK, 1},
        {"unregistration of an unknown filter", FALSE, {{0, kNotRegistered}}, S_OK, 1},
        {"unregistration fails", FALSE, {{0, E_ACCESSDENIED}}, E_ACCESSDENIED, 1},
    };
    const std::vector<std::string> full = {unreg, reg};
    for (const MapperCase& c : kCases) {
        SCOPED_TRACE(c.what);
        CRecordingMapper2 mapper;
        mapper.m_results = c.results;
        EXPECT_EQ(AMovieSetupRegisterFilter2(&g_FakeSetupOne, &mapper, c.bRegister), c.hr);
        EXPECT_EQ(mapper.m_calls, std::vector<std::string>(full.begin(), full.begin() + c.calls));
        // Two calls mean that RegisterFilter was reached, which includes the case where it was
        // refused; in the others m_pPinsSeen is still null.
        if (c.calls == 2) {
            EXPECT_EQ(mapper.m_pPinsSeen, g_FakeSetupOne.lpPin) << "the setup pins serve as the pin list";
        }
    }
}

// Registration has to validate the record before its first call, since that call removes the
// existing entry: a late check would lose the old registration and put nothing in its place.
TEST(SetupRegisterFilter, IncompleteRecordIsRefusedBeforeTheMapperIsTouched)
{
    for (const AMOVIESETUP_FILTER& setup : g_BrokenSetups) {
        // Traces the position in g_BrokenSetups, as these records carry no description of their
        // own.
        SCOPED_TRACE(&setup - g_BrokenSetups);
        CRecordingMapper mapper;
        CRecordingMapper2 mapper2;
        EXPECT_EQ(AMovieSetupRegisterFilter(&setup, &mapper, TRUE), E_POINTER);
        EXPECT_EQ(AMovieSetupRegisterFilter2(&setup, &mapper2, TRUE), E_POINTER);
        EXPECT_TRUE(mapper.m_calls.empty());
        EXPECT_TRUE(mapper2.m_calls.empty());
        // Removal needs only the class id.
        EXPECT_EQ(AMovieSetupRegisterFilter(&setup, &mapper, FALSE), S_OK);
        // Exactly one call shows that the removal went out and that the refused registration
        // before it added nothing to the same log.
        EXPECT_EQ(mapper.m_calls.size(), 1u);
    }

    CRecordingMapper mapper;
    CRecordingMapper2 mapper2;
    EXPECT_EQ(AMovieSetupRegisterFilter(nullptr, &mapper, TRUE), E_POINTER);
    EXPECT_EQ(AMovieSetupRegisterFilter(&g_FakeSetupOne, nullptr, TRUE), E_POINTER);
    EXPECT_EQ(AMovieSetupRegisterFilter2(nullptr, &mapper2, TRUE), E_POINTER);
    // Passes FALSE, so a null mapper is shown to be refused for removal as well as for
    // registration.
    EXPECT_EQ(AMovieSetupRegisterFilter2(&g_FakeSetupOne, nullptr, FALSE), E_POINTER);
    EXPECT_TRUE(mapper.m_calls.empty());
    EXPECT_TRUE(mapper2.m_calls.empty());
}

// Every test gets its own registry through m_registry, so keys written by one test cannot satisfy
// or disturb another. m_key is the class key of CLSID_FakeOne.
class SetupServerKeys : public ::testing::Test {
protected:
    CTempRegistry m_registry;
    const std::string m_key = "CLSID\\{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}";
};

TEST_F(SetupServerKeys, RegisterWritesNameServerPathAndThreadingModel)
{
    ASSERT_EQ(AMovieSetupRegisterServer(CLSID_FakeOne, L"Fake one", L"/opt/fake/Fake.ax"), S_OK);
    // The subkey is appended to m_key and a null value name selects the default value, so the rows
    // cover the class name, the server path and the threading model used when none is given.
    static const struct {
        const char* subkey;
        const char* value;
        const char* data;
    } kValues[] = {
        {"", nullptr, "Fake one"},
        {"\\InprocServer32", nullptr, "/opt/fake/Fake.ax"},
        {"\\InprocServer32", "ThreadingModel", "Both"},
    };
    for (const auto& v : kValues) {
        SCOPED_TRACE(std::string(v.subkey) + " " + (v.value ? v.value : "(default)"));
        auto got = ReadClassesValue((m_key + v.subkey).c_str(), v.value);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->type, DWORD(REG_SZ));
        EXPECT_EQ(got->data, v.data);
    }

    // The optional arguments name the model and the server key.
    ASSERT_EQ(AMovieSetupRegisterServer(CLSID_FakeTwo, L"Fake two", L"x.ax", L"Apartment", L"LocalServer32"), S_OK);
    auto model = ReadClassesValue("CLSID\\{F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0FF}\\LocalServer32", "ThreadingModel");
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->data, "Apartment");

    // A null name and a null path are each refused on their own, with the other argument valid.
    EXPECT_EQ(AMovieSetupRegisterServer(CLSID_FakeOne, nullptr, L"x.ax"), E_POINTER);
    EXPECT_EQ(AMovieSetupRegisterServer(CLSID_FakeOne, L"x", nullptr), E_POINTER);
}

TEST_F(SetupServerKeys, UnregisterDeletesTheWholeClassKeyAndNothingElse)
{
    ASSERT_EQ(AMovieSetupRegisterServer(CLSID_FakeOne, L"Fake one", L"Fake.ax"), S_OK);
    ASSERT_EQ(AMovieSetupRegisterServer(CLSID_FakeTwo, L"Fake two", L"Fake.ax"), S_OK);
    // Subkeys that someone else hung under the class, several deep and side by side.
    for (const char* sub : {"\\Pins\\In\\Types\\{1}", "\\Pins\\In\\Types\\{2}", "\\Pins\\Out", "\\Extra"})
        ASSERT_TRUE(CreateClassesKey((m_key + sub).c_str(), "x")) << sub;

    // The keys added above are nested and have siblings, so this succeeds only if the deletion
    // goes down through each branch.
    EXPECT_EQ(AMovieSetupUnregisterServer(CLSID_FakeOne), S_OK);
    EXPECT_FALSE(ClassesKeyExists(m_key.c_str()));
    // The neighbouring class and the shared parent key have to survive, which bounds the deletion
    // to the one class.
    EXPECT_TRUE(ClassesKeyExists("CLSID\\{F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0FF}\\InprocServer32"));
    EXPECT_TRUE(ClassesKeyExists("CLSID"));

    // Gone already: still a success.
    EXPECT_EQ(AMovieSetupUnregisterServer(CLSID_FakeOne), S_OK);
}

TEST_F(SetupServerKeys, UnregisterReportsAKeyTheRegistryWouldNotDelete)
{
    ASSERT_EQ(AMovieSetupRegisterServer(CLSID_FakeOne, L"Fake one", L"Fake.ax"), S_OK);
    ASSERT_TRUE(CreateClassesKey((m_key + "\\Deep\\Deeper").c_str(), "x"));
    {
        // Writes fail only inside this block. The destructor at its end removes the obstacle, and
        // the calls after the block depend on that.
        CRegistryWritesFail broken(m_registry);
        ASSERT_TRUE(broken.Ok());
        // The expected code is measured instead of written down, so the test does not depend on
        // which error the registry reports. It has to be taken while writes are failing, because
        // otherwise the probe would create a key.
        const HRESULT hrExpected = CRegistryWritesFail::CurrentWriteError();
        // Without this check, a probe that returned S_OK would let the comparisons below accept
        // routines that report success.
        ASSERT_TRUE(FAILED(hrExpected));
        EXPECT_EQ(AMovieSetupUnregisterServer(CLSID_FakeOne), hrExpected);
        EXPECT_EQ(RegisterAllServers("Fake.ax", FALSE), hrExpected);
        // Registration stops at its first failing write.
        EXPECT_EQ(AMovieSetupRegisterServer(CLSID_FakeTwo, L"Fake two", L"Fake.ax"), hrExpected);
    }
    // The deepest key is still there, so the failed removal took nothing away from below, and the
    // failed registration left no key for the second class. The same removal then succeeds once
    // writes work.
    EXPECT_TRUE(ClassesKeyExists((m_key + "\\Deep\\Deeper").c_str()));
    EXPECT_FALSE(ClassesKeyExists("CLSID\\{F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0FF}"));
    EXPECT_EQ(AMovieSetupUnregisterServer(CLSID_FakeOne), S_OK);
    EXPECT_FALSE(ClassesKeyExists(m_key.c_str()));
}

TEST_F(SetupServerKeys, RegisterAllServersCoversEveryTemplateWithItsOwnName)
{
    ASSERT_EQ(RegisterAllServers("/opt/fake/Fake.ax", TRUE), S_OK);
    static const struct {
        const char* key;
        const char* name;
    } kClasses[] = {
        {"CLSID\\{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}", "Fake one"},
        {"CLSID\\{F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0FF}", "Fake two"},
    };
    // Both the name and the path are read back for each class, so a name written under the wrong
    // class id would show up here.
    for (const auto& c : kClasses) {
        SCOPED_TRACE(c.key);
        auto name = ReadClassesValue(c.key, nullptr);
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(name->data, c.name);
        auto path = ReadClassesValue((std::string(c.key) + "\\InprocServer32").c_str(), nullptr);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->data, "/opt/fake/Fake.ax");
    }
    ASSERT_EQ(RegisterAllServers("/opt/fake/Fake.ax", FALSE), S_OK);
    for (const auto& c : kClasses)
        EXPECT_FALSE(ClassesKeyExists(c.key)) << c.key;
    EXPECT_EQ(RegisterAllServers(nullptr, TRUE), E_POINTER);
}

} // namespace

namespace {

// AMovieDllRegisterServer2 over the test's own template table, against the runtime's registry
// and mapper. The module handle is the test program's, so the registered path is the program's.
class DllRegisterRoutine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything can fail: GoogleTest runs TearDown even after a fatal failure in
        // SetUp, and TearDown puts this value back into the global.
        m_hSaved = g_hInst;
        g_hInst = nullptr;
        char ach[MAX_PATH] = {};
        ASSERT_GT(GetModuleFileNameA(nullptr, ach, MAX_PATH), 0u);
        m_path = ach;
    }
    // The tests change process-wide state, the module handle and an environment variable, and may
    // leave it changed when an assertion ends them early. Restoring it here covers those exits
    // too.
    void TearDown() override
    {
        g_hInst = m_hSaved;
        unsetenv("ZORCONV_NO_FILTERMAPPER2");
    }

    CTempRegistry m_registry;
    HINSTANCE m_hSaved = nullptr;
    std::string m_path;
};

const char kKeyOne[] = "CLSID\\{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}";
const char kKeyTwo[] = "CLSID\\{F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0FF}";

TEST_F(DllRegisterRoutine, EveryTemplateGetsKeysAndOnlyThoseWithASetupRecordAMapperEntry)
{
    // The order of the passes matters: the variable set for the older mapper stays set until
    // TearDown, so the pass with mapper two has to come first.
    for (bool noMapper2 : {false, true}) {
        SCOPED_TRACE(noMapper2 ? "older mapper" : "mapper two");
        if (noMapper2)
            setenv("ZORCONV_NO_FILTERMAPPER2", "1", 1);
        ASSERT_EQ(AMovieDllRegisterServer2(TRUE), S_OK);
        for (const char* key : {kKeyOne, kKeyTwo}) {
            auto path = ReadClassesValue((std::string(key) + "\\InprocServer32").c_str(), nullptr);
            ASSERT_TRUE(path.has_value()) << key;
            EXPECT_EQ(path->data, m_path);
        }

        ZorFilterEntry entry;
        ASSERT_TRUE(ZorReadFilterEntry(CLSID_FakeOne, &entry));
        EXPECT_FALSE(ZorReadFilterEntry(CLSID_FakeTwo, &entry)) << "no setup record, no mapper entry";
        // The lookup of the second class was handed the same entry, so the first one is read again
        // before its fields are checked.
        ASSERT_TRUE(ZorReadFilterEntry(CLSID_FakeOne, &entry));
        EXPECT_EQ(entry.merit, 0x00654321u);
        // Fatal on a wrong count, because the checks below index both pins.
        ASSERT_EQ(entry.pins.size(), 2u);
        EXPECT_EQ(entry.pins[0].name, L"FakeIn");
        EXPECT_TRUE(entry.pins[0].bRendered);
        EXPECT_TRUE(entry.pins[0].bZero);
        EXPECT_EQ(entry.pins[0].connectsToFilter, CLSID_FakeTwo);
        EXPECT_EQ(entry.pins[0].connectsToPin, L"Elsewhere");
        EXPECT_EQ(entry.pins[0].types.size(), 2u);
        EXPECT_EQ(entry.pins[1].name, L"FakeOut");
        EXPECT_TRUE(entry.pins[1].bOutput);
        EXPECT_TRUE(entry.pins[1].bMany);
        ASSERT_EQ(entry.pins[1].types.size(), 1u);
        EXPECT_EQ(entry.pins[1].types[0].minor, MEDIASUBTYPE_RGB32);

        // Each pass ends with nothing registered, so the second pass cannot succeed on keys or
        // entries left by the first.
        ASSERT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
        EXPECT_FALSE(ClassesKeyExists(kKeyOne));
        EXPECT_FALSE(ClassesKeyExists(kKeyTwo));
        EXPECT_FALSE(ZorReadFilterEntry(CLSID_FakeOne, &entry));
    }
}

TEST_F(DllRegisterRoutine, UnknownModuleHandleFailsWithTheLoadersErrorAndTouchesNothing)
{
    // Registers with the valid handle first, so there is something on record that the failing
    // calls below could damage.
    ASSERT_EQ(AMovieDllRegisterServer2(TRUE), S_OK);
    g_hInst = reinterpret_cast<HINSTANCE>(uintptr_t(0x1234));
    char ach[MAX_PATH];
    ASSERT_EQ(GetModuleFileNameA(g_hInst, ach, MAX_PATH), 0u);
    // Read directly after the failed lookup, before another call can replace the thread's last
    // error. The routine is then expected to return this same code.
    const HRESULT hrLoader = HRESULT_FROM_WIN32(GetLastError());
    ASSERT_TRUE(FAILED(hrLoader));

    // Both directions have to look up the path before changing anything: with FALSE, a routine
    // that removed first would lose the key and the mapper entry checked here.
    for (BOOL bRegister : {TRUE, FALSE}) {
        SCOPED_TRACE(bRegister);
        EXPECT_EQ(AMovieDllRegisterServer2(bRegister), hrLoader);
        auto path = ReadClassesValue((std::string(kKeyOne) + "\\InprocServer32").c_str(), nullptr);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->data, m_path);
        ZorFilterEntry entry;
        EXPECT_TRUE(ZorReadFilterEntry(CLSID_FakeOne, &entry));
    }
    // With a valid handle again, the removal goes through.
    g_hInst = nullptr;
    EXPECT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
}

} // namespace
