// The pipeline's renderer: one input pin of a fixed type that offers an allocator of its own, so
// the filter upstream converts straight into the sink's buffers. Receive queues each sample for a
// writing thread, which hands the buffer to an IFrameConsumer and then returns it to the
// allocator; converting the next frame overlaps writing this one.
#pragma once

#include <thread>

#include "baseclasses/baseclasses.h"
#include "pipeline/frame_ports.h"
#include "pipeline/sample_queue.h"
#include "pipeline/stream_status.h"

// {368598C6-74E1-4B7A-82C6-B8DCEA2A6C03}
inline const GUID CLSID_PipelineFileSink = {
    0x368598C6, 0x74E1, 0x4B7A, {0x82, 0xC6, 0xB8, 0xDC, 0xEA, 0x2A, 0x6C, 0x03}};

class CFileSink;
class CPoolAllocator;

class CFileSinkPin : public CBaseInputPin {
public:
    CFileSinkPin(CFileSink* pFilter, CCritSec* pLock, HRESULT* phr);
    ~CFileSinkPin() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    void WriteLoop();

    CFileSink* m_pSink;
    CPoolAllocator* m_pPool = nullptr;
    CSampleQueue m_queue;
    std::thread m_writer;
};

class CFileSink : public CBaseFilter {
public:
    // A new sink holding one reference for the caller; the consumer and the status must outlive
    // its streaming.
    static HRESULT Create(const CMediaType& mt, IFrameConsumer* pConsumer, CStreamStatus* pStatus, CFileSink** ppSink);
    ~CFileSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
    IPin* InputPin() { return m_pPin; }

private:
    friend class CFileSinkPin;
    CFileSink(const CMediaType& mt, IFrameConsumer* pConsumer, CStreamStatus* pStatus, HRESULT* phr);

    CCritSec m_csFilter;
    CFileSinkPin* m_pPin = nullptr;
    CMediaType m_mt;
    IFrameConsumer* const m_pConsumer;
    CStreamStatus* const m_pStatus;
};
