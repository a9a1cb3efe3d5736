// Filters rebuild the colour tables and reselect the row copier at every construction, possibly
// while other filters convert on their streaming threads. Under ThreadSanitizer this must be silent,
// and every frame converted meanwhile must come out the same.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/core.h"

namespace {

TEST(CoreConcurrency, ConstructingWhileConvertingIsRaceFree) {
    // The first construction happens before any filter streams.
    InitColourTables();
    SelectRowCopy();

    constexpr uint32_t kW = 64, kH = 8;
    std::vector<uint8_t> yuy2(kW * 2 * kH), rgb24(kW * 3 * kH);
    for (size_t i = 0; i < yuy2.size(); ++i) yuy2[i] = uint8_t(i * 37);
    for (size_t i = 0; i < rgb24.size(); ++i) rgb24[i] = uint8_t(i * 11 + 5);

    struct Job { ConvertFn fn; const std::vector<uint8_t>* src; uint32_t inBpp, outBpp; };
    const Job kJobs[] = {
        {Yuy2ToRgb32Flip, &yuy2, 2, 4}, {Rgb24ToYuy2, &rgb24, 3, 2}, {CopyFrame, &yuy2, 2, 2},
        {CopyFrameFlip, &rgb24, 3, 3},  {Yuy2ToRgb24, &yuy2, 2, 3},  {Rgb24ToRgb565Flip, &rgb24, 3, 2},
    };
    // What each job gives when nothing else runs.
    std::vector<std::vector<uint8_t>> want;
    for (const Job& j : kJobs) {
        want.emplace_back(kW * j.outBpp * kH);
        j.fn(j.src->data(), kW, kH, int32_t(kW * j.inBpp), want.back().data(), int32_t(kW * j.outBpp));
    }

    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (size_t t = 0; t < sizeof kJobs / sizeof kJobs[0]; ++t) {
        workers.emplace_back([&, t] {
            const Job& j = kJobs[t];
            std::vector<uint8_t> out(want[t].size());
            for (int n = 0; n < 200 || !stop.load(); ++n) {
                j.fn(j.src->data(), kW, kH, int32_t(kW * j.inBpp), out.data(), int32_t(kW * j.outBpp));
                if (out != want[t]) mismatches.fetch_add(1);
                if (n > 100000) break;
            }
        });
    }
    // Filters being constructed meanwhile, and the reference switch flipped to and fro: every path
    // gives the same bytes.
    for (int i = 0; i < 2000; ++i) {
        InitColourTables();
        SelectRowCopy();
        SetReferencePathForced(i % 3 == 1);
    }
    SetReferencePathForced(false);
    stop.store(true);
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
