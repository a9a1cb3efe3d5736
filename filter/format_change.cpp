#include <cstring>

#include "filter/bitmap_header.h"
#include "filter/conv_filter.h"
#include "filter/frame_rows.h"

namespace {

// Where the bitmap header and the two rectangles sit in the format blocks an output type may have.
bool VideoBlockLayout(const AM_MEDIA_TYPE& mt, size_t* pcbHeader)
{
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.pbFormat) {
        *pcbHeader = offsetof(VIDEOINFOHEADER, bmiHeader);
        return true;
    }
    if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2) && mt.pbFormat) {
        *pcbHeader = offsetof(VIDEOINFOHEADER2, bmiHeader);
        return true;
    }
    return false;
}

// The type in force, made to describe a frame of the new size: same layout, same row order,
// biSizeImage as the proposed types compute it, and rectangles that cover the whole new frame.
// A type already of that size is copied unchanged.
HRESULT ResizeOutputType(const CMediaType& mtOut, LONG lWidth, LONG lAbsHeight, CMediaType* pResized)
{
    HRESULT hr = pResized->Set(mtOut);
    if (FAILED(hr))
        return hr;
    size_t offHeader = 0;
    if (!VideoBlockLayout(*pResized, &offHeader))
        return VFW_E_TYPE_NOT_ACCEPTED;
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, pResized->pbFormat + offHeader, sizeof(bih));
    const LONG lAbsOld = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
    if (bih.biWidth == lWidth && lAbsOld == lAbsHeight)
        return S_OK;
    bih.biWidth = lWidth;
    bih.biHeight = bih.biHeight < 0 ? -lAbsHeight : lAbsHeight;
    bih.biSizeImage = GetBitmapSize(&bih);
    std::memcpy(pResized->pbFormat + offHeader, &bih, sizeof(bih));
    // rcSource and rcTarget lead both blocks; empty means the whole frame.
    RECT empty;
    SetRectEmpty(&empty);
    std::memcpy(pResized->pbFormat, &empty, sizeof(empty));
    std::memcpy(pResized->pbFormat + sizeof(RECT), &empty, sizeof(empty));
    pResized->SetSampleSize(bih.biSizeImage);
    return S_OK;
}

// Bytes an output buffer needs for a frame of this output type: its biSizeImage, and never less
// than the frame the converter writes.
uint64_t OutputFrameBytes(const CMediaType& mtOut, const BITMAPINFOHEADER& bihOut, LONG lWidth, LONG lAbsHeight)
{
    const uint32_t cbPixel = SubtypeBytesPerPixel(ToSubtypeId(mtOut.subtype));
    const uint32_t bitCount = cbPixel ? cbPixel * 8 : bihOut.biBitCount;
    const uint64_t cbConverted = BitmapFrameBytes(lWidth, lAbsHeight, bitCount);
    return bihOut.biSizeImage > cbConverted ? bihOut.biSizeImage : cbConverted;
}

} // namespace

HRESULT CConvFilter::ReceiveInputType(const CMediaType* pmt)
{
    if (!pmt || !m_pfnConvert)
        return VFW_E_TYPE_NOT_ACCEPTED;
    BITMAPINFOHEADER bihIn;
    if (!TryGetBitmapInfoHeader(pmt, &bihIn) || bihIn.biWidth <= 0 || bihIn.biHeight == 0 ||
        bihIn.biHeight == LONG(0x80000000))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const LONG lAbsHeight = bihIn.biHeight < 0 ? -bihIn.biHeight : bihIn.biHeight;

    CMediaType mtOut;
    HRESULT hr = ResizeOutputType(m_mtOut, bihIn.biWidth, lAbsHeight, &mtOut);
    if (FAILED(hr))
        return hr;
    StreamFormat format;
    if (!DeriveStreamFormat(*pmt, mtOut, &format))
        return VFW_E_TYPE_NOT_ACCEPTED;

    // A new size needs a new output type, which downstream must take before any frame of it comes.
    const bool bNewOutput = mtOut != m_mtOut;
    if (bNewOutput) {
        hr = QueryDownstream(&mtOut);
        if (FAILED(hr))
            return hr;
    }
    hr = UseStreamFormat(format, *pmt, mtOut);
    if (FAILED(hr) || !bNewOutput)
        return hr;
    // The destination stride follows the output buffer's size, so the buffers must fit the new
    // frame, smaller as well as larger, before the next one is taken.
    if (OutputFrameBytes(mtOut, format.bihOut, format.lWidth, format.lAbsHeight) > kMaxFrameBytes)
        return VFW_E_BUFFER_OVERFLOW;
    hr = ResizeOutputBuffers();
    if (FAILED(hr))
        return hr;
    return SetNextOutputType(&mtOut);
}

HRESULT CConvFilter::ReceiveOutputType(const CMediaType* pmt, IMediaSample* pOutSample)
{
    if (!pmt || !pOutSample || !m_pfnConvert)
        return VFW_E_TYPE_NOT_ACCEPTED;
    BITMAPINFOHEADER bih;
    size_t offHeader = 0;
    if (!TryGetBitmapInfoHeader(pmt, &bih) || !VideoBlockLayout(*pmt, &offHeader))
        return VFW_E_TYPE_NOT_ACCEPTED;

    // A renderer asking for a wider stride states it as biWidth and the frame as rcTarget.
    RECT rcTarget;
    std::memcpy(&rcTarget, pmt->pbFormat + sizeof(RECT), sizeof(rcTarget));
    const int64_t targetWidth = int64_t(rcTarget.right) - rcTarget.left;
    const int64_t frameWidth = targetWidth > 0 ? targetWidth : int64_t(bih.biWidth);
    const int64_t absHeight = bih.biHeight < 0 ? -int64_t(bih.biHeight) : int64_t(bih.biHeight);
    if (frameWidth != m_lWidth || absHeight != m_lAbsHeight || bih.biWidth < m_lWidth)
        return VFW_E_TYPE_NOT_ACCEPTED;

    StreamFormat format;
    if (!DeriveStreamFormat(m_mtIn, *pmt, &format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Rows of the stride the type states, in the buffer downstream handed out with it.
    const uint32_t cbPixel = SubtypeBytesPerPixel(ToSubtypeId(pmt->subtype));
    const uint64_t cbRows = BitmapFrameBytes(bih.biWidth, absHeight, cbPixel * 8);
    const LONG cbBuffer = pOutSample->GetSize();
    if (cbBuffer <= 0 || uint64_t(cbBuffer) < cbRows)
        return VFW_E_BUFFER_OVERFLOW;
    return UseStreamFormat(format, m_mtIn, *pmt);
}
