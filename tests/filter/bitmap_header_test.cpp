// Reading the bitmap header out of format blocks: the four known layouts at their offsets, and
// nothing read from a block too short to hold the header.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter/bitmap_header.h"

namespace {

struct HeaderCase {
    const char* name;
    const GUID* pFormat;
    size_t offset; // where the header starts; 0 for a format type that carries none
};

const HeaderCase kHeaderCases[] = {
    {"VideoInfo", &FORMAT_VideoInfo, 48},
    {"VideoInfo2", &FORMAT_VideoInfo2, 72},
    {"MPEGVideo", &FORMAT_MPEGVideo, 48},
    {"MPEG2Video", &FORMAT_MPEG2Video, 72},
};

// A block whose every byte differs, so a copy from the wrong offset cannot pass.
std::vector<BYTE> PatternBlock(size_t size)
{
    std::vector<BYTE> block(size);
    for (size_t i = 0; i < size; ++i)
        block[i] = BYTE(i * 7 + 3);
    return block;
}

AM_MEDIA_TYPE TypeOver(const GUID& format, std::vector<BYTE>& block)
{
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.formattype = format;
    mt.cbFormat = ULONG(block.size());
    mt.pbFormat = block.empty() ? nullptr : block.data();
    return mt;
}

BITMAPINFOHEADER Marker()
{
    BITMAPINFOHEADER bih;
    std::memset(&bih, 0xA5, sizeof(bih));
    return bih;
}

bool IsMarker(const BITMAPINFOHEADER& bih)
{
    const BITMAPINFOHEADER marker = Marker();
    return std::memcmp(&bih, &marker, sizeof(bih)) == 0;
}

} // namespace

TEST(GetBitmapInfoHeader, CopiesTheHeaderAtEachFormatsOffset)
{
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.name);
        // Exactly long enough: the block ends where the header ends.
        std::vector<BYTE> block = PatternBlock(c.offset + 40);
        const AM_MEDIA_TYPE mt = TypeOver(*c.pFormat, block);
        BITMAPINFOHEADER bih = Marker();
        GetBitmapInfoHeader(&mt, &bih);
        EXPECT_EQ(0, std::memcmp(&bih, block.data() + c.offset, 40));
        BITMAPINFOHEADER again = Marker();
        EXPECT_TRUE(TryGetBitmapInfoHeader(&mt, &again));
        EXPECT_EQ(0, std::memcmp(&again, &bih, 40));
    }
}

TEST(GetBitmapInfoHeader, BlockTooShortLeavesDestinationUnchanged)
{
    for (const HeaderCase& c : kHeaderCases) {
        for (size_t size : {size_t(0), size_t(1), c.offset, c.offset + 39}) {
            SCOPED_TRACE(::testing::Message() << c.name << " block of " << size);
            // The vector is sized to the block, so any read past cbFormat is a heap overflow.
            std::vector<BYTE> block = PatternBlock(size);
            const AM_MEDIA_TYPE mt = TypeOver(*c.pFormat, block);
            BITMAPINFOHEADER bih = Marker();
            GetBitmapInfoHeader(&mt, &bih);
            EXPECT_TRUE(IsMarker(bih));
            EXPECT_FALSE(TryGetBitmapInfoHeader(&mt, &bih));
            EXPECT_TRUE(IsMarker(bih));
        }
    }
}

TEST(GetBitmapInfoHeader, NothingToReadLeavesDestinationUnchanged)
{
    std::vector<BYTE> block = PatternBlock(200);
    AM_MEDIA_TYPE unknown = TypeOver(MEDIATYPE_Video, block); // not a format type at all
    AM_MEDIA_TYPE missing = TypeOver(FORMAT_VideoInfo, block);
    missing.pbFormat = nullptr; // a length without a block
    struct {
        const char* name;
        const AM_MEDIA_TYPE* pmt;
    } const cases[] = {{"null type", nullptr}, {"unknown format type", &unknown}, {"no block", &missing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BITMAPINFOHEADER bih = Marker();
        GetBitmapInfoHeader(c.pmt, &bih);
        EXPECT_TRUE(IsMarker(bih));
        EXPECT_FALSE(TryGetBitmapInfoHeader(c.pmt, &bih));
        EXPECT_TRUE(IsMarker(bih));
    }
}

TEST(BitmapFrameBytes, RowsPadToFourBytesAndHeightSignIsIgnored)
{
    struct {
        int64_t width, height;
        uint32_t bits;
        uint64_t bytes;
    } const cases[] = {
        {640, 480, 16, 614400},      {640, -480, 32, 1228800},   {640, 480, 24, 921600},
        {321, 240, 24, 231360},      {321, 240, 16, 154560},     {1, 1, 24, 4},
        {3, 2, 16, 16},              {0, 480, 32, 0},            {-640, 480, 32, 0},
        {640, 480, 0, 0},
        // Large enough to wrap 32-bit arithmetic, which the 64-bit sum must not.
        {0x7FFFFFFF, 0x7FFFFFFF, 32, 4ull * 0x7FFFFFFF * 0x7FFFFFFF},
        {65536, -int64_t(0x80000000), 32, 65536ull * 4 * 0x80000000ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << 'x' << c.height << '@' << c.bits);
        EXPECT_EQ(c.bytes, BitmapFrameBytes(c.width, c.height, c.bits));
    }
}
