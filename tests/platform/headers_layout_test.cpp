// Record sizes and offsets are asserted at compile time by the include itself; here the parts
// that need a value at run time: the two views of REGFILTER2 and records read at fixed offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32.h"

namespace {

TEST(HeadersLayout, Regfilter2VersionsShareThePinList) {
    static REGFILTERPINS pins[2] = {};
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = MERIT_NORMAL + 1;
    rf2.cPins = 2;
    rf2.rgPins = pins;
    EXPECT_EQ(rf2.cPins2, 2u);
    EXPECT_EQ((const void*)rf2.rgPins2, (const void*)pins);
}

TEST(HeadersLayout, BitmapHeaderSitsWhereFormatReadersLookForIt) {
    static const struct { size_t offset; size_t blockSize; } kBlocks[] = {
        {offsetof(VIDEOINFOHEADER, bmiHeader), sizeof(VIDEOINFOHEADER)},
        {offsetof(VIDEOINFOHEADER2, bmiHeader), sizeof(VIDEOINFOHEADER2)},
    };
    static const size_t kExpected[] = {48, 72};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kBlocks[i].offset, kExpected[i]);
        // The header runs to the end of the block: nothing trails it that a 40-byte copy misses.
        EXPECT_EQ(kBlocks[i].offset + sizeof(BITMAPINFOHEADER), kBlocks[i].blockSize);
    }
    // The MPEG blocks lead with the video headers, so the bitmap header keeps its offset.
    MPEG2VIDEOINFO m2 = {};
    m2.hdr.bmiHeader.biWidth = 321;
    LONG width;
    std::memcpy(&width, reinterpret_cast<const BYTE*>(&m2) + 72 + 4, sizeof width);
    EXPECT_EQ(width, 321);
}

}  // namespace
