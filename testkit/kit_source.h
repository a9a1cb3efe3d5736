// The source filter of the test kit: one output pin that proposes the types it is given and
// pushes queued frames downstream on a thread of its own while the filter is paused or running.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "baseclasses/baseclasses.h"
#include "platform/win32.h"
#include "testkit/kit_allocator.h"

// {5A0C37E1-8D4B-4C21-9E6F-0B1D2C3A4E51}
inline const GUID CLSID_KitSource = {0x5A0C37E1, 0x8D4B, 0x4C21, {0x9E, 0x6F, 0x0B, 0x1D, 0x2C, 0x3A, 0x4E, 0x51}};

enum class KitTime { None, StartOnly, StartStop };

// One frame to push: its bytes become the sample's data (actual length = bytes.size()).
struct KitFrame {
    std::vector<uint8_t> bytes;
    KitTime time = KitTime::StartStop;
    REFERENCE_TIME tStart = 0, tStop = 0;
    bool bMediaTime = false;
    LONGLONG tMediaStart = 0, tMediaStop = 0;
    bool bSyncPoint = true;
    bool bDiscontinuity = false;
    bool bHasType = false; // carry mt as the sample's media type
    CMediaType mt;
};

class CKitSource;

class CKitSourcePin : public CBaseOutputPin {
public:
    CKitSourcePin(CKitSource* pFilter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    CKitSource* m_pSource;
};

class CKitSource : public CBaseFilter {
public:
    // A new source holding one reference for the caller. The class id is what GetClassID reports.
    static CKitSource* Create(const std::vector<CMediaType>& types, REFCLSID clsid = CLSID_KitSource);
    ~CKitSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    IPin* OutputPin() { return m_pPin; }

    // Buffer size the source asks its allocator for; 0 (the default) asks for the connection type's
    // sample size (or its biSizeImage).
    void SetBufferSize(LONG cbBuffer);
    // Use the downstream pin's allocator instead of a kit allocator of the source's own.
    void UseDownstreamAllocator(bool bUse);

    // Frames are delivered in order once the filter is active; a frame larger than the buffer is
    // not delivered and gets VFW_E_BUFFER_OVERFLOW as its result.
    void Queue(const KitFrame& frame);
    void QueueEndOfStream();
    // Waits until n frames in all have been handled; false on time-out.
    bool WaitDelivered(size_t n, unsigned timeoutMs = 5000);
    // The result of each handled frame: what the downstream pin's Receive returned (or the failure
    // to get a buffer).
    std::vector<HRESULT> Results();
    CMediaType ConnectionType();

protected:
    // For tests' own variants of the source; Create is the usual way in.
    CKitSource(const std::vector<CMediaType>& types, REFCLSID clsid, HRESULT* phr);

private:
    friend class CKitSourcePin;
    void StartThread();
    void StopThread();
    void ThreadMain();
    HRESULT DeliverOne(const KitFrame& frame);

    CCritSec m_csFilter;
    CKitSourcePin* m_pPin = nullptr;
    std::vector<CMediaType> m_types;
    LONG m_cbBuffer = 0;
    bool m_bDownstreamAllocator = false;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    struct Item {
        bool bEndOfStream;
        KitFrame frame;
    };
    std::deque<Item> m_queue;
    std::vector<HRESULT> m_results;
    bool m_bStop = false;
    std::thread m_thread;
};
