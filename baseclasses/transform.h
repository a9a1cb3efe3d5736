// CTransformFilter: a filter with one input and one output pin that turns each input sample into
// one output sample; CTransformInputPin and CTransformOutputPin hand its pins' work to it.
//
// Locks: m_csFilter guards state changes, connection and flushing; m_csReceive guards the
// streaming path (Receive, EndOfStream) and is held around StartStreaming and StopStreaming. The
// filter lock is always taken first, so Transform never overlaps a start or stop of streaming.
#pragma once

#include "baseclasses/input_pin.h"
#include "baseclasses/output_pin.h"
#include "baseclasses/pos_passthru.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
    friend class CTransformFilter;

public:
    CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);

    // Accepted by CheckInputType and, while the output is connected, CheckTransform.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // VFW_E_NOT_CONNECTED while the output is unconnected, then the base's checks.
    HRESULT CheckStreaming() override;

    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

protected:
    CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
    friend class CTransformFilter;

public:
    CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
    ~CTransformOutputPin() override;

    // Also IMediaSeeking and IMediaPosition, passed on to the pin upstream of the filter's input.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Accepted by CheckTransform against the input's type; E_INVALIDARG while the input is
    // unconnected.
    HRESULT CheckMediaType(const CMediaType* pmtOut) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    // E_UNEXPECTED while the input is unconnected.
    HRESULT CheckConnect(IPin* pPin) override;
    // E_UNEXPECTED while the input is unconnected, also when the downstream pin proposes no type.
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT BreakConnect() override;
    // The filter's CompleteConnect, then the allocator.
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    // The filter's types while the input is connected; none otherwise.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

    // Quality messages go to the filter's AlterQuality; S_FALSE from it passes them upstream.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

protected:
    CTransformFilter* m_pTransformFilter;
    // Made on the first request for it; kept until the pin goes.
    CPosPassThru* m_pPosition;
};

class CTransformFilter : public CBaseFilter {
    friend class CTransformInputPin;
    friend class CTransformOutputPin;

public:
    CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid);
    ~CTransformFilter() override;

    // Input pin at 0, output pin at 1. Pins not made by the derived constructor are made here.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // Pause from stopped with both pins connected runs StartStreaming first (under both locks);
    // only when it succeeds are the pins activated. Stop deactivates both pins and then runs
    // StopStreaming; the filter is stopped only when that succeeds. Stop does not wait for
    // downstream to return output buffers, and leaves no run-time error behind.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // The operations a transform filter defines, in their slot order.
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) = 0;
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    virtual HRESULT AlterQuality(Quality q);
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt);
    virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
    virtual HRESULT BreakConnect(PIN_DIRECTION dir);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);
    // One input sample: an in-band media type to ReceiveInputType, an output sample from the output
    // allocator carrying the input's times and flags (and a type downstream attached to it to
    // ReceiveOutputType), Transform, and delivery downstream only when Transform returns S_OK.
    // S_FALSE from Transform drops the sample; a failure goes back upstream. The output sample never
    // carries the input sample's type; it carries the output type set by SetNextOutputType.
    virtual HRESULT Receive(IMediaSample* pSample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Takes an output buffer and gives it the input sample's time stamps, media times and flags.
    HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

    // Format changes while streaming, called by Receive on the streaming thread (receive lock held).
    // An input sample carrying a media type the input pin accepted goes to ReceiveInputType before
    // an output buffer is taken; an output buffer that downstream handed out with a media type
    // attached goes to ReceiveOutputType before Transform. Either takes the type into use for this
    // and later samples, or fails: the sample then fails with that code, the graph hears
    // EC_ERRORABORT and later samples fail until a flush or stop. The defaults accept and ignore.
    virtual HRESULT ReceiveInputType(const CMediaType* pmt);
    virtual HRESULT ReceiveOutputType(const CMediaType* pmt, IMediaSample* pOutSample);

protected:
    // Tools for those two.
    // S_OK when the downstream pin accepts pmt now (QueryAccept), VFW_E_TYPE_NOT_ACCEPTED otherwise.
    HRESULT QueryDownstream(const CMediaType* pmt);
    // Sizes the output buffers again for the frames as they now are: the allocator is decommitted,
    // sized by DecideBufferSize and committed again. Fails (leaving it decommitted) while
    // downstream still holds buffers of the old size.
    HRESULT ResizeOutputBuffers();
    // The next output sample delivered carries this type, so downstream learns of the change.
    HRESULT SetNextOutputType(const CMediaType* pmt);

private:
    // Fails the sample for a format change that cannot be followed: the run-time error is set and
    // the graph hears EC_ERRORABORT.
    HRESULT AbortStream(HRESULT hr);

protected:
    BOOL m_bEOSDelivered;
    BOOL m_bSampleSkipped;
    BOOL m_bQualityChanged;
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CTransformInputPin* m_pInput;
    CTransformOutputPin* m_pOutput;
    // The type SetNextOutputType left for the next output sample (streaming thread only).
    BOOL m_bNextOutputType;
    CMediaType m_mtNextOutput;
};
