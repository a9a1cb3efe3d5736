// Frames in bands on the worker pool, as the filter converts them: each conversion at each size with
// 1, 2, 3, 4, 6, 8, 12 and 15 threads (as far as this machine has processors), every frame cut into
// one band per thread whatever its size, so that the small sizes show where splitting stops paying.
// Named threads<N>/<conversion>/<width>x<height>; bench/thread_ratios.py prints each time over the
// one-thread time. Not pinned to one processor: scripts/bench-threads.sh gives it a set of them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/frames.h"

namespace {

using namespace bench;

void RegisterThreads() {
    static const Size kSizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};
    static const struct { const SubtypeId *in, *out; bool bSame; } kConversions[] = {
        {&kSubtypeYuy2, &kSubtypeRgb32, true},  {&kSubtypeYuy2, &kSubtypeRgb32, false},
        {&kSubtypeRgb32, &kSubtypeYuy2, true},  {&kSubtypeRgb32, &kSubtypeYuy2, false},
    };
    const uint32_t processors = std::thread::hardware_concurrency();
    for (uint32_t threads : {1u, 2u, 3u, 4u, 6u, 8u, 12u, 15u}) {
        if (threads > 1 && threads > processors)
            break;
        for (const auto& c : kConversions) {
            for (const Size& s : kSizes) {
                const std::string name = BenchName(("threads" + std::to_string(threads)).c_str(),
                                                   ConversionName(*c.in, *c.out, c.bSame), s);
                benchmark::RegisterBenchmark(name.c_str(), [c, s, threads](benchmark::State& state) {
                    Frames f(*c.in, *c.out, s);
                    const FrameJob job = {FindConverter(*c.in, *c.out, c.bSame), !c.bSame, f.src.Data(), s.width,
                                          s.height, f.srcStride, f.dst.Data(), f.dstStride};
                    // Started outside the timing, as the filter starts its pool when streaming starts.
                    CWorkerPool pool;
                    if (pool.Start(threads - 1) != threads - 1) {
                        state.SkipWithError("cannot start the worker threads");
                        return;
                    }
                    for (auto _ : state) {
                        ConvertInBands(&pool, job, threads);
                        benchmark::ClobberMemory();
                    }
                    Account(state, f);
                })->Apply(Configure);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    InitColourTables();
    SelectRowCopy();
    if (const char* env = std::getenv("ZORCONV_FORCE_REFERENCE"); env && *env && std::strcmp(env, "0") != 0)
        SetReferencePathForced(true);
    std::printf("zorconv converters: %s path, %u processors\n", FastPathName(), std::thread::hardware_concurrency());
    RegisterThreads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
