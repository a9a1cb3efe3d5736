// Frames in bands: the row arithmetic of the splitter, the worker pool that runs the bands, and every
// converter of the table giving the same bytes in bands (one after the other, and on the pool) as in
// one call, at odd widths, heights below the band count, one row, padded strides and both orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/frame_fixture.h"

namespace {

using namespace coretest;

// ---- the splitter ----

TEST(FrameBands, KnownSplits) {
    static const struct { uint32_t height, bands, block; std::vector<RowBand> want; } kCases[] = {
        {10, 3, 1, {{0, 3}, {3, 3}, {6, 4}}},
        {1080, 4, 1, {{0, 270}, {270, 270}, {540, 270}, {810, 270}}},
        {2, 4, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {1, 2, 1, {{0, 0}, {0, 1}}},
        {0, 2, 1, {{0, 0}, {0, 0}}},
        // Whole 2-row blocks; an odd height leaves one row in the last block.
        {11, 2, 2, {{0, 6}, {6, 5}}},
        {7, 3, 2, {{0, 2}, {2, 2}, {4, 3}}},
        {5, 1, 2, {{0, 5}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.height << " rows, " << c.bands << " bands of " << c.block);
        for (uint32_t i = 0; i < c.bands; ++i) {
            const RowBand b = FrameBand(c.height, c.bands, i, c.block);
            EXPECT_EQ(b.first, c.want[i].first) << "band " << i;
            EXPECT_EQ(b.count, c.want[i].count) << "band " << i;
        }
    }
}

TEST(FrameBands, BandsAreConsecutiveEvenAndCoverEveryRow) {
    for (uint32_t block : {1u, 2u, 3u}) {
        for (uint32_t height = 0; height <= 70; ++height) {
            for (uint32_t bands = 1; bands <= 17; ++bands) {
                SCOPED_TRACE(::testing::Message() << height << " rows, " << bands << " bands of " << block);
                uint32_t next = 0, smallest = UINT32_MAX, largest = 0;
                for (uint32_t i = 0; i < bands; ++i) {
                    const RowBand b = FrameBand(height, bands, i, block);
                    ASSERT_EQ(b.first, next);
                    // Every band starts on a block; only the end of the frame cuts one short.
                    ASSERT_EQ(b.first % block, 0u);
                    ASSERT_TRUE(b.count % block == 0 || b.first + b.count == height);
                    const uint32_t blocks = (b.count + block - 1) / block;
                    smallest = std::min(smallest, blocks);
                    largest = std::max(largest, blocks);
                    next += b.count;
                }
                ASSERT_EQ(next, height);
                ASSERT_LE(largest - smallest, 1u);
            }
        }
    }
    // Degenerate arguments count as one band and one-row blocks.
    EXPECT_EQ(FrameBand(9, 0, 0, 0).count, 9u);
}

TEST(FrameBands, UsefulBandsGrowWithTheFrame) {
    const uint64_t kRow1080 = 1920 * (2 + 4);  // YUY2 in, RGB32 out
    static const struct { uint32_t height; uint64_t rowBytes; uint32_t threads, block, want; } kCases[] = {
        {0, kRow1080, 8, 1, 1},
        {1, 1u << 30, 8, 1, 1},               // one row cannot be split
        {3, 1u << 30, 8, 1, 3},               // fewer rows than threads
        {3, 1u << 30, 8, 2, 2},               // fewer 2-row blocks than threads
        {240, 320 * 6, 8, 1, 1},              // a small frame stays whole
        {1080, kRow1080, 1, 1, 1},            // one thread
        {1080, kRow1080, 8, 1, 8},
        {2160, 2 * kRow1080, 15, 1, 15},
        {2, kMinBandBytes, 8, 1, 2},          // exactly the minimum per band
        {2, kMinBandBytes - 1, 8, 1, 1},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(UsefulBands(c.height, c.rowBytes, c.threads, c.block), c.want)
            << c.height << " rows of " << c.rowBytes << " bytes, " << c.threads << " threads";
    }
}

// ---- the pool ----

struct Tally {
    std::vector<std::atomic<int>> hits;
    explicit Tally(uint32_t n) : hits(n) {}
    static void Hit(void* p, uint32_t i) { static_cast<Tally*>(p)->hits[i].fetch_add(1); }
    bool EachOnce() const {
        return std::all_of(hits.begin(), hits.end(), [](const std::atomic<int>& h) { return h.load() == 1; });
    }
};

TEST(WorkerPool, EveryPartRunsOnceWhateverTheWorkers) {
    for (uint32_t workers : {0u, 1u, 3u, 7u}) {
        CWorkerPool pool;
        ASSERT_EQ(pool.Start(workers), workers);
        for (uint32_t count : {0u, 1u, 2u, 3u, 8u, 64u, 1000u}) {
            for (int round = 0; round < 20; ++round) {
                SCOPED_TRACE(::testing::Message() << workers << " workers, " << count << " parts, round " << round);
                Tally t(count);
                pool.Run(count, Tally::Hit, &t);
                ASSERT_TRUE(t.EachOnce());
            }
        }
    }
}

TEST(WorkerPool, StartsAndStopsAgainAndAgain) {
    CWorkerPool pool;
    EXPECT_EQ(pool.Workers(), 0u);
    pool.Stop();  // stopping a pool that never started does nothing
    for (int cycle = 0; cycle < 30; ++cycle) {
        const uint32_t workers = uint32_t(cycle % 5);
        ASSERT_EQ(pool.Start(workers), workers);
        Tally t(16);
        pool.Run(16, Tally::Hit, &t);
        ASSERT_TRUE(t.EachOnce());
        if (cycle % 3 == 0) pool.Stop();  // else the next Start stops the running workers itself
        ASSERT_EQ(pool.Workers(), cycle % 3 == 0 ? 0u : workers);
    }
    // A stopped pool still runs a job, on the calling thread alone.
    pool.Stop();
    Tally t(5);
    pool.Run(5, Tally::Hit, &t);
    EXPECT_TRUE(t.EachOnce());
}

// Workers that watch for work before they sleep (a long watch: they are still watching when the
// next job or the stop comes) and workers that sleep at once run every part once, whether a job
// wakes all of them or only some, and stop, restart and go out of scope while watching.
TEST(WorkerPool, WatchingAndSleepingWorkersRunEveryPartOnceAndStop) {
    const std::chrono::microseconds kSpins[] = {std::chrono::microseconds(0), CWorkerPool::kDefaultSpin,
                                                std::chrono::minutes(1)};
    for (const std::chrono::microseconds spin : kSpins) {
        CWorkerPool pool;
        for (int cycle = 0; cycle < 4; ++cycle) {
            ASSERT_EQ(pool.Start(6, spin), 6u);  // the second Start onwards stops watching workers first
            for (uint32_t count : {2u, 7u, 3u, 64u, 2u}) {
                SCOPED_TRACE(::testing::Message() << spin.count() << " us watch, cycle " << cycle << ", "
                                                  << count << " parts");
                Tally t(count);
                pool.Run(count, Tally::Hit, &t);
                ASSERT_TRUE(t.EachOnce());
            }
            if (cycle % 2)
                pool.Stop();
        }
        // The last cycle leaves the workers watching: the destructor stops them.
    }
}

// Parts that take longer than the caller watches for the last one: the caller sleeps, and the
// worker that finishes the job wakes it.
TEST(WorkerPool, CallerSleepsThroughALongJobAndWakesAtItsEnd) {
    CWorkerPool pool;
    ASSERT_EQ(pool.Start(3, std::chrono::microseconds(0)), 3u);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        struct Slow {
            Tally t{8};
            static void Part(void* p, uint32_t i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                Tally::Hit(&static_cast<Slow*>(p)->t, i);
            }
        } slow;
        pool.Run(8, Slow::Part, &slow);
        ASSERT_TRUE(slow.t.EachOnce());
    }
}

TEST(WorkerPool, WorkersSeeTheCallersDataAndTheCallerSeesTheirs) {
    CWorkerPool pool;
    pool.Start(4);
    std::vector<uint32_t> data(4096);
    struct Ctx { std::vector<uint32_t>* p; uint32_t round; } ctx = {&data, 0};
    for (uint32_t round = 1; round <= 50; ++round) {
        // Plain stores before and after each job: ordering comes from the pool alone.
        for (uint32_t& v : data) v = round;
        ctx.round = round;
        pool.Run(64, [](void* p, uint32_t i) {
            Ctx& c = *static_cast<Ctx*>(p);
            for (uint32_t k = i * 64; k < i * 64 + 64; ++k)
                (*c.p)[k] = (*c.p)[k] == c.round ? c.round * 3 : 0;
        }, &ctx);
        for (uint32_t v : data) ASSERT_EQ(v, round * 3);
    }
}

// ---- converters in bands ----

struct BandFrame { uint32_t width, height, srcPad, dstPad; };
const BandFrame kBandFrames[] = {
    {1, 1, 0, 0}, {3, 2, 4, 1}, {17, 3, 0, 6}, {64, 5, 3, 0}, {321, 7, 12, 4}, {642, 16, 0, 0}, {130, 1, 2, 2},
};

TEST(FrameBands, EveryConverterOfTheTableGivesTheWholeFrameBytes) {
    InitColourTables();
    SelectRowCopy();
    CWorkerPool pool;
    ASSERT_EQ(pool.Start(3), 3u);
    size_t count = 0;
    const ConversionEntry* table = GetConversionTable(&count);
    for (size_t row = 0; row < count; ++row) {
        const ConversionEntry& e = table[row];
        const uint32_t bppIn = SubtypeBytesPerPixel(e.subtypeIn), bppOut = SubtypeBytesPerPixel(e.subtypeOut);
        for (const BandFrame& f : kBandFrames) {
            const uint32_t srcStride = f.width * bppIn + f.srcPad, dstStride = f.width * bppOut + f.dstPad;
            // The source allocation ends with its last row, so a read past it shows under ASan.
            SourceFrame src(srcStride, srcStride, f.height, uint32_t(row * 31 + f.width));
            GuardedFrame whole(dstStride, f.height);
            e.pfnConvert(src.Data(), f.width, f.height, src.Stride(), whole.Data(), whole.Stride());
            for (uint32_t bands = 1; bands <= 8; ++bands) {
                SCOPED_TRACE(::testing::Message() << "row " << row << ' ' << ConverterName(e.pfnConvert) << ' '
                                                  << f.width << 'x' << f.height << " +" << f.srcPad << '/'
                                                  << f.dstPad << ", " << bands << " bands");
                const FrameJob job = {e.pfnConvert, !e.bSameOrientation, src.Data(), f.width, f.height,
                                      src.Stride(), nullptr, int32_t(dstStride)};
                GuardedFrame serial(dstStride, f.height), pooled(dstStride, f.height);
                FrameJob j = job;
                j.pDst = serial.Data();
                for (uint32_t i = 0; i < bands; ++i) ConvertBand(j, FrameBand(f.height, bands, i));
                ASSERT_EQ(serial.Bytes(), whole.Bytes());
                j.pDst = pooled.Data();
                ConvertInBands(&pool, j, bands);
                ASSERT_EQ(pooled.Bytes(), whole.Bytes());
            }
        }
    }
}

}  // namespace
