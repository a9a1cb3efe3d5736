/*
 * Builds and inspects media types for uncompressed video. The bit count of a subtype determines
 * the padded row size, which times the height gives the image and sample size. An unlisted subtype
 * has zero bits and so yields size zero, not an error.
 */
#include "testkit/kit_types.h"

#include <cstddef>
#include <cstring>

WORD KitBitCount(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32)
        return 32;
    if (subtype == MEDIASUBTYPE_RGB24)
        return 24;
    // YUY2 packs two pixels into four bytes, hence 16 bits each; RGB555 leaves one of its 16 bits
    // unused.
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_RGB555 || subtype == MEDIASUBTYPE_RGB565)
        return 16;
    return 0;
}

const char* KitSubtypeName(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_YUY2)
        return "YUY2";
    if (subtype == MEDIASUBTYPE_RGB24)
        return "RGB24";
    if (subtype == MEDIASUBTYPE_RGB32)
        return "RGB32";
    if (subtype == MEDIASUBTYPE_ARGB32)
        return "ARGB32";
    if (subtype == MEDIASUBTYPE_RGB555)
        return "RGB555";
    if (subtype == MEDIASUBTYPE_RGB565)
        return "RGB565";
    return "?";
}

// Rounds the row's bits up to whole 32-bit words: 321 pixels of RGB24 are 7704 bits, thus 241
// words or 964 bytes. The width test keeps a negative value from becoming a huge unsigned one.
uint32_t KitRowBytes(const GUID& subtype, LONG width)
{
    if (width <= 0)
        return 0;
    return 4 * ((uint32_t(width) * KitBitCount(subtype) + 31) / 32);
}

CMediaType KitVideoType(const GUID& subtype, LONG width, LONG height, LONG cbImage)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetTemporalCompression(FALSE);
    auto* pvi = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // Without a format block the type goes back with its GUIDs set but no header, and KitHeaderOf
    // then gives null.
    if (!pvi)
        return mt;
    std::memset(pvi, 0, sizeof(VIDEOINFOHEADER));
    BITMAPINFOHEADER& bih = pvi->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = KitBitCount(subtype);
    bih.biCompression = subtype == MEDIASUBTYPE_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
    // A negative height marks a top-down image and counts by magnitude. It is widened before
    // negation because the lowest LONG has no positive counterpart.
    const uint64_t cbFrame = uint64_t(KitRowBytes(subtype, width)) * uint64_t(height < 0 ? -int64_t(height) : height);
    // Zero is a valid override; only a negative cbImage selects the computed size.
    bih.biSizeImage = cbImage >= 0 ? DWORD(cbImage) : DWORD(cbFrame);
    mt.SetSampleSize(bih.biSizeImage);
    return mt;
}

// The result points into mt's own format block and is valid only until that block is freed or
// replaced.
const BITMAPINFOHEADER* KitHeaderOf(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
}

BITMAPINFOHEADER* KitHeaderOf(CMediaType& mt)
{
    // The cast to the const base selects the other overload; without it this function would call
    // itself.
    return const_cast<BITMAPINFOHEADER*>(KitHeaderOf(static_cast<const AM_MEDIA_TYPE&>(mt)));
}
