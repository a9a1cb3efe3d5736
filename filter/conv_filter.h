// CConvFilter: the transform filter that converts uncompressed video between YUY2 and RGB layouts.
#pragma once

#include <cstdint>

#include "baseclasses/baseclasses.h"
#include "core/core.h"
#include "filter/filter_ids.h"
#include "platform/win32.h"

class CConvFilter : public CTransformFilter {
public:
    // Creation function of the module's factory template: null only when the object itself cannot be
    // allocated; any other failure is written to *phr and the factory deletes the object.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    ~CConvFilter() override;

    // Per-sample conversion: E_POINTER for a missing sample or buffer, E_INVALIDARG when the source
    // sample holds less than one source row per frame row, VFW_E_BUFFER_OVERFLOW when the output
    // buffer holds less than one destination row per frame row; nothing is converted or delivered then.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT CheckInputType(const CMediaType* pmtIn) override;
    HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin) override;

protected:
    CConvFilter(LPUNKNOWN pUnk, HRESULT* phr);

    BITMAPINFOHEADER m_bihIn;
    BITMAPINFOHEADER m_bihOut;
    LONG m_lWidth;
    LONG m_lAbsHeight;
    ConvertFn m_pfnConvert;

    // Row sizes the selected converter reads and writes, fixed when streaming starts so that each
    // sample costs only two divisions and two comparisons.
    uint64_t m_cbSrcRow;
    uint64_t m_cbDstRow;
};
