// Objects created on several threads while another keeps freeing unused servers: every creation
// succeeds, and loads and unloads of the module stay paired.
#include <atomic>
#include <thread>
#include <vector>

#include "probe_events.h"
#include "probe_ids.h"
#include "registry_fixture.h"

namespace {

using ComServerConcurrency = TempRegistry;

TEST_F(ComServerConcurrency, CreationRacesWithFreeingUnusedServers) {
    WCHAR w[CHARS_IN_GUID];
    StringFromGUID2(CLSID_ProbeObject, w, CHARS_IN_GUID);
    std::string key = "CLSID\\" + std::string(w, w + CHARS_IN_GUID - 1) + "\\InprocServer32";
    HKEY hk = CreateKey(key.c_str());
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(SetString(hk, nullptr, ZOR_PROBE_MODULE), ERROR_SUCCESS);
    RegCloseKey(hk);
    g_probeEvents.Clear();

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread freer([&] {
        while (!stop.load())
            CoFreeUnusedLibraries();
    });
    std::vector<std::thread> creators;
    for (int t = 0; t < 3; ++t)
        creators.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < 300; ++i) {
                IUnknown* p = nullptr;
                if (CoCreateInstance(CLSID_ProbeObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&p)) != S_OK || !p) {
                    ++failures;
                    continue;
                }
                // Use the object after a possible unload attempt: its code must still be there.
                IUnknown* q = nullptr;
                if (p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&q)) != S_OK)
                    ++failures;
                else
                    q->Release();
                // The last release returns through the module's code while the freeing thread may
                // already see the module as unused; a reference of our own keeps the code mapped
                // until the call has returned, and dropping it later unloads from the loader's
                // code instead.
                HMODULE pin = LoadLibraryA(ZOR_PROBE_MODULE);
                if (!pin)
                    ++failures;
                p->Release();
                if (pin)
                    FreeLibrary(pin);
            }
            CoUninitialize();
        });
    for (auto& t : creators)
        t.join();
    stop = true;
    freer.join();
    CoFreeUnusedLibraries();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(GetModuleHandleA(ZOR_PROBE_MODULE), nullptr);
    int attach = g_probeEvents.Count(DLL_PROCESS_ATTACH);
    EXPECT_GE(attach, 1);
    EXPECT_EQ(g_probeEvents.Count(DLL_PROCESS_DETACH), attach);
}

}  // namespace
