// Registers every benchmark of bench/ and runs them (single thread, Google Benchmark's own flags).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/frames.h"

int main(int argc, char** argv) {
    InitColourTables();
    SelectRowCopy();
    std::printf("zorconv converters: %s path\n", FastPathName());
    bench::RegisterTable();
    bench::RegisterPeers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
