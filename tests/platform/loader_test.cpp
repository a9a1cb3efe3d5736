// The module loader: reference counting with DllMain once per load, paths, export lookup, and
// stale or bad handles answered with errors.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/win32.h"
#include "module_file_name_rules.h"
#include "probe_events.h"

namespace {

const char* kProbe = ZOR_PROBE_MODULE;

std::string RealPath(const char* p) {
    char buf[PATH_MAX];
    return realpath(p, buf) ? buf : "";
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetModuleHandleA(kProbe), nullptr) << "probe left loaded by an earlier test";
        g_probeEvents.Clear();
    }
    void TearDown() override { unsetenv("ZOR_PROBE_REFUSE_ATTACH"); }
};

TEST_F(LoaderTest, DllMainRunsOncePerLoadAndDetachesOnLastFree) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g_probeEvents.Clear();
        HMODULE h1 = LoadLibraryA(kProbe);
        ASSERT_NE(h1, nullptr);
        HMODULE h2 = LoadLibraryA(kProbe);
        EXPECT_EQ(h1, h2);
        EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_ATTACH), 1);
        // DllMain gets the same handle LoadLibraryA returns: the module records it as its own.
        auto calls = g_probeEvents.Snapshot();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first, h1);
        // Inside DllMain the module could already ask for its own path and settings.
        EXPECT_EQ(g_probeEvents.attachPath, RealPath(kProbe));
        EXPECT_TRUE(g_probeEvents.attachDisabled);

        EXPECT_TRUE(FreeLibrary(h2));
        EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), 0);
        EXPECT_EQ(GetModuleHandleA(kProbe), h1);
        EXPECT_TRUE(FreeLibrary(h1));
        EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), 1);
        EXPECT_EQ(GetModuleHandleA(kProbe), nullptr);
    }
}

TEST_F(LoaderTest, StaleHandleIsRefused) {
    HMODULE h = LoadLibraryA(kProbe);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(FreeLibrary(h));
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(h, "DllMain"), nullptr);
    EXPECT_FALSE(DisableThreadLibraryCalls(h));
    char buf[16];
    EXPECT_EQ(GetModuleFileNameA(h, buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    // A pointer that never was a module handle is just as harmless.
    int notAModule = 0;
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&notAModule)));
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), 1);
}

TEST_F(LoaderTest, RefusedAttachUnloadsAndReportsInitFailure) {
    setenv("ZOR_PROBE_REFUSE_ATTACH", "1", 1);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(kProbe), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DLL_INIT_FAILED);
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_ATTACH), 1);
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), 1);
    EXPECT_EQ(GetModuleHandleA(kProbe), nullptr);
}

TEST_F(LoaderTest, LoadFailuresGiveTheirCodes) {
    char notModule[] = "/tmp/zorconv-loader-XXXXXX";
    int fd = mkstemp(notModule);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "text", 4), 4);
    close(fd);
    static const struct { const char* name; DWORD error; } kCases[] = {
        {"/nonexistent/dir/none.ax", ERROR_MOD_NOT_FOUND},
        {"no-such-module.ax", ERROR_MOD_NOT_FOUND},
        {"", ERROR_MOD_NOT_FOUND},
        {nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(notModule), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT);
    unlink(notModule);
}

TEST_F(LoaderTest, ExportsAreLookedUpInTheModuleOnly) {
    HMODULE h = LoadLibraryA(kProbe);
    ASSERT_NE(h, nullptr);
    for (const char* name : {"DllMain", "DllGetClassObject", "DllCanUnloadNow"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(GetProcAddress(h, name), nullptr);
    }
    // The module links the C library; its functions are not the module's exports.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, "malloc"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(1)), nullptr);
    EXPECT_TRUE(DisableThreadLibraryCalls(h));
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(LoaderTest, ModuleFileNameIsTheAbsolutePath) {
    // Loaded through a relative path, the module still reports its absolute one.
    std::string full = RealPath(kProbe);
    ASSERT_FALSE(full.empty());
    std::string dir = full.substr(0, full.rfind('/'));
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string rel = "./" + full.substr(full.rfind('/') + 1);
    HMODULE h = LoadLibraryA(rel.c_str());
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(h, nullptr);

    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(h, buf, MAX_PATH);
    EXPECT_EQ(n, full.size());
    EXPECT_EQ(std::string(buf), full);
    EXPECT_EQ(GetModuleHandleA(full.c_str()), h);
    EXPECT_EQ(GetModuleHandleA(full.substr(full.rfind('/') + 1).c_str()), h);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(LoaderTest, ModuleFileNameBufferSizes) {
    HMODULE h = LoadLibraryA(kProbe);
    ASSERT_NE(h, nullptr);
    const std::string full = RealPath(kProbe);
    ExpectModuleFileNameBufferRules(h, full, true);
    // A buffer of no size is left alone.
    char untouched = '#';
    EXPECT_EQ(GetModuleFileNameA(h, &untouched, 0), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(untouched, '#');
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(LoaderProgram, NullHandleIsTheProgram) {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buf), RealPath("/proc/self/exe"));
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(GetModuleFileNameA(self, buf, MAX_PATH), n);
    // The program's own exports resolve through its handle; freeing it changes nothing.
    EXPECT_NE(GetProcAddress(self, "ProbeDllMainEvent"), nullptr);
    // The runtime library's, not the program's (a C library name would not do: a sanitizer
    // runtime linked into the program defines malloc and friends itself).
    EXPECT_EQ(GetProcAddress(self, "CoTaskMemAlloc"), nullptr);
    EXPECT_TRUE(FreeLibrary(self));
    EXPECT_EQ(GetModuleHandleA(nullptr), self);
}

}  // namespace
