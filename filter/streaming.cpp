#include "filter/bitmap_header.h"
#include "filter/conv_filter.h"
#include "filter/frame_rows.h"

HRESULT CConvFilter::StartStreaming()
{
    m_pfnConvert = nullptr;
    const CMediaType& mtIn = m_pInput->CurrentMediaType();
    const CMediaType& mtOut = m_pOutput->CurrentMediaType();

    // Streaming with a header left over from an earlier connection would size rows for the wrong
    // frame, so an unreadable header on either side stops the run before it starts.
    BITMAPINFOHEADER bihIn, bihOut;
    if (!TryGetBitmapInfoHeader(&mtIn, &bihIn) || !TryGetBitmapInfoHeader(&mtOut, &bihOut))
        return E_FAIL;
    const int64_t absHeight = bihIn.biHeight < 0 ? -int64_t(bihIn.biHeight) : int64_t(bihIn.biHeight);
    if (bihIn.biWidth <= 0 || absHeight == 0 || absHeight > 0x7FFFFFFF)
        return E_FAIL;
    m_bihIn = bihIn;
    m_bihOut = bihOut;
    m_lWidth = bihIn.biWidth;
    m_lAbsHeight = LONG(absHeight);

    // YUY2 counts as top-down on either side whatever its header says; RGB is bottom-up when its
    // height is positive. A zero height has no orientation and never matches.
    const bool bYuy2In = mtIn.subtype == MEDIASUBTYPE_YUY2;
    const bool bYuy2Out = mtOut.subtype == MEDIASUBTYPE_YUY2;
    const LONG lOrientIn = bYuy2In ? -m_lAbsHeight : m_bihIn.biHeight;
    const LONG lOrientOut = bYuy2Out ? -m_lAbsHeight : m_bihOut.biHeight;
    const bool bSameOrientation =
        lOrientIn != 0 && lOrientOut != 0 && (lOrientIn < 0) == (lOrientOut < 0);

    FrameRows rows;
    if (!GetFrameRows(mtIn.subtype, mtOut.subtype, m_lWidth, &rows))
        return E_FAIL;
    m_cbSrcRow = rows.cbSrcRow;
    m_cbDstRow = rows.cbDstRow;

    m_pfnConvert = FindConverter(ToSubtypeId(mtIn.subtype), ToSubtypeId(mtOut.subtype), bSameOrientation);
    return m_pfnConvert ? S_OK : E_FAIL;
}

HRESULT CConvFilter::StopStreaming()
{
    m_pfnConvert = nullptr;
    return S_OK;
}
