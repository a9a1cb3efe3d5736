#include "probe.h"

#include <cstring>

WORD BitCountOf(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32)
        return 32;
    if (subtype == MEDIASUBTYPE_RGB24)
        return 24;
    return 16;
}

const char* NameOf(const GUID& subtype)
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
    return "other";
}

CMediaType VideoType(const GUID& subtype, LONG width, LONG height)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* pvi = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    std::memset(pvi, 0, sizeof(VIDEOINFOHEADER));
    BITMAPINFOHEADER& bih = pvi->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = BitCountOf(subtype);
    bih.biCompression = subtype == MEDIASUBTYPE_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
    bih.biSizeImage = GetBitmapSize(&bih);
    mt.SetSampleSize(bih.biSizeImage);
    return mt;
}

GUID GuidOf(const SubtypeId& id)
{
    GUID guid;
    std::memcpy(&guid, id.bytes, sizeof(guid));
    return guid;
}

std::vector<BYTE> PatternBytes(size_t size, uint32_t seed)
{
    std::vector<BYTE> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (BYTE& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = BYTE(x >> 16);
    }
    return bytes;
}
