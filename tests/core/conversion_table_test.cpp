// The conversion table: every row found for its triple, the named converter behind it, and null for
// every combination the table does not serve.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/core.h"

namespace {

// One Row stands for two neighbouring table entries: row i is checked against entries 2i and 2i +
// 1. It holds the subtypes by address, so filling kRows doesn't depend on the ids being
// initialised first.
struct Row { const SubtypeId* in; const SubtypeId* out; const char* same; const char* flip; };

// The table in its documented order, pairs of rows: same orientation, then opposite.
const Row kRows[] = {
    {&kSubtypeYuy2, &kSubtypeYuy2, "CopyFrame", "CopyFrameFlip"},
    {&kSubtypeYuy2, &kSubtypeRgb24, "Yuy2ToRgb24", "Yuy2ToRgb24Flip"},
    {&kSubtypeYuy2, &kSubtypeRgb32, "Yuy2ToRgb32", "Yuy2ToRgb32Flip"},
    {&kSubtypeYuy2, &kSubtypeArgb32, "Yuy2ToRgb32", "Yuy2ToRgb32Flip"},
    {&kSubtypeYuy2, &kSubtypeRgb565, "Yuy2ToRgb565", "Yuy2ToRgb565Flip"},
    {&kSubtypeRgb24, &kSubtypeYuy2, "Rgb24ToYuy2", "Rgb24ToYuy2Flip"},
    {&kSubtypeRgb24, &kSubtypeRgb24, "CopyFrame", "CopyFrameFlip"},
    {&kSubtypeRgb24, &kSubtypeRgb32, "Rgb24ToRgb32", "Rgb24ToRgb32Flip"},
    {&kSubtypeRgb24, &kSubtypeArgb32, "Rgb24ToRgb32", "Rgb24ToRgb32Flip"},
    {&kSubtypeRgb24, &kSubtypeRgb565, "Rgb24ToRgb565", "Rgb24ToRgb565Flip"},
    {&kSubtypeRgb32, &kSubtypeYuy2, "Rgb32ToYuy2", "Rgb32ToYuy2Flip"},
    {&kSubtypeRgb32, &kSubtypeRgb32, "CopyFrame", "CopyFrameFlip"},
    {&kSubtypeRgb32, &kSubtypeRgb24, "Rgb32ToRgb24", "Rgb32ToRgb24Flip"},
    {&kSubtypeRgb32, &kSubtypeArgb32, "CopyFrame", "CopyFrameFlip"},
    {&kSubtypeRgb32, &kSubtypeRgb565, "Rgb32ToRgb565", "Rgb32ToRgb565Flip"},
    {&kSubtypeArgb32, &kSubtypeYuy2, "Rgb32ToYuy2", "Rgb32ToYuy2Flip"},
    {&kSubtypeArgb32, &kSubtypeRgb32, "CopyFrame", "CopyFrameFlip"},
    {&kSubtypeArgb32, &kSubtypeRgb24, "Rgb32ToRgb24", "Rgb32ToRgb24Flip"},
    {&kSubtypeArgb32, &kSubtypeArgb32, "CopyFrame", "CopyFrameFlip"},
    {&kSubtypeArgb32, &kSubtypeRgb565, "Rgb32ToRgb565", "Rgb32ToRgb565Flip"},
    {&kSubtypeRgb555, &kSubtypeYuy2, "Rgb555ToYuy2", "Rgb555ToYuy2Flip"},
    {&kSubtypeRgb555, &kSubtypeRgb24, "Rgb555ToRgb24", "Rgb555ToRgb24Flip"},
    {&kSubtypeRgb555, &kSubtypeRgb32, "Rgb555ToRgb32", "Rgb555ToRgb32Flip"},
    {&kSubtypeRgb555, &kSubtypeArgb32, "Rgb555ToRgb32", "Rgb555ToRgb32Flip"},
    {&kSubtypeRgb555, &kSubtypeRgb565, "Rgb555ToRgb565", "Rgb555ToRgb565Flip"},
};

// Building a std::string from a null pointer is undefined, so a missing name becomes readable
// text. Wrapping one side of an EXPECT_EQ in Str also makes it compare characters rather than
// pointer addresses.
std::string Str(const char* p) { return p ? p : "(null)"; }

TEST(ConversionTable, EveryRowIsFoundForItsTriple) {
    size_t count = 0;
    const ConversionEntry* table = GetConversionTable(&count);
    // This has to be an ASSERT: the loop indexes kRows up to count / 2, so a longer table would
    // read past its end. The 25 rows demand 50 entries.
    ASSERT_EQ(count, 2 * (sizeof kRows / sizeof kRows[0]));
    for (size_t i = 0; i < count / 2; ++i) {
        const Row& r = kRows[i];
        SCOPED_TRACE(::testing::Message() << "row " << 2 * i << ' ' << SubtypeName(*r.in) << " -> "
                                          << SubtypeName(*r.out));
        // k = 0 is the same-orientation entry and k = 1 the opposite one. Row 5, for instance,
        // covers entries 10 (Rgb24ToYuy2) and 11 (Rgb24ToYuy2Flip).
        for (int k = 0; k < 2; ++k) {
            const ConversionEntry& e = table[2 * i + k];
            EXPECT_TRUE(e.subtypeIn == *r.in && e.subtypeOut == *r.out);
            EXPECT_EQ(e.bSameOrientation, k == 0);
            EXPECT_EQ(Str(ConverterName(e.pfnConvert)), k == 0 ? r.same : r.flip);
            EXPECT_EQ(FindConverter(*r.in, *r.out, k == 0), e.pfnConvert);
            // Starts as the opposite of the expected answer, so a lookup that returns true without
            // writing the flag fails the check below.
            bool bSame = k != 0;
            // The reverse lookup has only the function to go by, and several rows share one:
            // Yuy2ToRgb32 serves both RGB32 and ARGB32. It works because a converter keeps the
            // same orientation wherever it appears.
            EXPECT_TRUE(FindConverterOrientation(e.pfnConvert, &bSame));
            EXPECT_EQ(bSame, k == 0);
        }
    }
}

TEST(ConversionTable, NoTripleOccursTwice) {
    size_t count = 0;
    const ConversionEntry* table = GetConversionTable(&count);
    std::set<std::string> seen;
    for (size_t i = 0; i < count; ++i) {
        // The key spells out the triple, such as RGB24>RGB32= and RGB24>RGB32~ for the two
        // orientations. Two subtypes sharing a name, or both lacking one, would also collide here.
        const std::string key = Str(SubtypeName(table[i].subtypeIn)) + ">" + Str(SubtypeName(table[i].subtypeOut)) +
                                (table[i].bSameOrientation ? "=" : "~");
        EXPECT_TRUE(seen.insert(key).second) << key;
    }
}

TEST(ConversionTable, UnservedCombinationsGiveNull) {
    // An unrelated GUID, and one that differs from YUY2 in its last byte only.
    const SubtypeId kUnknown = MakeSubtypeId(0x12345678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6, 7, 8);
    SubtypeId nearYuy2 = kSubtypeYuy2;
    // Flips the lowest bit of the last byte, 0x71 to 0x70. A lookup that compared only the leading
    // bytes would take this id for YUY2.
    nearYuy2.bytes[15] ^= 1;
    const SubtypeId* kAll[] = {&kSubtypeYuy2,   &kSubtypeRgb24,  &kSubtypeRgb32, &kSubtypeArgb32,
                               &kSubtypeRgb555, &kSubtypeRgb565, &kUnknown,      &nearYuy2};
    for (const SubtypeId* other : kAll) {
        for (bool same : {true, false}) {
            SCOPED_TRACE(::testing::Message() << Str(SubtypeName(*other)) << (same ? " same" : " opposite"));
            // RGB565 occurs in the table only as an output and RGB555 only as an input, so the
            // swapped roles must find nothing whatever stands on the other side.
            EXPECT_EQ(FindConverter(kSubtypeRgb565, *other, same), nullptr);
            EXPECT_EQ(FindConverter(*other, kSubtypeRgb555, same), nullptr);
            EXPECT_EQ(FindConverter(kUnknown, *other, same), nullptr);
            EXPECT_EQ(FindConverter(*other, kUnknown, same), nullptr);
            EXPECT_EQ(FindConverter(nearYuy2, *other, same), nullptr);
        }
    }
    EXPECT_EQ(SubtypeName(kUnknown), nullptr);
    EXPECT_EQ(ConverterName(nullptr), nullptr);
    // A function that is no converter of the table has no orientation to report.
    const ConvertFn kStranger = [](const uint8_t*, uint32_t, uint32_t, int32_t, uint8_t*, int32_t) {};
    // Both failing lookups share this flag, and it must still be true afterwards: a failed lookup
    // leaves the caller's variable untouched.
    bool bSame = true;
    EXPECT_FALSE(FindConverterOrientation(kStranger, &bSame));
    EXPECT_FALSE(FindConverterOrientation(nullptr, &bSame));
    EXPECT_TRUE(bSame);
}

// The first three GUID fields are stored low byte first and the last eight bytes in written order,
// so 0x32595559 begins with 0x59 and ends with 0x32.
TEST(ConversionTable, SubtypesHoldThePlatformGuidBytes) {
    // {32595559-0000-0010-8000-00AA00389B71} as it lies in memory.
    const uint8_t kYuy2[16] = {0x59, 0x55, 0x59, 0x32, 0x00, 0x00, 0x10, 0x00,
                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    EXPECT_EQ(0, std::memcmp(kSubtypeYuy2.bytes, kYuy2, 16));
    // {773C9AC0-3274-11D0-B724-00AA006C1A01}
    const uint8_t kArgb32[16] = {0xC0, 0x9A, 0x3C, 0x77, 0x74, 0x32, 0xD0, 0x11,
                                 0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01};
    EXPECT_EQ(0, std::memcmp(kSubtypeArgb32.bytes, kArgb32, 16));
    // These four ids differ only in their first byte, the low byte of the first GUID field. It is
    // checked per subtype, and the other 15 bytes against one shared tail.
    static const struct { const SubtypeId* id; uint8_t first; const char* name; } kRgb[] = {
        {&kSubtypeRgb565, 0x7B, "RGB565"}, {&kSubtypeRgb555, 0x7C, "RGB555"},
        {&kSubtypeRgb24, 0x7D, "RGB24"},   {&kSubtypeRgb32, 0x7E, "RGB32"},
    };
    // {E436EB7x-524F-11CE-9F53-0020AF0BA770}
    const uint8_t kTail[15] = {0xEB, 0x36, 0xE4, 0x4F, 0x52, 0xCE, 0x11, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70};
    for (const auto& r : kRgb) {
        EXPECT_EQ(r.id->bytes[0], r.first) << r.name;
        EXPECT_EQ(0, std::memcmp(r.id->bytes + 1, kTail, 15)) << r.name;
        EXPECT_EQ(Str(SubtypeName(*r.id)), r.name);
    }
}

}  // namespace
