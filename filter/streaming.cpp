#include <utility>

#include "filter/bitmap_header.h"
#include "filter/conv_filter.h"
#include "filter/frame_rows.h"

bool CConvFilter::DeriveStreamFormat(const CMediaType& mtIn, const CMediaType& mtOut, StreamFormat* pFormat)
{
    // Streaming with a header left over from an earlier type would size rows for the wrong frame,
    // so an unreadable header on either side is refused.
    StreamFormat f = {};
    if (!TryGetBitmapInfoHeader(&mtIn, &f.bihIn) || !TryGetBitmapInfoHeader(&mtOut, &f.bihOut))
        return false;
    const int64_t absHeight = f.bihIn.biHeight < 0 ? -int64_t(f.bihIn.biHeight) : int64_t(f.bihIn.biHeight);
    if (f.bihIn.biWidth <= 0 || absHeight == 0 || absHeight > 0x7FFFFFFF)
        return false;
    f.lWidth = f.bihIn.biWidth;
    f.lAbsHeight = LONG(absHeight);

    // YUY2 counts as top-down on either side whatever its header says; RGB is bottom-up when its
    // height is positive. A zero height has no orientation and never matches.
    const bool bYuy2In = mtIn.subtype == MEDIASUBTYPE_YUY2;
    const bool bYuy2Out = mtOut.subtype == MEDIASUBTYPE_YUY2;
    const LONG lOrientIn = bYuy2In ? -f.lAbsHeight : f.bihIn.biHeight;
    const LONG lOrientOut = bYuy2Out ? -f.lAbsHeight : f.bihOut.biHeight;
    const bool bSameOrientation = lOrientIn != 0 && lOrientOut != 0 && (lOrientIn < 0) == (lOrientOut < 0);

    FrameRows rows;
    if (!GetFrameRows(mtIn.subtype, mtOut.subtype, f.lWidth, &rows))
        return false;
    f.cbSrcRow = rows.cbSrcRow;
    f.cbDstRow = rows.cbDstRow;
    f.pfnConvert = FindConverter(ToSubtypeId(mtIn.subtype), ToSubtypeId(mtOut.subtype), bSameOrientation);
    if (!f.pfnConvert)
        return false;
    *pFormat = f;
    return true;
}

HRESULT CConvFilter::UseStreamFormat(const StreamFormat& format, const CMediaType& mtIn, const CMediaType& mtOut)
{
    // Copy the types first: when memory runs out the format in force stays whole.
    CMediaType in, out;
    HRESULT hr = in.Set(mtIn);
    if (SUCCEEDED(hr))
        hr = out.Set(mtOut);
    if (FAILED(hr))
        return hr;
    m_bihIn = format.bihIn;
    m_bihOut = format.bihOut;
    m_lWidth = format.lWidth;
    m_lAbsHeight = format.lAbsHeight;
    m_cbSrcRow = format.cbSrcRow;
    m_cbDstRow = format.cbDstRow;
    m_pfnConvert = format.pfnConvert;
    // CMediaType adds nothing to the record: swapping the records hands the blocks over.
    std::swap(static_cast<AM_MEDIA_TYPE&>(m_mtIn), static_cast<AM_MEDIA_TYPE&>(in));
    std::swap(static_cast<AM_MEDIA_TYPE&>(m_mtOut), static_cast<AM_MEDIA_TYPE&>(out));
    return S_OK;
}

HRESULT CConvFilter::StartStreaming()
{
    m_pfnConvert = nullptr;
    const CMediaType& mtIn = m_pInput->CurrentMediaType();
    const CMediaType& mtOut = m_pOutput->CurrentMediaType();
    StreamFormat format;
    if (!DeriveStreamFormat(mtIn, mtOut, &format))
        return E_FAIL;
    const HRESULT hr = UseStreamFormat(format, mtIn, mtOut);
    if (SUCCEEDED(hr))
        m_threads.Start();
    return hr;
}

HRESULT CConvFilter::StopStreaming()
{
    m_threads.Stop();
    m_pfnConvert = nullptr;
    return S_OK;
}
