// zorconv's use of the core's planar converters: which conversions leave the filter for the core,
// where the planes of a frame buffer are found, and bottom-up YUV sides read and written in place.
#include <random>

#include "tools/zorconv/planar_conversion.h"
#include "tool_fixture.h"

namespace {

constexpr ColourStandard kBt709Limited = {ColourMatrix::kBt709, ColourRange::kLimited};

// Format leaves the colour standard unset, so it is added here; calls that name none get the
// default, which the first test expects to be bt601 full.
VideoFormat Side(PixFmt fmt, uint32_t w, uint32_t h, bool topDown, ColourStandard colour = kDefaultColourStandard) {
    VideoFormat s = Format(fmt, w, h, topDown);
    s.colour = colour;
    return s;
}

// The seed is fixed by the caller and the generator's sequence is laid down by the C++ standard,
// so a failing case repeats with the same bytes on each run.
Bytes Noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b)
        v = uint8_t(rng());
    return b;
}

// The same frame with the rows of each plane in the opposite order.
Bytes FlipPlanes(const VideoFormat& s, const Bytes& f) {
    const FrameLayout l = LayoutOf(s);
    // Starting from a copy keeps the padding after each row where it was, because the loop moves
    // only rowBytes of each row. Each plane is mirrored over its own row count: with 5 rows, row 0
    // lands in row 4 and row 2 stays put.
    Bytes out = f;
    for (uint32_t i = 0; i < l.planes; ++i) {
        const FramePlane& p = l.plane[i];
        for (uint32_t y = 0; y < p.rows; ++y)
            std::copy(f.begin() + long(p.offset + size_t(y) * p.stride),
                      f.begin() + long(p.offset + size_t(y) * p.stride + p.rowBytes),
                      out.begin() + long(p.offset + size_t(p.rows - 1 - y) * p.stride));
    }
    return out;
}

}  // namespace

TEST(PlanarConversion, LeavesTheFilterOnlyForWhatItDoesNotTake) {
    struct Case {
        const char* name;
        VideoFormat in, out;
        // The expected answers of FilterConverts and ConvertsColour. They are independent: yuy2 to
        // yuy2 stays with the filter without computing colour, while i420 to yuy2 computes none
        // either and still goes to the core.
        bool filter, colour;
    };
    // The first and third rows differ only in the colour standard, and that alone moves yuy2 to
    // rgb32 from the filter to the core.
    const Case kCases[] = {
        {"yuy2 to rgb32", Side(PixFmt::Yuy2, 4, 2, true), Side(PixFmt::Rgb32, 4, 2, false), true, true},
        {"rgb24 to rgb565", Side(PixFmt::Rgb24, 4, 2, false), Side(PixFmt::Rgb565, 4, 2, true), true, false},
        {"yuy2 to rgb32 in bt709 limited", Side(PixFmt::Yuy2, 4, 2, true, kBt709Limited),
         Side(PixFmt::Rgb32, 4, 2, false, kBt709Limited), false, true},
        {"rgb24 to yuy2 in bt709 limited", Side(PixFmt::Rgb24, 4, 2, true, kBt709Limited),
         Side(PixFmt::Yuy2, 4, 2, true, kBt709Limited), false, true},
        // No colour is computed: the standard does not matter.
        {"yuy2 to yuy2 in bt709 limited", Side(PixFmt::Yuy2, 4, 2, true, kBt709Limited),
         Side(PixFmt::Yuy2, 4, 2, true, kBt709Limited), true, false},
        {"nv12 to rgb24", Side(PixFmt::Nv12, 4, 2, true), Side(PixFmt::Rgb24, 4, 2, true), false, true},
        {"rgb32 to uyvy", Side(PixFmt::Rgb32, 4, 2, true), Side(PixFmt::Uyvy, 4, 2, true), false, true},
        {"i420 to yuy2", Side(PixFmt::I420, 4, 2, true), Side(PixFmt::Yuy2, 4, 2, true), false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilterConverts(c.in, c.out), c.filter);
        EXPECT_EQ(ConvertsColour(c.in, c.out), c.colour);
    }
    EXPECT_EQ(StandardName(kBt709Limited), "bt709 limited");
    EXPECT_EQ(StandardName(kDefaultColourStandard), "bt601 full");
}

TEST(PlanarConversion, FindsThePlanesAndWalksBottomUpYuvUpwards) {
    // The reference: the core's converter over the planes its own geometry places, on top-down YUV;
    // a bottom-up YUV side is that frame with each plane's rows reversed.
    struct Case {
        PixFmt in, out;
        // The row order of each side. For YUV it must not change the converter's name; only an RGB
        // side's order can add "Flip".
        bool inTopDown, outTopDown;
        ColourStandard colour;
        const char* name;  // the converter zorconv names
    };
    // Yv12 to Rgb565 shows the naming rule: both sides are bottom-up, yet the name ends in "Flip",
    // because the YUV side counts as top-down and the RGB side does not. Uyvy to Nv12 has
    // differing orders but no RGB side, so its name stays plain.
    const Case kCases[] = {
        {PixFmt::Nv12, PixFmt::Rgb32, true, true, kBt709Limited, "Nv12ToRgb32"},
        {PixFmt::Nv12, PixFmt::Rgb24, true, false, kDefaultColourStandard, "Nv12ToRgb24Flip"},
        {PixFmt::Yv12, PixFmt::Rgb565, false, false, kBt709Limited, "Yv12ToRgb565Flip"},
        {PixFmt::Rgb24, PixFmt::I420, false, true, kBt709Limited, "Rgb24ToI420Flip"},
        {PixFmt::Argb32, PixFmt::Yv12, true, false, kDefaultColourStandard, "Argb32ToYv12"},
        {PixFmt::Rgb555, PixFmt::Uyvy, true, true, {ColourMatrix::kBt601, ColourRange::kLimited}, "Rgb555ToUyvy"},
        {PixFmt::Uyvy, PixFmt::Nv12, true, false, kDefaultColourStandard, "UyvyToNv12"},
        {PixFmt::I420, PixFmt::Yv12, false, true, kDefaultColourStandard, "I420ToYv12"},
        {PixFmt::Yuy2, PixFmt::I420, false, false, kDefaultColourStandard, "Yuy2ToI420"},
        {PixFmt::Yuy2, PixFmt::Rgb32, false, true, {ColourMatrix::kBt709, ColourRange::kFull}, "Yuy2ToRgb32"},
    };
    struct Size {
        uint32_t w, h;
    };
    for (const Case& c : kCases) {
        // The heights are all odd, so 4:2:0 chroma has a last row with one luma row to cover, and
        // height 1 leaves a flip nothing to move.
        for (Size sz : {Size{2, 1}, Size{6, 5}, Size{34, 7}}) {
            // Packed 4:2:2 stores pixels in pairs that share their chroma, so those cases keep the
            // even width. The others use 3, 7 and 35 to reach the odd last column.
            const bool packed = c.in == PixFmt::Uyvy || c.in == PixFmt::Yuy2 || c.out == PixFmt::Uyvy ||
                                c.out == PixFmt::Yuy2;
            const uint32_t w = packed ? sz.w : sz.w + 1;
            SCOPED_TRACE(::testing::Message() << c.name << (c.inTopDown ? " td" : " bu") << (c.outTopDown ? " td " : " bu ")
                                              << w << "x" << sz.h);
            const VideoFormat in = Side(c.in, w, sz.h, c.inTopDown, c.colour);
            const VideoFormat out = Side(c.out, w, sz.h, c.outTopDown, c.colour);
            const Bytes src = Noise(FrameBytes(in), w * 7 + sz.h);
            // Both result buffers start with the same filler, so the final comparison also notices
            // a padding byte that only one of the two paths wrote.
            Bytes got(FrameBytes(out), 0x5A);
            const CPlanarConversion conversion(in, out);
            EXPECT_EQ(conversion.Name(), c.name);
            conversion.Convert(src.data(), got.data());

            // YUV counts as top-down in the reference, so the RGB sides' orders decide alone.
            const bool yuvIn = IsYuv(c.in), yuvOut = IsYuv(c.out);
            // For Nv12 top-down to Rgb24 bottom-up this is true == false, so the flipping
            // converter is fetched. For Yuy2 bottom-up to Rgb32 top-down it is true == true, and
            // the reversed YUV rows are dealt with by FlipPlanes instead.
            const bool same = (yuvIn || c.inTopDown) == (yuvOut || c.outTopDown);
            // Only a bottom-up YUV source is turned over. A bottom-up RGB source stays as it is,
            // since the flag above already selects a converter that reverses it.
            const Bytes refSrc = yuvIn && !c.inTopDown ? FlipPlanes(in, src) : src;
            LayoutGeometry gIn, gOut;
            ASSERT_TRUE(GetLayoutGeometry(Info(c.in).layout, w, sz.h, &gIn));
            ASSERT_TRUE(GetLayoutGeometry(Info(c.out).layout, w, sz.h, &gOut));
            ConstImagePlanes sp = PlanesAt(gIn, refSrc.data());
            Bytes want(FrameBytes(out), 0x5A);
            ImagePlanes dp = PlanesAt(gOut, want.data());
            // One-plane frame buffers pad their rows to 4 bytes, which the core's geometry does not.
            if (!IsPlanar420(c.in))
                sp.stride[0] = int32_t(FrameStride(in));
            // Rgb24 at width 3 has 9 pixel bytes per row but its next row starts at byte 12;
            // without this the reference rows would drift from those in the frame buffer.
            if (!IsPlanar420(c.out))
                dp.stride[0] = int32_t(FrameStride(out));
            const PlanarConvertFn ref = FindPlanarConverter(Info(c.in).layout, Info(c.out).layout, same, c.colour);
            ASSERT_NE(ref, nullptr);
            ref(sp, dp, w, sz.h);
            // The reference wrote its YUV output top-down, so it is turned over last to match the
            // buffer order asked for.
            if (yuvOut && !c.outTopDown)
                want = FlipPlanes(out, want);
            EXPECT_EQ(got, want);
        }
    }
}

// Bands of rows on worker threads give the bytes of one call: at odd sizes, where a 4:2:0 side's
// last block is one row and the bands start on even rows of that side, in both row orders of the
// RGB side (a flip mirrors each band's rows on the other side) and with YUV stored bottom-up.
TEST(PlanarConversion, ConvertsInBandsOnThreadsToTheBytesOfOneCall) {
    struct Case {
        PixFmt in, out;
        bool inTopDown, outTopDown;
    };
    const Case kCases[] = {
        {PixFmt::Nv12, PixFmt::Rgb32, true, true},    {PixFmt::Nv12, PixFmt::Rgb24, true, false},
        {PixFmt::I420, PixFmt::Rgb565, false, false}, {PixFmt::Yv12, PixFmt::Rgb24, true, true},
        {PixFmt::Rgb24, PixFmt::I420, false, true},   {PixFmt::Rgb32, PixFmt::Nv12, true, false},
        {PixFmt::Rgb555, PixFmt::Yv12, true, true},   {PixFmt::Uyvy, PixFmt::Nv12, true, false},
        {PixFmt::I420, PixFmt::Yuy2, false, true},    {PixFmt::Nv12, PixFmt::Yv12, true, true},
        {PixFmt::Uyvy, PixFmt::Rgb32, true, false},   {PixFmt::Rgb24, PixFmt::Uyvy, false, true},
        {PixFmt::Yuy2, PixFmt::Uyvy, true, true},
    };
    struct Size {
        uint32_t w, h;
    };
    CWorkerPool pool;
    for (uint32_t workers : {1u, 3u, 8u}) {
        ASSERT_GE(pool.Start(workers), 1u);
        for (const Case& c : kCases) {
            for (ColourStandard colour : {kDefaultColourStandard, kBt709Limited}) {
                for (Size sz : {Size{1, 1}, Size{7, 2}, Size{13, 5}, Size{9, 11}, Size{34, 17}}) {
                    const bool packed = c.in == PixFmt::Uyvy || c.in == PixFmt::Yuy2 || c.out == PixFmt::Uyvy ||
                                        c.out == PixFmt::Yuy2;
                    const uint32_t w = packed ? (sz.w + 1) & ~1u : sz.w;
                    const VideoFormat in = Side(c.in, w, sz.h, c.inTopDown, colour);
                    const VideoFormat out = Side(c.out, w, sz.h, c.outTopDown, colour);
                    CPlanarConversion conversion(in, out);
                    SCOPED_TRACE(::testing::Message() << conversion.Name() << (c.inTopDown ? " td" : " bu")
                                                      << (c.outTopDown ? " td " : " bu ") << w << "x" << sz.h << ", "
                                                      << workers << " workers, " << StandardName(colour));
                    const Bytes src = Noise(FrameBytes(in), w * 5 + sz.h + workers);
                    Bytes want(FrameBytes(out), 0xA5), got(FrameBytes(out), 0xA5);
                    conversion.Convert(src.data(), want.data());
                    // Every band worth splitting off, however small.
                    conversion.SetMinBandBytes(1);
                    conversion.Convert(src.data(), got.data(), &pool);
                    EXPECT_EQ(got, want);
                }
            }
        }
    }
}

TEST(PlanarConversion, RefusesWhatTheCoreCannotConvert) {
    int code = 0;
    // The constructor itself has to refuse the pair, as Convert is never called. FailureOf returns
    // an empty string and leaves the code alone when nothing is thrown, so an accepted pair fails
    // the message check.
    const std::string msg = FailureOf(
        [&] { CPlanarConversion(Side(PixFmt::Rgb565, 4, 2, true), Side(PixFmt::Nv12, 4, 2, true)); }, &code);
    EXPECT_NE(msg.find("unsupported conversion: rgb565 to nv12"), std::string::npos) << msg;
    EXPECT_EQ(code, kExitUsage);
}
