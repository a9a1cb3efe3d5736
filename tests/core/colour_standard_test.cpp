// The coefficients and tables of the colour standards, against the rule computed here from Kr and Kb.
#include <gtest/gtest.h>

#include "core/planar_reference.h"

namespace {

using namespace planarref;

// Equality is exact, with no tolerance, so the table and the rule must agree on rounding down to
// the last unit for each standard.
TEST(ColourStandard, CoefficientsFollowTheRule) {
    for (ColourStandard s : Standards()) {
        SCOPED_TRACE(StandardName(s));
        const Coefficients want = CoefficientsOf(s);
        const ColourCoefficients& got = kColourCoefficients[ColourStandardIndex(s)];
        EXPECT_EQ(got.yo, want.yo);
        EXPECT_EQ(got.ys, want.ys);
        EXPECT_EQ(got.rv, want.rv);
        EXPECT_EQ(got.bu, want.bu);
        EXPECT_EQ(got.gu, want.gu);
        EXPECT_EQ(got.gv, want.gv);
        EXPECT_EQ(got.yr, want.yr);
        EXPECT_EQ(got.yg, want.yg);
        EXPECT_EQ(got.yb, want.yb);
        EXPECT_EQ(got.ur, want.ur);
        EXPECT_EQ(got.ug, want.ug);
        EXPECT_EQ(got.ub, want.ub);
        EXPECT_EQ(got.vr, want.vr);
        EXPECT_EQ(got.vg, want.vg);
        EXPECT_EQ(got.vb, want.vb);
    }
    // Published values for BT.709 limited range.
    const ColourCoefficients& h = kColourCoefficients[3];
    // Values are 16.16 fixed point. With Kr = 0.2126, rv is 2 * (1 - Kr) * 255 / 224 = 1.79274,
    // and times 65536 that rounds to 117489. Note the signs: gu and gv are kept as positive
    // magnitudes, while ug and vg are negative.
    EXPECT_EQ(h.rv, 117489);
    EXPECT_EQ(h.bu, 138438);
    EXPECT_EQ(h.gu, 13975);
    EXPECT_EQ(h.gv, 34925);
    EXPECT_EQ(h.yr, 11966);
    EXPECT_EQ(h.yg, 40254);
    EXPECT_EQ(h.yb, 4064);
    EXPECT_EQ(h.ur, -6596);
    EXPECT_EQ(h.ug, -22188);
    // The three U weights cancel: -6596 - 22188 + 28784 = 0, so a grey pixel adds nothing to the
    // chroma centre.
    EXPECT_EQ(h.ub, 28784);
    EXPECT_EQ(h.vb, -2639);
    EXPECT_EQ(h.vg, -26145);
}

TEST(ColourStandard, FullRangeBt601TablesAreTheFilters) {
    // The g_ tables are filled at run time, so this has to come before the comparison.
    InitColourTables();
    const StandardTables& t = GetStandardTables(kDefaultColourStandard);
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // StandardTables keeps red and blue unrounded in 16.16; adding half (32768) and shifting
        // must give the whole-number entry. For c = 0, -91881 * 128 + 32768 = -11728000, which
        // shifts down to -179.
        ASSERT_EQ((t.crToR[c] + 32768) >> 16, g_CrToR[c]);
        ASSERT_EQ((t.cbToB[c] + 32768) >> 16, g_CbToB[c]);
        // In the g_ pair the rounding half sits in CbToG. Here the chroma entries leave it out
        // because yToRgb carries it, so a luma plus chroma sum is rounded once.
        ASSERT_EQ(t.cbToG[c] + 32768, g_CbToG[c]);
        ASSERT_EQ(t.crToG[c], g_CrToG[c]);
        ASSERT_EQ(t.yToRgb[c], (c << 16) + 32768);
    }
    for (int i = 0; i < 8 * 256; ++i) ASSERT_EQ(t.rgbToYcc[i], g_RgbToYccTable[i]) << i;
}

TEST(ColourStandard, LimitedRangeMapsItsNominalRangeOntoFullRgb) {
    // Y 16 ... 235 with neutral chroma spans black to white; grey comes back as Y 16 ... 235.
    const struct { ColourStandard s; uint8_t black, white; } kCases[] = {
        {{ColourMatrix::kBt601, ColourRange::kLimited}, 16, 235}, {{ColourMatrix::kBt709, ColourRange::kLimited}, 16, 235},
        {{ColourMatrix::kBt601, ColourRange::kFull}, 0, 255},     {{ColourMatrix::kBt709, ColourRange::kFull}, 0, 255}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(StandardName(c.s));
        // The 1s in rgb are neither black nor white, so a byte the converter leaves unwritten
        // fails the compare. One U and one V sample serve both pixels.
        uint8_t y[2] = {c.black, c.white}, u = 128, v = 128, rgb[6] = {1, 1, 1, 1, 1, 1};
        FindPlanarConverter(PixelLayout::kI420, PixelLayout::kRgb24, true, c.s)({{y, &u, &v}, {2, 1, 1}},
                                                                               {{rgb, nullptr, nullptr}, {6, 0, 0}}, 2, 1);
        const uint8_t want[6] = {0, 0, 0, 255, 255, 255};
        EXPECT_EQ(0, std::memcmp(rgb, want, 6));
        uint8_t yo[2] = {0, 0}, uo = 0, vo = 0;
        // The way back starts from want, not from rgb, so an error in the first conversion can't
        // hide or cause one in the second.
        FindPlanarConverter(PixelLayout::kRgb24, PixelLayout::kI420, true, c.s)({{want, nullptr, nullptr}, {6, 0, 0}},
                                                                               {{yo, &uo, &vo}, {2, 1, 1}}, 2, 1);
        EXPECT_EQ(yo[0], c.black);
        EXPECT_EQ(yo[1], c.white);
        EXPECT_EQ(uo, 128);
        EXPECT_EQ(vo, 128);
    }
}

TEST(ColourStandard, OneSetOfTablesPerStandard) {
    // Built once; an index outside the four falls back to the default.
    const StandardTables* first = &GetStandardTables(3);
    // Addresses are compared, not contents: index 3 and the matrix and range pair must reach the
    // same object.
    EXPECT_EQ(first, &GetStandardTables({ColourMatrix::kBt709, ColourRange::kLimited}));
    EXPECT_EQ(&GetStandardTables(99), &GetStandardTables(0u));
}

}  // namespace
