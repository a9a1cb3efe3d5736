// The first use of the planar converters builds the colour standards' tables: threads that all
// make that first call at once must see whole tables, and convert as one thread alone would.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/core.h"

namespace {

// Eight threads wait for one another, then convert one shared read-only source into buffers of
// their own; after the joins the main thread repeats each conversion alone and compares the bytes.
TEST(PlanarConcurrency, FirstUseFromManyThreadsIsRaceFree) {
    constexpr uint32_t kW = 66, kH = 6, kThreads = 8;
    std::vector<uint8_t> i420(kW * kH * 3 / 2);
    for (size_t i = 0; i < i420.size(); ++i) i420[i] = uint8_t(i * 29 + 3);
    // Luma takes 66 * 6 = 396 bytes and each chroma plane 33 * 3 = 99, so the planes start at 0,
    // 396 and 495 of 594.
    const ConstImagePlanes src = {{i420.data(), i420.data() + kW * kH, i420.data() + kW * kH * 5 / 4},
                                  {int32_t(kW), int32_t(kW / 2), int32_t(kW / 2)}};
    const ColourStandard kStandards[4] = {{ColourMatrix::kBt601, ColourRange::kFull},
                                          {ColourMatrix::kBt601, ColourRange::kLimited},
                                          {ColourMatrix::kBt709, ColourRange::kFull},
                                          {ColourMatrix::kBt709, ColourRange::kLimited}};
    // Sized before any thread starts, so no element moves and each thread writes its own without a
    // lock.
    std::vector<std::vector<uint8_t>> out(kThreads, std::vector<uint8_t>(kW * 4 * kH));
    std::atomic<uint32_t> ready{0};
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            // The spin holds early threads back until the last has started, so that the lookups
            // and conversions overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            // Threads t and t + 4 share both standard and row order, so each standard is first
            // used by two threads at once.
            const PlanarConvertFn fn = FindPlanarConverter(PixelLayout::kI420, PixelLayout::kRgb32, t % 2 == 0, kStandards[t % 4]);
            fn(src, {{out[t].data()}, {int32_t(kW * 4)}}, kW, kH);
        });
    for (std::thread& w : workers) w.join();
    for (uint32_t t = 0; t < kThreads; ++t) {
        // Computed only after the joins: a conversion made earlier on this thread would take the
        // first use away from the workers.
        std::vector<uint8_t> want(kW * 4 * kH);
        FindPlanarConverter(PixelLayout::kI420, PixelLayout::kRgb32, t % 2 == 0, kStandards[t % 4])(
            src, {{want.data()}, {int32_t(kW * 4)}}, kW, kH);
        EXPECT_EQ(out[t], want) << t;
    }
}

}  // namespace
