/*
 * Creates a transform filter bound to one input type, one output type and one frame converter. The
 * type methods compare or propose just those two types, and DecideBufferSize sizes the output
 * buffers from the output type. Transform then checks both samples against the same sizes before
 * it calls the converter.
 */
#include "pipeline/converter_filter.h"

#include <new>

#include "pipeline/video_type.h"

HRESULT CConverterFilter::Create(const CMediaType& mtIn, const CMediaType& mtOut, IFrameConverter* pConverter,
                                 CConverterFilter** ppFilter)
{
    if (!ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    if (!pConverter)
        return E_POINTER;
    if (mtIn.GetSampleSize() == 0 || mtOut.GetSampleSize() == 0)
        return E_INVALIDARG;
    CConverterFilter* p = new (std::nothrow) CConverterFilter(mtIn, mtOut, pConverter);
    if (!p)
        return E_OUTOFMEMORY;
    // The base class starts the count at zero. This reference becomes the caller's, and Release on
    // the failure path below deletes the filter.
    p->AddRef();
    // GetPin creates the pins on first use, so asking here brings out a failed allocation now
    // instead of during connection.
    if (!p->m_mtIn.IsValid() || !p->m_mtOut.IsValid() || !p->GetPin(0) || !p->GetPin(1)) {
        p->Release();
        return E_OUTOFMEMORY;
    }
    *ppFilter = p;
    return S_OK;
}

CConverterFilter::CConverterFilter(const CMediaType& mtIn, const CMediaType& mtOut, IFrameConverter* pConverter)
    : CTransformFilter(TEXT("pipeline converter"), nullptr, CLSID_PipelineConverter), m_mtIn(mtIn), m_mtOut(mtOut),
      m_pConverter(pConverter)
{
}

HRESULT CConverterFilter::CheckInputType(const CMediaType* mtIn)
{
    const HRESULT hr = CheckOnlyType(m_mtIn, mtIn);
    // A success code other than S_OK also means the type did not match, and is turned into a
    // failure so that callers testing with SUCCEEDED do not accept it.
    return hr == S_OK ? S_OK : FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CConverterFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    if (!mtIn || !mtOut)
        return E_POINTER;
    return *mtIn == m_mtIn && *mtOut == m_mtOut ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CConverterFilter::GetMediaType(int iPosition, CMediaType* pmt)
{
    return ProposeOnlyType(m_mtOut, iPosition, pmt);
}

HRESULT CConverterFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return SetFrameBuffers(pAlloc, pProps, LONG(m_mtOut.GetSampleSize()));
}

HRESULT CConverterFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    if (!pIn || !pOut)
        return E_POINTER;
    BYTE* pSrc = nullptr;
    BYTE* pDst = nullptr;
    pIn->GetPointer(&pSrc);
    pOut->GetPointer(&pDst);
    if (!pSrc || !pDst)
        return E_POINTER;
    const LONG cbIn = LONG(m_mtIn.GetSampleSize()), cbOut = LONG(m_mtOut.GetSampleSize());
    if (pIn->GetActualDataLength() < cbIn || pIn->GetSize() < cbIn)
        return E_INVALIDARG;
    if (pOut->GetSize() < cbOut)
        return VFW_E_BUFFER_OVERFLOW;
    m_pConverter->ConvertFrame(pSrc, pDst);
    pOut->SetActualDataLength(cbOut);
    return S_OK;
}
