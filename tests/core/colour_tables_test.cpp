// The colour tables against their closed forms, computed here with 64-bit floor division and the
// coefficients written out, not with the builders' accumulators.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/colour_tables.h"

namespace {

// Plain division truncates toward zero, whereas the tables need the floor. For v = -11728000, v /
// 65536 gives -178, but (11728000 + 65535) / 65536 = 179 gives -179.
int64_t FloorDiv65536(int64_t v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); }

class ColourTables : public ::testing::Test {
protected:
    // Runs before each test, so every one of them also works alone or in another order.
    void SetUp() override { InitColourTables(); }
};

TEST_F(ColourTables, RangeLimitClampsEveryIndex) {
    // The pointer sits 256 entries into the array, which is what makes negative indices down to
    // -256 valid.
    ASSERT_EQ(g_pRangeLimit, g_RangeLimitTable + 256);
    for (int k = -256; k <= 511; ++k) {
        const int want = k < 0 ? 0 : k > 255 ? 255 : k;
        ASSERT_EQ(g_pRangeLimit[k], want) << "index " << k;
    }
    // -227 and 480 are the furthest that luma plus a blue chroma offset can reach: 0 - 227 and 255
    // + 225.
    static const struct { int k, v; } kSamples[] = {{-256, 0}, {-227, 0}, {-1, 0}, {0, 0},
                                                    {255, 255}, {256, 255}, {480, 255}, {511, 255}};
    for (const auto& s : kSamples)
        EXPECT_EQ(g_pRangeLimit[s.k], s.v) << "index " << s.k;
}

TEST_F(ColourTables, YccToRgbEntriesEqualClosedForms) {
    for (int c = 0; c < 256; ++c) {
        const int64_t x = c - 128;
        SCOPED_TRACE(c);
        ASSERT_EQ(g_CrToR[c], FloorDiv65536(91881 * x + 32768));
        ASSERT_EQ(g_CbToB[c], FloorDiv65536(116130 * x + 32768));
        // Green depends on both Cr and Cb, so its two parts stay in 16.16 and are shifted only
        // after being added. The half goes into the Cb part alone; in both it would count twice.
        ASSERT_EQ(g_CrToG[c], -46802 * x);
        ASSERT_EQ(g_CbToG[c], -22554 * x + 32768);
    }
    static const struct { const int32_t* t; const char* name; int32_t at0, at128, at255; } kColumns[] = {
        {g_CrToR, "CrToR", -179, 0, 178},
        {g_CbToB, "CbToB", -227, 0, 225},
        {g_CrToG, "CrToG", 5990656, 0, -5943854},
        {g_CbToG, "CbToG", 2919680, 32768, -2831590},
    };
    for (const auto& col : kColumns) {
        EXPECT_EQ(col.t[0], col.at0) << col.name;
        EXPECT_EQ(col.t[128], col.at128) << col.name;
        EXPECT_EQ(col.t[255], col.at255) << col.name;
    }
    // Stored one after another, in this order.
    EXPECT_EQ(&g_CrToR[0] + 256, &g_CbToB[0]);
    EXPECT_EQ(&g_CbToB[0] + 256, &g_CrToG[0]);
    EXPECT_EQ(&g_CrToG[0] + 256, &g_CbToG[0]);
}

TEST_F(ColourTables, RgbToYccEntriesEqualClosedForms) {
    // Each section is a line, k * v + offset, and only the blue sections carry an offset, so a sum
    // of three entries gets it once. The chroma offset 8421375 is 128 * 65536 + 32767. One more
    // would make the top entry 32768 * 255 + offset reach 16777216, which shifts to 256 and no
    // longer fits a byte.
    static const struct { uint32_t base; int64_t k, offset, at255; } kSections[] = {
        {kRToY, 19595, 0, 4996725},        {kGToY, 38470, 0, 9809850},       {kBToY, 7471, 32768, 1937873},
        {kRToCb, -11059, 0, -2820045},     {kGToCb, -21709, 0, -5535795},    {kBToCb, 32768, 8421375, 16777215},
        {kGToCr, -27439, 0, -6996945},     {kBToCr, -5329, 0, -1358895},
    };
    for (const auto& s : kSections) {
        SCOPED_TRACE(s.base);
        for (int64_t v = 0; v < 256; ++v)
            ASSERT_EQ(g_RgbToYccTable[s.base + v], s.k * v + s.offset) << "v " << v;
        EXPECT_EQ(g_RgbToYccTable[s.base + 255], s.at255);
    }
    // Red to Cr and blue to Cb share slope and offset, so one section serves both and eight rows
    // above cover nine uses.
    EXPECT_EQ(kRToCr, kBToCb);
}

TEST_F(ColourTables, GreysGiveTheirOwnLumaAndCentredChroma) {
    const int32_t* t = g_RgbToYccTable;
    for (int v = 0; v < 256; ++v) {
        // The luma weights 19595 + 38470 + 7471 add up to 65536, so the sum is 65536 * v + 32768
        // and the shift returns v exactly.
        EXPECT_EQ((t[kRToY + v] + t[kGToY + v] + t[kBToY + v]) >> 16, v);
        // Checked before the shift, which is stricter: the chroma weights cancel to 0 and leave
        // just the offset, whose top part is 128.
        EXPECT_EQ(t[kRToCb + v] + t[kGToCb + v] + t[kBToCb + v], 8421375);
        EXPECT_EQ(t[kRToCr + v] + t[kGToCr + v] + t[kBToCr + v], 8421375);
    }
}

TEST_F(ColourTables, PrimariesGiveKnownYcc) {
    static const struct { int r, g, b, y, cb, cr; } kCases[] = {
        {255, 0, 0, 76, 85, 255},   {0, 255, 0, 150, 44, 21},   {0, 0, 255, 29, 255, 107},
        {255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128},
    };
    const int32_t* t = g_RgbToYccTable;
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.r << ',' << c.g << ',' << c.b);
        // Pure red gives 4996725 + 0 + 32768 = 5029493, and shifting by 16 leaves 76.
        EXPECT_EQ((t[kRToY + c.r] + t[kGToY + c.g] + t[kBToY + c.b]) >> 16, c.y);
        EXPECT_EQ((t[kRToCb + c.r] + t[kGToCb + c.g] + t[kBToCb + c.b]) >> 16, c.cb);
        EXPECT_EQ((t[kRToCr + c.r] + t[kGToCr + c.g] + t[kBToCr + c.b]) >> 16, c.cr);
    }
}

TEST_F(ColourTables, RebuildingLeavesEveryByteUnchanged) {
    // Packs the three tables end to end as raw bytes, so a single vector compare covers them all.
    auto snapshot = [] {
        std::vector<uint8_t> all(sizeof g_RangeLimitTable + sizeof g_YccToRgbTables + sizeof g_RgbToYccTable);
        uint8_t* p = all.data();
        std::memcpy(p, g_RangeLimitTable, sizeof g_RangeLimitTable), p += sizeof g_RangeLimitTable;
        std::memcpy(p, g_YccToRgbTables, sizeof g_YccToRgbTables), p += sizeof g_YccToRgbTables;
        std::memcpy(p, g_RgbToYccTable, sizeof g_RgbToYccTable);
        return all;
    };
    const std::vector<uint8_t> before = snapshot();
    // The pointer lies outside the snapshot, so it is saved and compared separately.
    const uint8_t* pLimit = g_pRangeLimit;
    // Runs the whole initialisation again and then each builder by itself; a builder that added to
    // old contents instead of overwriting them would change the bytes.
    InitColourTables();
    BuildRangeLimitTable();
    BuildYccToRgbTables();
    BuildRgbToYccTable();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(g_pRangeLimit, pLimit);
}

}  // namespace
