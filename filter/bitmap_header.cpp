#include "filter/bitmap_header.h"

#include <cstddef>
#include <cstring>

namespace {

// Offset of the bitmap header inside each format block the filter understands; -1 for any other.
ptrdiff_t HeaderOffset(const GUID& formattype)
{
    if (formattype == FORMAT_VideoInfo)
        return offsetof(VIDEOINFOHEADER, bmiHeader);
    if (formattype == FORMAT_VideoInfo2)
        return offsetof(VIDEOINFOHEADER2, bmiHeader);
    // Both MPEG blocks open with a whole video info header of the matching generation.
    if (formattype == FORMAT_MPEGVideo)
        return offsetof(MPEG1VIDEOINFO, hdr) + offsetof(VIDEOINFOHEADER, bmiHeader);
    if (formattype == FORMAT_MPEG2Video)
        return offsetof(MPEG2VIDEOINFO, hdr) + offsetof(VIDEOINFOHEADER2, bmiHeader);
    return -1;
}

} // namespace

bool TryGetBitmapInfoHeader(const AM_MEDIA_TYPE* pmt, BITMAPINFOHEADER* pbih)
{
    if (!pmt || !pbih || !pmt->pbFormat)
        return false;
    const ptrdiff_t offset = HeaderOffset(pmt->formattype);
    if (offset < 0 || uint64_t(pmt->cbFormat) < uint64_t(offset) + sizeof(BITMAPINFOHEADER))
        return false;
    std::memcpy(pbih, pmt->pbFormat + offset, sizeof(BITMAPINFOHEADER));
    return true;
}

void GetBitmapInfoHeader(const AM_MEDIA_TYPE* pmt, BITMAPINFOHEADER* pbih)
{
    TryGetBitmapInfoHeader(pmt, pbih);
}

uint64_t BitmapFrameBytes(int64_t width, int64_t height, uint32_t bitCount)
{
    if (width <= 0 || bitCount == 0)
        return 0;
    const uint64_t rowBytes = 4 * ((uint64_t(width) * bitCount + 31) / 32);
    return rowBytes * uint64_t(height < 0 ? -height : height);
}
