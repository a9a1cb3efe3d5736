// The colour and repacking converters: known sample values, every input value against the closed
// forms, and the row walk (widths, heights, flips, strides, guard bytes) of every converter.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/frame_fixture.h"

namespace {

using namespace coretest;
using simdref::Bgr;

// Every test runs twice: on the scalar reference rows alone, and on the vector kernels this
// processor runs (the default).
class Converters : public ::testing::TestWithParam<bool> {
protected:
    // Converters need the colour tables built and a row copier selected before they run. The test
    // parameter then decides whether the reference rows are forced.
    void SetUp() override {
        InitColourTables();
        SelectRowCopy();
        SetReferencePathForced(GetParam());
    }
    // The forced switch outlives the fixture object, so it is cleared here; otherwise tests that
    // run later would stay on the reference rows.
    void TearDown() override { SetReferencePathForced(false); }
};

INSTANTIATE_TEST_SUITE_P(Paths, Converters, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The suffix ends up in the test name, as in
                             // Paths/Converters.RepackSamplesGiveKnownBytes/Reference. GoogleTest
                             // accepts only letters, digits and underscores here, and the two
                             // names must differ.
                             return std::string(info.param ? "Reference" : "Fast");
                         });

// ---- sample values ----

TEST_P(Converters, Yuy2SamplesGiveKnownColours) {
    // One group (Y, U, Y, V) per case, both pixels checked.
    static const struct { uint8_t y0, u, y1, v; Bgr p0, p1; } kCases[] = {
        {0, 128, 0, 128, {0, 0, 0}, {0, 0, 0}},
        {255, 128, 255, 128, {255, 255, 255}, {255, 255, 255}},
        {128, 128, 128, 128, {128, 128, 128}, {128, 128, 128}},
        {76, 85, 76, 255, {0, 0, 254}, {0, 0, 254}},
        {150, 44, 150, 21, {1, 255, 0}, {1, 255, 0}},
        {29, 255, 29, 107, {254, 0, 0}, {254, 0, 0}},
        {0, 0, 0, 0, {0, 135, 0}, {0, 135, 0}},
        {255, 255, 255, 255, {255, 121, 255}, {255, 121, 255}},
        {10, 200, 240, 60, {138, 34, 0}, {255, 255, 145}},
    };
    // The last case has unequal lumas under one chroma pair, which shows that each pixel takes its
    // own Y, and that results clamp. Y rises by 230 from the first pixel to the second: blue would
    // go from 138 to 368 and stops at 255, while red is 145 in the second pixel and would be -85
    // in the first, so it stops at 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << int(c.y0) << ',' << int(c.u) << ',' << int(c.y1) << ',' << int(c.v));
        const uint8_t src[4] = {c.y0, c.u, c.y1, c.v};
        uint8_t d32[8], d24[6];
        Yuy2ToRgb32(src, 2, 1, 4, d32, 8);
        Yuy2ToRgb24(src, 2, 1, 4, d24, 6);
        // The 32-bit output carries 255 in the fourth byte of every pixel; the 24-bit output holds
        // the same colours without it.
        const uint8_t want32[8] = {c.p0.b, c.p0.g, c.p0.r, 255, c.p1.b, c.p1.g, c.p1.r, 255};
        const uint8_t want24[6] = {c.p0.b, c.p0.g, c.p0.r, c.p1.b, c.p1.g, c.p1.r};
        EXPECT_EQ(0, std::memcmp(d32, want32, 8));
        EXPECT_EQ(0, std::memcmp(d24, want24, 6));
    }
}

TEST_P(Converters, RgbSamplesGiveKnownGroups) {
    // Two 24-bit pixels (blue, green, red) per case and the YUY2 group they give.
    static const struct { uint8_t px[6]; uint8_t group[4]; } kCases[] = {
        {{0, 0, 255, 0, 0, 255}, {76, 85, 76, 255}},       // red, red
        {{0, 0, 0, 255, 255, 255}, {0, 128, 255, 128}},    // black, white
        {{0, 0, 255, 255, 0, 0}, {76, 170, 29, 181}},      // red, blue
        {{0, 0, 255, 0, 255, 0}, {76, 64, 150, 138}},      // red, green: Cb 85 and 44 truncate to 64
    };
    // A group has two lumas but one Cb and one Cr, each the mean over both pixels. Red has (85,
    // 255) and blue (255, 107), so the pair gives Cb = 340 / 2 = 170 and Cr = 362 / 2 = 181.
    for (const auto& c : kCases) {
        uint8_t g24[4], g32[4];
        // The same two colours with unrelated fourth bytes, 0x13 and 0xEE. Both input formats must
        // give one group, so those bytes may not leak into luma or chroma.
        const uint8_t px32[8] = {c.px[0], c.px[1], c.px[2], 0x13, c.px[3], c.px[4], c.px[5], 0xEE};
        Rgb24ToYuy2(c.px, 2, 1, 6, g24, 4);
        Rgb32ToYuy2(px32, 2, 1, 8, g32, 4);
        EXPECT_EQ(0, std::memcmp(g24, c.group, 4)) << int(g24[0]) << ',' << int(g24[1]) << ',' << int(g24[2]) << ','
                                                   << int(g24[3]);
        EXPECT_EQ(0, std::memcmp(g32, c.group, 4));
    }
    // RGB555 words (low byte first): the group of a pair of equal pixels is (Y, Cb, Y, Cr).
    static const struct { uint16_t w; uint8_t y, cb, cr; } kWords[] = {
        {0x7FFF, 248, 128, 128}, {0xFFFF, 248, 128, 128}, {0x7C00, 74, 86, 252},
        {0x03E0, 146, 46, 24},   {0x001F, 28, 252, 108},  {0x4210, 128, 128, 128},
    };
    // 0x7FFF and 0xFFFF agree because bit 15 carries no colour. White reaches only luma 248
    // because a 5-bit 31 widens to 31 * 8 with zeros below; 0x4210 has 16 in each channel and so
    // gives 128.
    for (const auto& c : kWords) {
        SCOPED_TRACE(c.w);
        // The word is repeated so that averaging the pair's chroma returns the word's own Cb and
        // Cr unchanged.
        const uint8_t src[4] = {uint8_t(c.w), uint8_t(c.w >> 8), uint8_t(c.w), uint8_t(c.w >> 8)};
        uint8_t g[4];
        Rgb555ToYuy2(src, 2, 1, 4, g, 4);
        const uint8_t want[4] = {c.y, c.cb, c.y, c.cr};
        EXPECT_EQ(0, std::memcmp(g, want, 4));
    }
}

TEST_P(Converters, RepackSamplesGiveKnownBytes) {
    static const struct { ConvertFn fn; const char* name; std::vector<uint8_t> src, want; } kCases[] = {
        {Rgb24ToRgb565, "Rgb24ToRgb565", {0x12, 0x34, 0x56}, {0xA2, 0x51}},
        {Rgb24ToRgb565, "Rgb24ToRgb565", {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}},
        {Rgb555ToRgb32, "Rgb555ToRgb32", {0xFF, 0x7F}, {0xF8, 0xF8, 0xF8, 0xFF}},
        {Rgb555ToRgb32, "Rgb555ToRgb32", {0x00, 0x80}, {0x00, 0x00, 0x00, 0xFF}},
        {Rgb555ToRgb24, "Rgb555ToRgb24", {0xFF, 0x7F}, {0xF8, 0xF8, 0xF8}},
        {Rgb24ToRgb32, "Rgb24ToRgb32", {1, 2, 3}, {1, 2, 3, 0xFF}},
        {Rgb32ToRgb24, "Rgb32ToRgb24", {1, 2, 3, 4}, {1, 2, 3}},
        {Rgb32ToRgb24, "Rgb32ToRgb24", {1, 2, 3, 0xC7}, {1, 2, 3}},
        // The RGB565 rows pack the 24-bit result: 555 white widens to 248s, so green's low bit is 0.
        {Rgb555ToRgb565, "Rgb555ToRgb565", {0xFF, 0x7F}, {0xDF, 0xFF}},
        {Rgb32ToRgb565, "Rgb32ToRgb565", {0x12, 0x34, 0x56, 0x99}, {0xA2, 0x51}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Prefilled with a value that no expected result contains, so a byte the converter fails
        // to write shows up as a mismatch.
        std::vector<uint8_t> got(c.want.size(), 0x77);
        // One pixel, with strides equal to the row lengths. For 0x12, 0x34, 0x56 the channels
        // shrink to blue 2, green 13 and red 10; 10 << 11 | 13 << 5 | 2 is 0x51A2, stored as A2
        // 51.
        c.fn(c.src.data(), 1, 1, int32_t(c.src.size()), got.data(), int32_t(got.size()));
        EXPECT_EQ(got, c.want);
    }
    // Yuy2ToRgb565 packs what Yuy2ToRgb24 gives: white and the clamped (255, 121, 255).
    const uint8_t yuy2[8] = {255, 128, 255, 128, 255, 255, 255, 255};
    uint8_t d565[8];
    // Each group holds two equal pixels, so every word appears twice. For (255, 121, 255) green
    // becomes 121 >> 2 = 30, which gives 0xFBDF, stored low byte first as DF FB.
    Yuy2ToRgb565(yuy2, 4, 1, 8, d565, 8);
    const uint8_t want565[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xDF, 0xFB, 0xDF, 0xFB};
    EXPECT_EQ(0, std::memcmp(d565, want565, 8));
}

// ---- every input value ----

// ZORCONV_SWEEP_STEP > 1 (sanitizer builds) strides the sweeps but keeps both ends of every range.
#ifndef ZORCONV_SWEEP_STEP
#define ZORCONV_SWEEP_STEP 1
#endif
// Must be at least 1, since a step of 0 would keep Sweep's loop from ending.
constexpr uint32_t kStep = ZORCONV_SWEEP_STEP;

// Returns 0, kStep, 2 * kStep and so on up to last, and appends last if the steps miss it. With a
// step of 7 and last = 255 the loop ends at 252 and 255 is added; with a step of 1 nothing is
// added twice.
std::vector<uint32_t> Sweep(uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i <= last; i += kStep) v.push_back(i);
    // back() is valid because the loop has pushed at least the 0.
    if (v.back() != last) v.push_back(last);
    return v;
}

TEST_P(Converters, EveryYuvTripleGivesTheClosedForm) {
    // One row per (U, V) carrying Y = 0 ... 255.
    uint8_t row[512], d32[1024], d24[768], d565[512];
    for (uint32_t u : Sweep(255)) {
        for (uint32_t v : Sweep(255)) {
            // Group k carries lumas 2k and 2k + 1, so pixel y of the row has luma y, and the loop
            // below can use the pixel index as the Y value. The 128 groups make 256 pixels under
            // one U and V.
            for (int k = 0; k < 128; ++k)
                row[4 * k] = uint8_t(2 * k), row[4 * k + 1] = uint8_t(u), row[4 * k + 2] = uint8_t(2 * k + 1),
                row[4 * k + 3] = uint8_t(v);
            Yuy2ToRgb32(row, 256, 1, 512, d32, 1024);
            Yuy2ToRgb24(row, 256, 1, 512, d24, 768);
            Yuy2ToRgb565(row, 256, 1, 512, d565, 512);
            for (int y = 0; y < 256; ++y) {
                const Bgr p = simdref::YuvToBgr(y, int(u), int(v));
                // Expected RGB565 is packed from the expected 24-bit colour, and its low byte is
                // compared with the first byte in memory.
                const uint16_t w = simdref::To565(p);
                const bool ok = d32[4 * y] == p.b && d32[4 * y + 1] == p.g && d32[4 * y + 2] == p.r &&
                                d32[4 * y + 3] == 255 && d24[3 * y] == p.b && d24[3 * y + 1] == p.g &&
                                d24[3 * y + 2] == p.r && d565[2 * y] == uint8_t(w) && d565[2 * y + 1] == uint8_t(w >> 8);
                // FAIL returns from the test at the first wrong pixel. With a step of 1 there are
                // over 16 million triples, and one wrong rule could otherwise report a great many
                // of them.
                if (!ok) {
                    FAIL() << "Y " << y << " U " << u << " V " << v << ": want " << int(p.b) << ',' << int(p.g)
                           << ',' << int(p.r) << ", 32-bit gave " << int(d32[4 * y]) << ',' << int(d32[4 * y + 1])
                           << ',' << int(d32[4 * y + 2]) << ',' << int(d32[4 * y + 3]);
                }
            }
        }
    }
}

TEST_P(Converters, EveryRgbColourGivesTheClosedFormsAndPairsTheTruncatedMean) {
    // Rows of pairs (c, c) give U = Cb(c), V = Cr(c) exactly; then (c, partner) pairs check the mean.
    constexpr uint32_t kPairs = 4096;
    std::vector<uint8_t> src24(kPairs * 6), src32(kPairs * 8), g24(kPairs * 4), g32(kPairs * 4);
    for (int pass = 0; pass < 2; ++pass) {
        // Colours go through in batches of 4096 pairs, each batch a single row of 8192 pixels.
        // With a step of 1 the batches meet every 24-bit colour once per pass as the left pixel.
        for (uint32_t first = 0; first < (1u << 24); first += kPairs * kStep) {
            uint32_t colour[kPairs][2];
            for (uint32_t p = 0; p < kPairs; ++p) {
                // With a larger step the last batch can run past the highest colour; the mask
                // wraps it back into 24 bits.
                const uint32_t a = (first + p * kStep) & 0xFFFFFF;
                colour[p][0] = a;
                // The second pass scrambles the partner. The multiplier is odd, so distinct
                // colours get distinct partners modulo 2^24, and 32-bit wraparound does no harm
                // since only the low 24 bits are kept.
                colour[p][1] = pass == 0 ? a : (a * 0x9E3779u + 0x5A5A5Au) & 0xFFFFFF;
                for (int s = 0; s < 2; ++s) {
                    for (int k = 0; k < 3; ++k) {
                        // Blue sits in the lowest byte of the packed colour, so shifting by 8 * k
                        // yields the blue, green, red order of memory.
                        src24[6 * p + 3 * s + k] = uint8_t(colour[p][s] >> (8 * k));
                        src32[8 * p + 4 * s + k] = uint8_t(colour[p][s] >> (8 * k));
                    }
                    src32[8 * p + 4 * s + 3] = uint8_t(p * 31 + s);  // never read
                }
            }
            Rgb24ToYuy2(src24.data(), 2 * kPairs, 1, 6 * kPairs, g24.data(), 4 * kPairs);
            Rgb32ToYuy2(src32.data(), 2 * kPairs, 1, 8 * kPairs, g32.data(), 4 * kPairs);
            for (uint32_t p = 0; p < kPairs; ++p) {
                const Bgr a{uint8_t(colour[p][0]), uint8_t(colour[p][0] >> 8), uint8_t(colour[p][0] >> 16)};
                const Bgr b{uint8_t(colour[p][1]), uint8_t(colour[p][1] >> 8), uint8_t(colour[p][1] >> 16)};
                // The chroma values are added first and halved once. Halving each before adding
                // would lose more: 85 and 85 must give 85, not 42 + 42 = 84.
                const uint8_t want[4] = {uint8_t(simdref::LumaOf(a)),
                                         uint8_t((simdref::CbOf(a) + simdref::CbOf(b)) / 2),
                                         uint8_t(simdref::LumaOf(b)),
                                         uint8_t((simdref::CrOf(a) + simdref::CrOf(b)) / 2)};
                if (std::memcmp(&g24[4 * p], want, 4) != 0 || std::memcmp(&g32[4 * p], want, 4) != 0)
                    FAIL() << "colours " << std::hex << colour[p][0] << ", " << colour[p][1] << std::dec << ": want "
                           << int(want[0]) << ',' << int(want[1]) << ',' << int(want[2]) << ',' << int(want[3])
                           << ", 24-bit gave " << int(g24[4 * p]) << ',' << int(g24[4 * p + 1]) << ','
                           << int(g24[4 * p + 2]) << ',' << int(g24[4 * p + 3]);
            }
        }
    }
}

TEST_P(Converters, EveryRgb555WordGivesTheClosedForms) {
    // Each word left in a pair, a scrambled partner right (bit 15 varies and must not matter).
    std::vector<uint8_t> src(65536 * 4), yuy2(65536 * 4), d32(65536 * 8), d24(65536 * 6), d565(65536 * 4);
    for (uint32_t w = 0; w < 65536; ++w) {
        // An odd multiplier makes this a permutation of the 16-bit words, so the right-hand pixels
        // cover every word too. The product stays below 2^32 even for w = 65535.
        const uint32_t partner = (w * 40503u + 12345u) & 0xFFFF;
        src[4 * w] = uint8_t(w), src[4 * w + 1] = uint8_t(w >> 8);
        src[4 * w + 2] = uint8_t(partner), src[4 * w + 3] = uint8_t(partner >> 8);
    }
    // All 65536 pairs form one row of 131072 pixels, so each buffer holds a single row and its
    // stride is the whole buffer.
    const uint32_t width = 2 * 65536;
    Rgb555ToYuy2(src.data(), width, 1, int32_t(2 * width), yuy2.data(), int32_t(2 * width));
    Rgb555ToRgb32(src.data(), width, 1, int32_t(2 * width), d32.data(), int32_t(4 * width));
    Rgb555ToRgb24(src.data(), width, 1, int32_t(2 * width), d24.data(), int32_t(3 * width));
    Rgb555ToRgb565(src.data(), width, 1, int32_t(2 * width), d565.data(), int32_t(2 * width));
    for (uint32_t i = 0; i < width; ++i) {
        // Rebuilds the word from its two bytes, low byte first. Since i counts pixels rather than
        // pairs, left and right words are both checked here.
        const Bgr p = simdref::From555(uint16_t(src[2 * i] | (src[2 * i + 1] << 8)));
        const uint16_t w565 = simdref::To565(p);
        ASSERT_TRUE(d32[4 * i] == p.b && d32[4 * i + 1] == p.g && d32[4 * i + 2] == p.r && d32[4 * i + 3] == 0xFF)
            << "pixel " << i;
        ASSERT_TRUE(d24[3 * i] == p.b && d24[3 * i + 1] == p.g && d24[3 * i + 2] == p.r) << "pixel " << i;
        ASSERT_TRUE(d565[2 * i] == uint8_t(w565) && d565[2 * i + 1] == uint8_t(w565 >> 8)) << "pixel " << i;
    }
    // Chroma belongs to a pair, so the YUY2 result needs its own loop over pairs, with four source
    // bytes and four result bytes to each.
    for (uint32_t p = 0; p < 65536; ++p) {
        const Bgr a = simdref::From555(uint16_t(src[4 * p] | (src[4 * p + 1] << 8)));
        const Bgr b = simdref::From555(uint16_t(src[4 * p + 2] | (src[4 * p + 3] << 8)));
        const uint8_t want[4] = {uint8_t(simdref::LumaOf(a)), uint8_t((simdref::CbOf(a) + simdref::CbOf(b)) / 2),
                                 uint8_t(simdref::LumaOf(b)), uint8_t((simdref::CrOf(a) + simdref::CrOf(b)) / 2)};
        ASSERT_EQ(0, std::memcmp(&yuy2[4 * p], want, 4)) << "word " << p;
    }
}

// ---- the row walk ----

struct WalkCase { uint32_t width, height, srcPad, dstPad; };
// Zero widths and heights are the empty frames, and odd widths leave the last pixel without a
// partner for its YUY2 group. The pads differ between source and destination in several cases,
// such as 5 and 7, so mixing up the two strides has visible effects.
const WalkCase kWalks[] = {
    {0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {3, 2, 0, 0}, {3, 3, 5, 7}, {5, 4, 1, 3},
    {2, 0, 0, 0}, {7, 0, 4, 4}, {1, 3, 0, 6}, {2, 3, 4, 12}, {33, 2, 0, 0}, {64, 2, 8, 16}, {131, 3, 3, 9},
};

TEST_P(Converters, WalkRowsAndKeepEveryByteTheyMustNotWrite) {
    uint32_t seed = 1;
    for (const ConverterCase& c : ConverterCases()) {
        for (const WalkCase& w : kWalks) {
            SCOPED_TRACE(::testing::Message() << c.pszName << ' ' << w.width << 'x' << w.height << " pads "
                                              << w.srcPad << '/' << w.dstPad);
            // An empty string means no difference. The seed moves on with each case, so the cases
            // get different seeds, yet a failing one gets the same seed on the next run.
            const std::string diff = CheckConverter(c, w.width, w.height, w.srcPad, w.dstPad, 0, 0, seed++);
            EXPECT_EQ(diff, "");
        }
    }
}

TEST_P(Converters, FlipVariantsMatchTheirPartnerForOneRowAndReverseForMore) {
    const std::vector<ConverterCase>& cases = ConverterCases();
    // Relies on ConverterCases listing each plain converter directly before its flip. The i + 1
    // bound keeps the second index inside the list.
    for (size_t i = 0; i + 1 < cases.size(); i += 2) {
        const ConverterCase& plain = cases[i];
        const ConverterCase& flip = cases[i + 1];
        // Checks that pairing before use; if the order were broken, the comparisons below would
        // set unrelated converters against each other.
        ASSERT_TRUE(flip.flip && !plain.flip);
        SCOPED_TRACE(plain.pszName);
        const uint32_t width = 6, inBytes = RowBytes(plain.in, width), outBytes = RowBytes(plain.out, width);
        SourceFrame src(inBytes, inBytes, 3, 42);
        std::vector<uint8_t> a(outBytes * 3, 0), b(outBytes * 3, 0);
        plain.pfn(src.Data(), width, 1, int32_t(inBytes), a.data(), int32_t(outBytes));
        flip.pfn(src.Data(), width, 1, int32_t(inBytes), b.data(), int32_t(outBytes));
        // With one row, first and last are the same, so flipping changes nothing. The whole
        // three-row buffers are compared, so a flip variant that put its row further down would be
        // noticed.
        EXPECT_EQ(a, b) << "height 1";
        // The second round reuses both buffers and fills all three rows, replacing what the
        // one-row calls left.
        plain.pfn(src.Data(), width, 3, int32_t(inBytes), a.data(), int32_t(outBytes));
        flip.pfn(src.Data(), width, 3, int32_t(inBytes), b.data(), int32_t(outBytes));
        // The first source row lands in the last destination row.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(0, std::memcmp(&a[r * outBytes], &b[(2 - r) * outBytes], outBytes)) << "row " << r;
    }
}

TEST_P(Converters, Rgb32InputIgnoresTheFourthByte) {
    for (const ConverterCase& c : ConverterCases()) {
        if (c.in != Layout::Rgb32) continue;
        SCOPED_TRACE(c.pszName);
        const uint32_t width = 40, outBytes = RowBytes(c.out, width);
        SourceFrame a(width * 4, width * 4, 1, 7);
        // Built with the same arguments and seed as the first frame; the comparison needs the two
        // to start out with equal pixels.
        SourceFrame b = SourceFrame(width * 4, width * 4, 1, 7);
        // Inverting guarantees a different fourth byte in every pixel, whatever the first frame
        // holds there, while blue, green and red stay equal.
        for (uint32_t i = 0; i < width; ++i) b.Data()[4 * i + 3] = uint8_t(~a.Data()[4 * i + 3]);
        std::vector<uint8_t> da(outBytes), db(outBytes);
        c.pfn(a.Data(), width, 1, int32_t(width * 4), da.data(), int32_t(outBytes));
        c.pfn(b.Data(), width, 1, int32_t(width * 4), db.data(), int32_t(outBytes));
        EXPECT_EQ(da, db);
    }
}

}  // namespace
