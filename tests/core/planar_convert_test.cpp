// The planar converters through FindPlanarConverter, on random frames against the closed forms of
// planar_reference.h: every conversion, standard and row order on every path, odd sizes, padded
// strides, guard bytes; and what the layouts promise beyond single frames (bands, round trips, the
// filter's bytes for full-range BT.601).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/planar_reference.h"

namespace {

using namespace planarref;
typedef PixelLayout L;

const L kInputs[] = {L::kYuy2, L::kUyvy, L::kNv12, L::kI420, L::kYv12, L::kRgb24, L::kRgb32, L::kArgb32, L::kRgb555};
const L kOutputs[] = {L::kYuy2, L::kUyvy, L::kNv12, L::kI420, L::kYv12, L::kRgb24, L::kRgb32, L::kArgb32, L::kRgb565};

bool Exists(L in, L out, bool same) { return same || !(IsYuvLayout(in) && IsYuvLayout(out)); }

// Runs fn on a random frame of in and compares every destination byte with the reference.
std::string Check(PlanarConvertFn fn, L in, L out, bool same, ColourStandard s, uint32_t w, uint32_t h,
                  uint32_t pad, uint32_t align, uint32_t seed) {
    Frame src(in, w, h, pad, false, seed, align);
    Frame got(out, w, h, (pad * 7) % 11, true, 0, (align * 5) % 32);
    Frame want(got);
    ReferenceConvert(src, want, s, !same);
    fn(src.ConstPlanes(), got.Planes(), w, h);
    const std::vector<uint8_t> a = got.Bytes(), b = want.Bytes();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + " of the planes is " + std::to_string(a[i]) + ", expected " +
                   std::to_string(b[i]);
    return "";
}

struct Size { uint32_t w, h, pad, align; };
// Odd and even edges in both directions, blocks narrower than any kernel, and rows long enough for
// the widest kernel's blocks with every kind of tail.
const Size kSizes[] = {{0, 3, 0, 0}, {3, 0, 0, 0}, {1, 1, 0, 0}, {2, 1, 1, 3}, {3, 3, 0, 1}, {5, 2, 3, 0},
                       {6, 5, 0, 7}, {33, 7, 5, 2}, {64, 4, 0, 0}, {97, 3, 1, 31}, {130, 6, 16, 9}};

TEST(PlanarConvert, EveryConversionMatchesTheClosedFormsOnEveryPath) {
    for (const Path& p : Paths()) {
        UsePath(p);
        uint32_t seed = 1;
        for (ColourStandard s : Standards())
            for (L in : kInputs)
                for (L out : kOutputs)
                    for (bool same : {true, false}) {
                        if (!Exists(in, out, same)) continue;
                        // Between YUV or between RGB layouts the standard does not matter: one is enough.
                        if (IsYuvLayout(in) == IsYuvLayout(out) && s != kDefaultColourStandard) continue;
                        const PlanarConvertFn fn = FindPlanarConverter(in, out, same, s);
                        ASSERT_NE(fn, nullptr) << PixelLayoutName(in) << " > " << PixelLayoutName(out) << ' ' << same;
                        for (const Size& z : kSizes) {
                            const std::string diff = Check(fn, in, out, same, s, z.w, z.h, z.pad, z.align, seed++);
                            if (!diff.empty()) {
                                ADD_FAILURE() << p.name << ' ' << StandardName(s) << ' ' << PixelLayoutName(in) << " > "
                                              << PixelLayoutName(out) << (same ? "" : " flip") << ' ' << z.w << 'x'
                                              << z.h << ": " << diff;
                                break;
                            }
                        }
                    }
    }
    UseDefaultPath();
}

TEST(PlanarConvert, LookupRefusesWhatDoesNotExist) {
    EXPECT_EQ(FindPlanarConverter(L::kRgb565, L::kI420, true), nullptr);
    EXPECT_EQ(FindPlanarConverter(L::kNv12, L::kRgb555, true), nullptr);
    EXPECT_EQ(FindPlanarConverter(L::kNv12, L::kI420, false), nullptr);
    EXPECT_EQ(FindPlanarConverter(L(200), L::kI420, true), nullptr);
    EXPECT_EQ(FindPlanarConverter(L::kI420, L(kPixelLayoutCount), true), nullptr);
    EXPECT_EQ(FindPlanarConverter(L::kI420, L::kRgb32, true, {ColourMatrix(2), ColourRange::kFull}), nullptr);
    EXPECT_EQ(FindPlanarConverter(L::kRgb24, L::kNv12, true, {ColourMatrix::kBt709, ColourRange(9)}), nullptr);
    // RGB32 and ARGB32 share converters; between YUV layouts the standard picks nothing.
    EXPECT_EQ(FindPlanarConverter(L::kI420, L::kRgb32, false), FindPlanarConverter(L::kI420, L::kArgb32, false));
    EXPECT_EQ(FindPlanarConverter(L::kUyvy, L::kNv12, true, {ColourMatrix::kBt709, ColourRange::kLimited}),
              FindPlanarConverter(L::kUyvy, L::kNv12, true));
    EXPECT_NE(FindPlanarConverter(L::kI420, L::kRgb32, true, {ColourMatrix::kBt709, ColourRange::kLimited}),
              FindPlanarConverter(L::kI420, L::kRgb32, true));
}

TEST(PlanarConvert, FullRangeBt601GivesTheFilterBytes) {
    InitColourTables();
    struct Pair { L in, out; ConvertFn same, flip; };
    const Pair kPairs[] = {
        {L::kYuy2, L::kRgb32, Yuy2ToRgb32, Yuy2ToRgb32Flip},   {L::kYuy2, L::kRgb24, Yuy2ToRgb24, Yuy2ToRgb24Flip},
        {L::kYuy2, L::kRgb565, Yuy2ToRgb565, Yuy2ToRgb565Flip}, {L::kRgb24, L::kYuy2, Rgb24ToYuy2, Rgb24ToYuy2Flip},
        {L::kRgb32, L::kYuy2, Rgb32ToYuy2, Rgb32ToYuy2Flip},   {L::kRgb555, L::kYuy2, Rgb555ToYuy2, Rgb555ToYuy2Flip},
    };
    for (const Path& p : Paths()) {
        UsePath(p);
        for (const Pair& c : kPairs)
            for (bool same : {true, false}) {
                SCOPED_TRACE(::testing::Message() << p.name << ' ' << PixelLayoutName(c.in) << " > "
                                                  << PixelLayoutName(c.out) << (same ? "" : " flip"));
                Frame src(c.in, 71, 5, 3, false, 9);
                Frame got(c.out, 71, 5, 4, true), want(got);
                FindPlanarConverter(c.in, c.out, same)(src.ConstPlanes(), got.Planes(), 71, 5);
                const ConstImagePlanes s = src.ConstPlanes();
                const ImagePlanes d = want.Planes();
                (same ? c.same : c.flip)(s.pData[0], 71, 5, s.stride[0], d.pData[0], d.stride[0]);
                EXPECT_EQ(got.Bytes(), want.Bytes());
            }
        // 4:2:0 decodes as its 4:2:2 form does: each chroma row serves its two rows.
        Frame i420(L::kI420, 64, 6, 0, false, 4);
        Frame yuy2(L::kYuy2, 64, 6, 0, true), viaYuy2(L::kRgb32, 64, 6, 0, true), direct(viaYuy2);
        FindPlanarConverter(L::kI420, L::kYuy2, true)(i420.ConstPlanes(), yuy2.Planes(), 64, 6);
        const ConstImagePlanes y = yuy2.ConstPlanes();
        Yuy2ToRgb32(y.pData[0], 64, 6, y.stride[0], viaYuy2.Planes().pData[0], viaYuy2.Planes().stride[0]);
        FindPlanarConverter(L::kI420, L::kRgb32, true)(i420.ConstPlanes(), direct.Planes(), 64, 6);
        EXPECT_EQ(direct.Bytes(), viaYuy2.Bytes()) << p.name;
    }
    UseDefaultPath();
}

TEST(PlanarConvert, YuvLayoutsSurviveARoundTripThroughEachOther) {
    // Through a layout with at least the chroma of the first, every sample comes back; from 4:2:2
    // through 4:2:0 the chroma of a row pair becomes their mean on both rows.
    const L kYuv[] = {L::kYuy2, L::kUyvy, L::kNv12, L::kI420, L::kYv12};
    for (L a : kYuv)
        for (L b : kYuv) {
            for (const Size& z : {Size{2, 2, 0, 0}, Size{6, 5, 3, 1}, Size{34, 3, 1, 0}, Size{7, 7, 0, 0}}) {
                if ((IsPacked422(a) || IsPacked422(b)) && z.w % 2) continue;
                SCOPED_TRACE(::testing::Message() << PixelLayoutName(a) << " > " << PixelLayoutName(b) << ' ' << z.w
                                                  << 'x' << z.h);
                Frame src(a, z.w, z.h, z.pad, false, z.w * 31 + z.h);
                Frame mid(b, z.w, z.h, 2, true), back(a, z.w, z.h, 1, true);
                FindPlanarConverter(a, b, true)(src.ConstPlanes(), mid.Planes(), z.w, z.h);
                FindPlanarConverter(b, a, true)(mid.ConstPlanes(), back.Planes(), z.w, z.h);
                for (uint32_t y = 0; y < z.h; ++y)
                    for (uint32_t x = 0; x < z.w; ++x) {
                        ASSERT_EQ(Luma(back, x, y), Luma(src, x, y)) << x << ',' << y;
                        for (int c = 0; c < 2; ++c) {
                            uint32_t want = Chroma(src, x, y, c);
                            if (IsPacked422(a) && Is420(b)) {
                                const uint32_t y0 = y / 2 * 2, y1 = y0 + 1 < z.h ? y0 + 1 : y0;
                                want = (Chroma(src, x, y0, c) + Chroma(src, x, y1, c)) / 2;
                            }
                            ASSERT_EQ(Chroma(back, x, y, c), want) << x << ',' << y << " chroma " << c;
                        }
                    }
            }
        }
}

TEST(PlanarConvert, BandsOfWholeBlocksGiveTheWholeFrame) {
    // Each band: its rows' plane pointers, its chroma rows' (half as many for 4:2:0), its height;
    // a flipped band reads the mirrored rows of the source.
    struct Case { L in, out; bool same; };
    const Case kCases[] = {{L::kRgb32, L::kI420, true},  {L::kRgb24, L::kNv12, false}, {L::kNv12, L::kRgb32, true},
                           {L::kYv12, L::kRgb24, false}, {L::kYuy2, L::kI420, true},   {L::kI420, L::kUyvy, true},
                           {L::kNv12, L::kYv12, true}};
    const uint32_t w = 37, h = 11;
    const uint32_t kBands[] = {0, 4, 6, 10, 11};  // whole 2-row blocks, the last band odd
    const ColourStandard bt709 = {ColourMatrix::kBt709, ColourRange::kLimited};
    for (const Path& p : Paths()) {
        UsePath(p);
        for (const Case& c : kCases) {
            SCOPED_TRACE(::testing::Message() << p.name << ' ' << PixelLayoutName(c.in) << " > " << PixelLayoutName(c.out));
            const PlanarConvertFn fn = FindPlanarConverter(c.in, c.out, c.same, bt709);
            Frame src(c.in, w, h, 3, false, 5);
            Frame whole(c.out, w, h, 2, true), banded(whole);
            fn(src.ConstPlanes(), whole.Planes(), w, h);
            for (size_t b = 0; b + 1 < sizeof kBands / sizeof kBands[0]; ++b) {
                const uint32_t r0 = kBands[b], rows = kBands[b + 1] - r0;
                // With a flip the band's source rows are the mirror of its destination rows.
                const uint32_t s0 = c.same ? r0 : h - r0 - rows;
                auto move = [](auto planes, L l, uint32_t r) {
                    for (uint32_t i = 0; i < PlaneCount(l); ++i)
                        planes.pData[i] += ptrdiff_t(i ? r / 2 : r) * planes.stride[i];
                    return planes;
                };
                // The 4:2:0 side is banded in whole blocks; the RGB side follows, mirrored for a flip.
                const bool srcYuv = IsYuvLayout(c.in);
                fn(move(src.ConstPlanes(), c.in, srcYuv || c.same ? r0 : s0),
                   move(banded.Planes(), c.out, !srcYuv || c.same ? r0 : h - r0 - rows), w, rows);
            }
            EXPECT_EQ(banded.Bytes(), whole.Bytes());
        }
    }
    UseDefaultPath();
}

TEST(PlanarConvert, NegativeStridesWalkPlanesUpwards) {
    // A destination given from its last row with a negative stride receives the rows in reverse
    // order: the same bytes as the flipping converter writes; likewise a source read upwards.
    const uint32_t w = 37, h = 7;
    const ColourStandard s = {ColourMatrix::kBt709, ColourRange::kLimited};
    for (const Path& p : Paths()) {
        UsePath(p);
        SCOPED_TRACE(p.name);
        Frame yuv(L::kNv12, w, h, 3, false, 21);
        Frame flipped(L::kRgb24, w, h, 5, true), upwards(flipped);
        FindPlanarConverter(L::kNv12, L::kRgb24, false, s)(yuv.ConstPlanes(), flipped.Planes(), w, h);
        ImagePlanes last = upwards.Planes();
        last.pData[0] += ptrdiff_t(h - 1) * last.stride[0];
        last.stride[0] = -last.stride[0];
        FindPlanarConverter(L::kNv12, L::kRgb24, true, s)(yuv.ConstPlanes(), last, w, h);
        EXPECT_EQ(upwards.Bytes(), flipped.Bytes());

        Frame rgb(L::kRgb32, w, h, 2, false, 22);
        Frame want(L::kI420, w, h, 1, true), got(want);
        FindPlanarConverter(L::kRgb32, L::kI420, false, s)(rgb.ConstPlanes(), want.Planes(), w, h);
        ConstImagePlanes up = rgb.ConstPlanes();
        up.pData[0] += ptrdiff_t(h - 1) * up.stride[0];
        up.stride[0] = -up.stride[0];
        FindPlanarConverter(L::kRgb32, L::kI420, true, s)(up, got.Planes(), w, h);
        EXPECT_EQ(got.Bytes(), want.Bytes());
    }
    UseDefaultPath();
}

TEST(PlanarConvert, GeometryOfRawFrames) {
    struct Case { L l; uint32_t w, h, planes; uint32_t row[3]; size_t offset[3], bytes; };
    const Case kCases[] = {
        {L::kNv12, 3, 3, 2, {3, 4, 0}, {0, 9, 0}, 17},       {L::kI420, 5, 3, 3, {5, 3, 3}, {0, 15, 21}, 27},
        {L::kYv12, 4, 2, 3, {4, 2, 2}, {0, 8, 10}, 12},      {L::kUyvy, 3, 2, 1, {8, 0, 0}, {0, 0, 0}, 16},
        {L::kRgb24, 5, 1, 1, {15, 0, 0}, {0, 0, 0}, 15},    {L::kArgb32, 0, 4, 1, {0, 0, 0}, {0, 0, 0}, 0},
        {L::kRgb565, 1920, 1080, 1, {3840, 0, 0}, {0, 0, 0}, 3840u * 1080},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(PixelLayoutName(c.l));
        LayoutGeometry g;
        ASSERT_TRUE(GetLayoutGeometry(c.l, c.w, c.h, &g));
        EXPECT_EQ(g.planes, c.planes);
        for (uint32_t i = 0; i < c.planes; ++i) {
            EXPECT_EQ(g.rowBytes[i], c.row[i]) << i;
            EXPECT_EQ(g.offset[i], c.offset[i]) << i;
        }
        EXPECT_EQ(g.frameBytes, c.bytes);
        std::vector<uint8_t> frame(g.frameBytes + 1);
        const ImagePlanes p = PlanesAt(g, frame.data());
        EXPECT_EQ(p.pData[c.planes - 1], frame.data() + c.offset[c.planes - 1]);
        EXPECT_EQ(p.stride[0], int32_t(c.row[0]));
    }
    LayoutGeometry g;
    // A row that no positive 32-bit stride holds, and a layout outside the enumeration.
    EXPECT_FALSE(GetLayoutGeometry(L::kRgb32, 0x20000000u, 1, &g));
    EXPECT_EQ(g.frameBytes, 0u);
    EXPECT_FALSE(GetLayoutGeometry(L(99), 2, 2, &g));
    EXPECT_FALSE(GetLayoutGeometry(L::kI420, 2, 2, nullptr));
    EXPECT_FALSE(GetLayoutGeometry(L::kI420, 0xFFFFFFFFu, 3, &g));
    EXPECT_TRUE(GetLayoutGeometry(L::kI420, 0x7FFFFFFFu, 3, &g) || sizeof(size_t) < 8);
}

TEST(PlanarConvert, LayoutNames) {
    EXPECT_STREQ(PixelLayoutName(L::kNv12), "nv12");
    EXPECT_STREQ(PixelLayoutName(L::kRgb565), "rgb565");
    EXPECT_EQ(PixelLayoutName(L(10)), nullptr);
    EXPECT_TRUE(IsYuvLayout(L::kYv12));
    EXPECT_FALSE(IsYuvLayout(L::kRgb24));
}

}  // namespace
