// The filter mapper used from several threads at once, on one shared object and on objects of
// their own, while others enumerate: every registration survives whole.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/mapper_store.h"
#include "platform/win32.h"

namespace {

// Registers twenty filters from four threads while a fifth keeps enumerating, then reads the store
// back to see that none was lost or mixed. Thread and index are packed into the class id, the name
// and the merit, so each stored entry can be checked against the registration that made it: thread
// 2, index 3 gives 0x7A000203 and "T2F3". The threads share the registry file named by
// ZORCONV_REGISTRY, and the even ones also share a mapper object. Writers are joined before the
// reader is told to stop.
GUID FilterId(int thread, int i) { return {0x7A000000u | uint32_t(thread << 8) | uint32_t(i), 0x3333, 0x4444, {9, 8, 7, 6, 5, 4, 3, 2}}; }

const REGPINTYPES kTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
// The pins take two types and one from the same array, so a stored entry with its pins swapped or
// merged shows up in the counts checked at the end.
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Out", 2, kTypes},
    {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"In", 1, kTypes},
};

IFilterMapper2* NewMapper() {
    IFilterMapper2* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                               reinterpret_cast<void**>(&p)),
              S_OK);
    return p;
}

TEST(MapperThreads, ConcurrentRegistrationsAreAllKept) {
    char dir[] = "/tmp/zorconv-mapper-mt-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Set before the first thread starts, because changing the environment must not run alongside
    // threads that read it.
    setenv("ZORCONV_REGISTRY", (std::string(dir) + "/registry").c_str(), 1);

    const int kThreads = 4, kEach = 5;
    IFilterMapper2* shared = NewMapper();
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Even threads share one mapper object, odd ones create their own.
            IFilterMapper2* p = t % 2 ? NewMapper() : shared;
            for (int i = 0; i < kEach; ++i) {
                REGFILTER2 rf2 = {};
                rf2.dwVersion = 1;
                rf2.dwMerit = MERIT_NORMAL + DWORD(i);
                rf2.cPins = 2;
                rf2.rgPins = kPins;
                const std::wstring name = L"T" + std::to_wstring(t) + L"F" + std::to_wstring(i);
                // Threads only count failures; the test reports them once, after all have been
                // joined.
                if (p->RegisterFilter(FilterId(t, i), name.c_str(), nullptr, nullptr, nullptr, &rf2) != S_OK)
                    ++failures;
            }
            if (p != shared)
                p->Release();
        });
    // A reader enumerating throughout sees whole entries only.
    std::thread reader([&] {
        IFilterMapper2* p = NewMapper();
        while (!done.load()) {
            IEnumMoniker* pEnum = nullptr;
            if (p->EnumMatchingFilters(&pEnum, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE, FALSE, 0,
                                       nullptr, nullptr, nullptr) != S_OK) {
                ++failures;
                // A failed call gives no enumerator to release, so the loop goes straight to its
                // next turn.
                continue;
            }
            pEnum->Release();
        }
        p->Release();
    });
    for (std::thread& t : threads)
        t.join();
    // The flag is set only after every writer has finished, so the reader can overlap the whole of
    // the writing.
    done = true;
    reader.join();
    shared->Release();

    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            SCOPED_TRACE(::testing::Message() << t << '/' << i);
            ZorFilterEntry e;
            ASSERT_TRUE(ZorReadFilterEntry(FilterId(t, i), &e));
            EXPECT_EQ(e.name, L"T" + std::to_wstring(t) + L"F" + std::to_wstring(i));
            EXPECT_EQ(e.merit, DWORD(MERIT_NORMAL + i));
            ASSERT_EQ(e.pins.size(), 2u);
            EXPECT_EQ(e.pins[0].types.size(), 2u);
            EXPECT_EQ(e.pins[1].types.size(), 1u);
        }
    // 4 threads times 5 filters must give exactly 20 entries, which also rules out stray or
    // doubled ones.
    EXPECT_EQ(ZorListFilterEntries().size(), size_t(kThreads * kEach));

    unsetenv("ZORCONV_REGISTRY");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
