/*
 * Builds and compares the uncompressed video types that pins agree on. The bit count of a subtype
 * is the base: the frame size is computed from it and the media type from both, so an unknown
 * subtype gives 0 bits, 0 bytes and in the end E_INVALIDARG. The other helpers keep no state and
 * serve pins that carry one fixed type and must size an allocator for it.
 */
#include "pipeline/video_type.h"

#include <climits>
#include <cstring>

namespace {

// These three arrange their chroma differently but share one frame size formula.
bool Is420(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12;
}

bool IsYuv(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY || Is420(subtype);
}

} // namespace

WORD PipelineBitCount(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32)
        return 32;
    if (subtype == MEDIASUBTYPE_RGB24)
        return 24;
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY || subtype == MEDIASUBTYPE_RGB555 ||
        subtype == MEDIASUBTYPE_RGB565)
        return 16;
    if (Is420(subtype))
        return 12;
    return 0;
}

uint64_t PipelineFrameBytes(const GUID& subtype, LONG width, LONG height)
{
    if (width <= 0 || PipelineBitCount(subtype) == 0)
        return 0;
    // Widened before negating, since the most negative LONG has no positive counterpart in 32
    // bits. A height of 0 gives 0 bytes.
    const uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
    // 4:2:0 planes lie back to back unpadded: a byte per pixel, then two chroma bytes per 2x2 block.
    if (Is420(subtype))
        return uint64_t(width) * rows + 2 * ((uint64_t(width) + 1) / 2) * ((rows + 1) / 2);
    // Rounded up to whole 32-bit words: RGB24 at width 5 is 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes a row.
    const uint64_t row = 4 * ((uint64_t(width) * PipelineBitCount(subtype) + 31) / 32);
    return row * rows;
}

HRESULT MakePipelineVideoType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME rtFrame, CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    const uint64_t cbFrame = PipelineFrameBytes(subtype, width, height);
    // Buffer lengths are signed LONGs in the allocator interface, which sets the upper limit.
    if (cbFrame == 0 || cbFrame > uint64_t(LONG_MAX))
        return E_INVALIDARG;
    const bool bBitfields = subtype == MEDIASUBTYPE_RGB565;
    // RGB565 appends three DWORD masks, 88 + 12 = 100 bytes; for the other subtypes the block ends
    // with the header.
    const ULONG cbFormat = sizeof(VIDEOINFOHEADER) + (bBitfields ? 3 * sizeof(DWORD) : 0);
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetTemporalCompression(FALSE);
    BYTE* pFormat = mt.AllocFormatBuffer(cbFormat);
    if (!pFormat)
        return E_OUTOFMEMORY;
    // Fields not set below, such as the rectangles and the bit rate, stay 0.
    std::memset(pFormat, 0, cbFormat);
    auto* pvi = reinterpret_cast<VIDEOINFOHEADER*>(pFormat);
    pvi->AvgTimePerFrame = rtFrame;
    BITMAPINFOHEADER& bih = pvi->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = PipelineBitCount(subtype);
    // A YUV subtype's first field is its FOURCC.
    bih.biCompression = IsYuv(subtype) ? DWORD(subtype.Data1) : bBitfields ? BI_BITFIELDS : BI_RGB;
    bih.biSizeImage = DWORD(cbFrame);
    if (bBitfields) {
        // Five bits of red, six of green and five of blue, from the top down.
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(pFormat + sizeof(VIDEOINFOHEADER), masks, sizeof masks);
    }
    mt.SetSampleSize(ULONG(cbFrame));
    *pmt = mt;
    return pmt->IsValid() ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetFrameBuffers(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps, LONG cbFrame)
{
    if (!pAlloc || !pProps)
        return E_POINTER;
    if (cbFrame <= 0)
        return E_FAIL;
    if (pProps->cBuffers < 1)
        pProps->cBuffers = 1;
    if (pProps->cbAlign <= 0)
        pProps->cbAlign = 1;
    if (pProps->cbPrefix < 0)
        pProps->cbPrefix = 0;
    if (pProps->cbBuffer < cbFrame)
        pProps->cbBuffer = cbFrame;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(pProps, &actual);
    if (FAILED(hr))
        return hr;
    // A success code alone does not prove the grant, so the count and size are compared as well.
    return actual.cBuffers >= pProps->cBuffers && actual.cbBuffer >= pProps->cbBuffer ? S_OK : E_FAIL;
}

HRESULT CheckOnlyType(const CMediaType& mtOnly, const CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    // S_FALSE passes SUCCEEDED, so callers see a refusal only by comparing with S_OK.
    return *pmt == mtOnly ? S_OK : S_FALSE;
}

HRESULT ProposeOnlyType(const CMediaType& mtOnly, int iPosition, CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    // This too is a success code; a loop over positions that tests only FAILED would not end here.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = mtOnly;
    return pmt->IsValid() ? S_OK : E_OUTOFMEMORY;
}
