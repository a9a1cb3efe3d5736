#include "program_args.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdio>

namespace {
std::vector<std::string> g_args;
}

const std::vector<std::string>& ProgramArgs() { return g_args; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) g_args.emplace_back(argv[i]);
    if (!PrepareCases(g_args)) return 2;

    // The graph's streaming threads call back into the programs: a free-threaded apartment needs no
    // message loop on the main thread.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        std::fprintf(stderr, "CoInitializeEx failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 2;
    }
    const int rc = RUN_ALL_TESTS();
    CoUninitialize();
    // A run in which every case was filtered away proves nothing.
    if (rc == 0 && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "no test ran\n");
        return 3;
    }
    return rc;
}
