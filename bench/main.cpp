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
    // ZORCONV_BENCH_LEVEL=sse2|ssse3|avx2|avx512|avx512vnni caps the kernels at that instruction set,
    // to compare the levels on one machine (string moves stay as the processor has them).
    if (const char* env = std::getenv("ZORCONV_BENCH_LEVEL"); env && *env) {
        static const struct { const char* name; uint32_t bits; } kLevels[] = {
            {"sse2", CPU_SSE2},
            {"ssse3", CPU_SSE2 | CPU_SSSE3},
            {"avx2", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2},
            {"avx512", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512},
            {"avx512vnni", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512 | CPU_AVX512VNNI},
        };
        bool bKnown = false;
        for (const auto& l : kLevels) {
            if (std::strcmp(env, l.name) == 0) {
                SelectFastPaths(l.bits | (DetectVectorFeatures() & CPU_ERMS));
                bKnown = true;
            }
        }
        if (!bKnown) {
            std::fprintf(stderr, "ZORCONV_BENCH_LEVEL: %s is none of sse2, ssse3, avx2, avx512, avx512vnni\n", env);
            return 2;
        }
    }
    const PlanarKernels* planar = CurrentPlanarKernels();
    std::printf("zorconv converters: %s path, planar %s\n", FastPathName(), planar ? planar->pszName : "reference");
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
