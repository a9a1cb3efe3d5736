// Registers every benchmark of bench/ and runs them (single thread, Google Benchmark's own flags).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/frames.h"

int main(int argc, char** argv) {
    InitColourTables();
    SelectRowCopy();
    // The core reads no configuration itself; the benchmarks take the reference switch from here.
    if (const char* env = std::getenv("ZORCONV_FORCE_REFERENCE"); env && *env && std::strcmp(env, "0") != 0)
        SetReferencePathForced(true);
    std::printf("zorconv converters: %s path\n", FastPathName());
    bench::RegisterTable();
    bench::RegisterPeers();
    bench::RegisterPlanar();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
