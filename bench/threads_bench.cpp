// Frames in bands on the worker pool, as the filter converts them: each conversion at each size with
// 1, 2, 3, 4, 6, 8, 12 and 15 threads (as far as this machine has processors), every frame cut into
// one band per thread whatever its size, so that the small sizes show where splitting stops paying.
//
// Three families, each named <family><N>/<conversion>/<width>x<height>:
// - threads<N>: the same source and destination frame again and again, as a player converting into
//   one buffer does; at 1080p the frames stay in the last-level cache between turns.
// - stream<N>: a new pair of frames each turn out of kStreamFrames, as a stream through a graph's
//   buffers does, so every frame comes from memory and goes back to it (1080p and 4K only).
// - floor<N>: the same streams moved without any arithmetic (the source's bytes read, the
//   destination's written), what memory bandwidth alone allows.
// bench/thread_ratios.py prints each time over the family's one-thread time. Not pinned to one
// processor: scripts/bench-threads.sh gives it a set of them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/frames.h"

namespace {

using namespace bench;

// Frame pairs a stream turns through: more than a graph keeps in flight, and together far larger
// than the last-level cache at 1080p and 4K.
constexpr size_t kStreamFrames = 4;

// Moves a frame's worth of bytes with vector loads and stores and no arithmetic: every source byte
// read, every destination byte written once.
void MoveOnly(const uint8_t* pSrc, uint32_t, uint32_t height, int32_t srcStride, uint8_t* pDst, int32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pDst += dstStride) {
        // Destinations larger than sources are filled by repeating the source row.
        for (int32_t x = 0; x < dstStride; x += srcStride)
            std::memcpy(pDst + x, pSrc, size_t(std::min(srcStride, dstStride - x)));
    }
}

void RegisterStreams(uint32_t threads, const SubtypeId& in, const SubtypeId& out, bool bSame) {
    for (const Size& s : {Size{1920, 1080}, Size{3840, 2160}}) {
        for (const char* family : {"stream", "floor"}) {
            const bool bFloor = family[0] == 'f';
            const std::string name =
                BenchName((family + std::to_string(threads)).c_str(), ConversionName(in, out, bSame), s);
            benchmark::RegisterBenchmark(name.c_str(), [&in, &out, bSame, bFloor, s, threads](benchmark::State& state) {
                std::vector<std::unique_ptr<Frames>> frames;
                for (size_t i = 0; i < kStreamFrames; ++i)
                    frames.emplace_back(new Frames(in, out, s));
                const ConvertFn pfn = bFloor ? MoveOnly : FindConverter(in, out, bSame);
                CWorkerPool pool;
                if (pool.Start(threads - 1) != threads - 1) {
                    state.SkipWithError("cannot start the worker threads");
                    return;
                }
                size_t k = 0;
                for (auto _ : state) {
                    Frames& f = *frames[k];
                    k = (k + 1) % kStreamFrames;
                    const FrameJob job = {pfn, !bSame && !bFloor, f.src.Data(), s.width, s.height, f.srcStride,
                                          f.dst.Data(), f.dstStride};
                    ConvertInBands(&pool, job, threads);
                    benchmark::ClobberMemory();
                }
                Account(state, *frames[0]);
            })->Apply(Configure);
        }
    }
}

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
            RegisterStreams(threads, *c.in, *c.out, c.bSame);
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
