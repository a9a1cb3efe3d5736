// The pipeline's source: one output pin of a fixed type whose samples come from an
// IFrameProducer. A reading thread takes a buffer from the pin's own allocator and has the
// producer fill it in place; a delivering thread hands the filled samples downstream, so reading
// the next frame overlaps converting this one.
#pragma once

#include <cstdint>
#include <thread>

#include "baseclasses/baseclasses.h"
#include "pipeline/frame_ports.h"
#include "pipeline/sample_queue.h"
#include "pipeline/stream_status.h"

// {5DA6E540-7AE5-489A-B997-4CBD525ADD40}
inline const GUID CLSID_PipelineFileSource = {
    0x5DA6E540, 0x7AE5, 0x489A, {0xB9, 0x97, 0x4C, 0xBD, 0x52, 0x5A, 0xDD, 0x40}};

class CFileSource;

class CFileSourcePin : public CBaseOutputPin {
public:
    CFileSourcePin(CFileSource* pFilter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // The source's own allocator: the buffers a frame is read into are the source's to hand out.
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    CFileSource* m_pSource;
};

class CFileSource : public CBaseFilter {
public:
    // A new source holding one reference for the caller. The type's sample size is the buffer size
    // asked for; rtFrame is the duration each sample is stamped with. The producer and the status
    // must outlive the source's streaming (they are used between Pause and Stop).
    static HRESULT Create(const CMediaType& mt, REFERENCE_TIME rtFrame, IFrameProducer* pProducer,
                          CStreamStatus* pStatus, CFileSource** ppSource);
    ~CFileSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
    IPin* OutputPin() { return m_pPin; }

private:
    friend class CFileSourcePin;
    CFileSource(const CMediaType& mt, REFERENCE_TIME rtFrame, IFrameProducer* pProducer, CStreamStatus* pStatus,
                HRESULT* phr);
    HRESULT StartThreads();
    void StopThreads();
    void ReadLoop();
    void DeliverLoop();

    CCritSec m_csFilter;
    CFileSourcePin* m_pPin = nullptr;
    CMediaType m_mt;
    const REFERENCE_TIME m_rtFrame;
    IFrameProducer* const m_pProducer;
    CStreamStatus* const m_pStatus;
    CSampleQueue m_filled;
    std::thread m_reader, m_deliverer;
};
