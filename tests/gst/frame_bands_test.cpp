// The element's conversion in bands on a worker pool gives the bytes of the whole frame converted on
// one thread: every pair of layouts, odd widths (the edge the element adds) and odd heights (a
// last 4:2:0 block of one row), bands forced down to small frames, and a pool restarted with a
// different number of workers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gst/frame_converter.h"

namespace {

typedef PixelLayout L;
const L kInputs[] = {L::kYuy2, L::kUyvy, L::kNv12, L::kI420, L::kYv12, L::kRgb24, L::kRgb32, L::kArgb32, L::kRgb555};
const L kOutputs[] = {L::kYuy2, L::kUyvy, L::kNv12, L::kI420, L::kYv12, L::kRgb24, L::kRgb32, L::kArgb32, L::kRgb565};

struct Frame {
    LayoutGeometry g;
    std::vector<uint8_t> bytes;
    Frame(L l, uint32_t w, uint32_t h, uint32_t seed) {
        EXPECT_TRUE(GetLayoutGeometry(l, w, h, &g));
        bytes.resize(g.frameBytes);
        std::mt19937 rng(seed);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
    }
    ImagePlanes Planes() { return PlanesAt(g, bytes.data()); }
    ConstImagePlanes ConstPlanes() const { return PlanesAt(g, bytes.data()); }
};

struct Size {
    uint32_t w, h;
};
const Size kSizes[] = {{7, 9}, {16, 12}, {33, 5}};

TEST(FrameBands, BandsOnThePoolGiveTheWholeFramesBytes) {
    CWorkerPool pool;
    for (uint32_t workers : {3u, 1u}) {
        ASSERT_GE(pool.Start(workers), 1u);
        uint32_t seed = 1;
        for (L in : kInputs)
            for (L out : kOutputs)
                for (const Size& z : kSizes) {
                    SCOPED_TRACE(::testing::Message() << PixelLayoutName(in) << " > " << PixelLayoutName(out) << ' '
                                                      << z.w << 'x' << z.h << ", " << workers << " workers");
                    const ColourStandard s = {ColourMatrix::kBt709, ColourRange::kLimited};
                    CFrameConverter whole, banded;
                    ASSERT_TRUE(whole.Prepare(in, out, s, z.w, z.h));
                    ASSERT_TRUE(banded.Prepare(in, out, s, z.w, z.h));
                    banded.SetMinBandBytes(1);
                    const Frame src(in, z.w, z.h, seed++);
                    // Both destinations start alike, so that bytes left alone compare too.
                    Frame want(out, z.w, z.h, seed), got(out, z.w, z.h, seed);
                    ++seed;
                    whole.Convert(src.ConstPlanes(), want.Planes());
                    banded.Convert(src.ConstPlanes(), got.Planes(), &pool);
                    ASSERT_EQ(got.bytes, want.bytes);
                }
    }
    pool.Stop();
}

// The automatic count leaves a frame that fits in the cache on the calling thread; a count the user
// sets splits it as soon as its bands are large enough, and the automatic count splits a larger frame.
TEST(FrameBands, TheAutomaticCountSplitsOnlyFramesBeyondTheCache) {
    static const struct { L in, out; uint32_t w, h; bool bAutomatic; uint32_t threads, bands; } kCases[] = {
        {L::kYuy2, L::kRgb32, 1920, 1080, true, 8, 1},  // 12 MB a frame
        {L::kYuy2, L::kRgb32, 1920, 1080, false, 8, 8},
        {L::kRgb32, L::kI420, 2560, 1440, true, 8, 1},  // 20 MB
        {L::kYuy2, L::kRgb32, 3840, 2160, true, 8, 8},  // 50 MB
        {L::kNv12, L::kRgb32, 3840, 2160, true, 3, 3},
        {L::kYuy2, L::kRgb32, 3840, 2160, true, 1, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << PixelLayoutName(c.in) << " > " << PixelLayoutName(c.out) << ' ' << c.w
                                          << 'x' << c.h << (c.bAutomatic ? " automatic, " : ", ") << c.threads
                                          << " threads");
        CFrameConverter conv;
        ASSERT_TRUE(conv.Prepare(c.in, c.out, {ColourMatrix::kBt709, ColourRange::kLimited}, c.w, c.h));
        conv.SetMinFrameBytes(c.bAutomatic ? kAutomaticMinFrameBytes : 0);
        EXPECT_EQ(conv.Bands(c.threads), c.bands);
    }
}

}  // namespace
