// The sink filter of the test kit: one input pin that proposes a chosen list of types, accepts
// either exactly those or any video type, optionally offers an allocator of its own, and keeps a
// record of every sample it receives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "baseclasses/baseclasses.h"
#include "platform/win32.h"
#include "testkit/kit_allocator.h"

// {5A0C37E2-8D4B-4C21-9E6F-0B1D2C3A4E52}
inline const GUID CLSID_KitSink = {0x5A0C37E2, 0x8D4B, 0x4C21, {0x9E, 0x6F, 0x0B, 0x1D, 0x2C, 0x3A, 0x4E, 0x52}};

// One received sample as the sink saw it inside Receive.
struct KitSampleRecord {
    std::vector<uint8_t> bytes; // the whole buffer, GetSize() bytes
    LONG lActual = 0;
    HRESULT hrTime = S_OK; // GetTime's result
    REFERENCE_TIME tStart = 0, tStop = 0;
    HRESULT hrMediaTime = S_OK;
    LONGLONG tMediaStart = 0, tMediaStop = 0;
    bool bSyncPoint = false;
    bool bDiscontinuity = false;
    bool bHasType = false;
    CMediaType mt;
};

enum class KitAccept {
    Proposed, // a type equal to one of the proposed ones
    AnyVideo, // any MEDIATYPE_Video type
};

class CKitSink;

class CKitSinkPin : public CBaseInputPin {
public:
    CKitSinkPin(CKitSink* pFilter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    // Counted, then answered as the base answers it (through CheckMediaType).
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    // The allocator the upstream pin settled on, null while none was notified; no reference added.
    IMemAllocator* NotifiedAllocator() const { return m_pAllocator; }

private:
    CKitSink* m_pSink;
};

class CKitSink : public CBaseFilter {
public:
    // A new sink holding one reference for the caller. The class id is what GetClassID reports.
    static CKitSink* Create(const std::vector<CMediaType>& types, KitAccept accept = KitAccept::Proposed,
                            REFCLSID clsid = CLSID_KitSink);
    ~CKitSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    IPin* InputPin() { return m_pPin; }

    // Offers a kit allocator of the sink's own to the upstream pin (call before connecting).
    // cbGrant > 0 grants buffers of that size whatever is asked, e.g. one with padded rows.
    CKitAllocator* OfferAllocator(LONG cbGrant = 0, LONG cBuffersGrant = 0);
    // The allocator the upstream pin settled on (null while none); no reference added.
    IMemAllocator* UsedAllocator() { return m_pPin->NotifiedAllocator(); }

    // Keeps a reference on every sample received from now on, as a renderer keeps the frame it shows,
    // until ReleaseHeld.
    void HoldSamples(bool bHold);
    void ReleaseHeld();
    // QueryAccept calls so far.
    int QueryAcceptCount();

    bool WaitSamples(size_t n, unsigned timeoutMs = 5000);
    bool WaitEndOfStream(unsigned timeoutMs = 5000);
    std::vector<KitSampleRecord> Samples();
    size_t SampleCount();
    void ClearSamples();
    CMediaType ConnectionType();

private:
    friend class CKitSinkPin;
    CKitSink(const std::vector<CMediaType>& types, KitAccept accept, REFCLSID clsid, HRESULT* phr);
    void Record(IMediaSample* pSample);

    CCritSec m_csFilter;
    CKitSinkPin* m_pPin = nullptr;
    std::vector<CMediaType> m_types;
    KitAccept m_accept;
    CKitAllocator* m_pOwnAllocator = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<KitSampleRecord> m_samples;
    bool m_bEndOfStream = false;
    bool m_bHold = false;
    std::vector<IMediaSample*> m_held;
    int m_cQueryAccept = 0;
};
