#include "filter/conv_filter.h"

HRESULT CConvFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    if (!pIn || !pOut)
        return E_POINTER;
    if (!m_pfnConvert || m_lAbsHeight <= 0)
        return E_UNEXPECTED;

    // A sample claiming more data than its buffer holds is read only as far as the buffer goes.
    LONG lSrcLength = pIn->GetActualDataLength();
    const LONG lSrcSize = pIn->GetSize();
    if (lSrcLength > lSrcSize)
        lSrcLength = lSrcSize;
    const LONG lDstSize = pOut->GetSize();
    BYTE* pSrc = nullptr;
    BYTE* pDst = nullptr;
    pIn->GetPointer(&pSrc);
    pOut->GetPointer(&pDst);
    if (!pSrc || !pDst)
        return E_POINTER;

    // The strides follow the buffers, so padded rows downstream are honoured and a remainder that
    // is not a whole row is dropped. The converters trust their caller: a buffer that cannot hold
    // one row per frame row of what the converter touches is refused before either is touched.
    const uint32_t height = uint32_t(m_lAbsHeight);
    const uint32_t srcStride = lSrcLength > 0 ? uint32_t(lSrcLength) / height : 0;
    const uint32_t dstStride = lDstSize > 0 ? uint32_t(lDstSize) / height : 0;
    if (srcStride < m_cbSrcRow)
        return E_INVALIDARG;
    if (dstStride < m_cbDstRow)
        return VFW_E_BUFFER_OVERFLOW;

    REFERENCE_TIME tStart = 0, tStop = 0;
    if (pIn->GetTime(&tStart, &tStop) == S_OK)
        pOut->SetTime(&tStart, &tStop);
    LONGLONG mStart = 0, mStop = 0;
    if (pIn->GetMediaTime(&mStart, &mStop) == S_OK)
        pOut->SetMediaTime(&mStart, &mStop);
    // The input sample's own type is not the output's: a format change reached this frame's
    // geometry and output type before Transform (ReceiveInputType, ReceiveOutputType).

    m_threads.Convert(m_pfnConvert, pSrc, uint32_t(m_lWidth), height, int32_t(srcStride), pDst, int32_t(dstStride));
    return S_OK;
}
