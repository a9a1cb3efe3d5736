// CConvFilter: the transform filter that converts uncompressed video between YUY2 and RGB layouts.
#pragma once

#include <cstdint>

#include "baseclasses/baseclasses.h"
#include "core/core.h"
#include "filter/filter_ids.h"
#include "filter/frame_threads.h"
#include "platform/win32.h"

class CConvFilter : public CTransformFilter, public IConvFilterThreads {
public:
    // Creation function of the module's factory template: null only when the object itself cannot be
    // allocated; any other failure is written to *phr and the factory deletes the object.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    ~CConvFilter() override;

    DECLARE_IUNKNOWN
    // The base's interfaces and IConvFilterThreads.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IConvFilterThreads: 0 (automatic) to CFrameThreads::kMaxThreads, else E_INVALIDARG; only while
    // stopped, else VFW_E_NOT_STOPPED. The count takes effect when streaming starts.
    STDMETHODIMP SetThreadCount(LONG lThreads) override;
    // The count set, 0 for automatic; E_POINTER for a null pointer.
    STDMETHODIMP GetThreadCount(LONG* plThreads) override;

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

    // An in-band input type that changes the frame (size, layout or row order): the rows and
    // converter are derived again; when the output type must change with it (a new size), the new
    // output type (the output layout and row order in force, at the new size) goes to downstream's
    // QueryAccept, the output buffers grow when they are too small, and the next output sample
    // carries the new type. A type that only repeats the one in force changes nothing.
    HRESULT ReceiveInputType(const CMediaType* pmt) override;
    // A type downstream attached to an output buffer (a new stride, row order or layout): taken
    // into use for this and later frames when its header is readable, the frame size is unchanged,
    // a converter serves it and the buffer holds its rows; refused otherwise.
    HRESULT ReceiveOutputType(const CMediaType* pmt, IMediaSample* pOutSample) override;

protected:
    CConvFilter(LPUNKNOWN pUnk, HRESULT* phr);

    // What a streaming run needs to convert frames of one input type into one output type.
    struct StreamFormat {
        BITMAPINFOHEADER bihIn;
        BITMAPINFOHEADER bihOut;
        LONG lWidth;
        LONG lAbsHeight;
        ConvertFn pfnConvert;
        uint64_t cbSrcRow;
        uint64_t cbDstRow;
    };
    // Derives the format for a pair of types: false when either header is unreadable, the input
    // frame has no usable size, or no converter serves the layouts in their row orders.
    static bool DeriveStreamFormat(const CMediaType& mtIn, const CMediaType& mtOut, StreamFormat* pFormat);
    // Takes a derived format into use, with the types it came from.
    HRESULT UseStreamFormat(const StreamFormat& format, const CMediaType& mtIn, const CMediaType& mtOut);

    BITMAPINFOHEADER m_bihIn;
    BITMAPINFOHEADER m_bihOut;
    LONG m_lWidth;
    LONG m_lAbsHeight;
    ConvertFn m_pfnConvert;

    // Row sizes the selected converter reads and writes, fixed when streaming starts so that each
    // sample costs only two divisions and two comparisons.
    uint64_t m_cbSrcRow;
    uint64_t m_cbDstRow;

    // The types the frames have now: the connection types from StartStreaming on, replaced by
    // format changes while streaming. Written under the receive lock.
    CMediaType m_mtIn;
    CMediaType m_mtOut;

    // The threads that convert each frame; their workers run from StartStreaming to StopStreaming.
    CFrameThreads m_threads;
};
