// An allocator of the test kit: fixed buffers with guard bytes in front of and behind every buffer,
// and buffer contents preset to a guard value, so a test can tell whether anything wrote into a
// buffer that was never delivered, or past the end of one that was.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "baseclasses/baseclasses.h"
#include "platform/win32.h"

class CKitAllocator;

// One buffer of the allocator. Goes back to its allocator on its last Release.
class CKitSample final : public IMediaSample2 {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

private:
    friend class CKitAllocator;
    explicit CKitSample(CKitAllocator* pAllocator) : m_pAllocator(pAllocator) {}
    ~CKitSample();
    void ResetProperties();

    CKitAllocator* m_pAllocator;
    LONG m_cRef = 0;
    std::vector<BYTE> m_storage; // front guard, prefix, buffer, back guard
    BYTE* m_pBuffer = nullptr;
    LONG m_cbBuffer = 0;
    LONG m_lActual = 0;
    DWORD m_dwFlags = 0; // AM_SAMPLE_* bits
    REFERENCE_TIME m_tStart = 0, m_tStop = 0;
    bool m_bMediaTime = false;
    LONGLONG m_tMediaStart = 0, m_tMediaStop = 0;
    AM_MEDIA_TYPE* m_pmt = nullptr;
};

// What the allocator saw of the buffers that came back.
struct KitGuardReport {
    int cReturned = 0;       // samples released back to the allocator
    int cUntouched = 0;      // of those, buffers still holding only the guard value
    int cOverruns = 0;       // buffers whose guard bytes in front or behind were changed
};

class CKitAllocator final : public IMemAllocator {
public:
    static constexpr BYTE kGuardValue = 0xA5;
    static constexpr size_t kGuardBytes = 64;
    static constexpr size_t kBaseAlign = 64;

    // A new allocator holding one reference for the caller.
    static CKitAllocator* Create();

    // Grant these values instead of the requested ones (0: grant what is asked). A buffer size larger
    // than the request models an allocator whose buffers have padded rows; a smaller one an allocator
    // that cannot satisfy the request.
    void SetGrant(LONG cBuffers, LONG cbBuffer);
    // Start every buffer this many bytes past a 64-byte boundary (rounded up to the granted
    // alignment); 0, the default, starts buffers on a 64-byte boundary.
    void SetMisalign(size_t cbOffset);
    // Hand out samples of this size (0: the granted size) whatever was granted: an allocator whose
    // buffers turn out smaller than it promised.
    void SetSampleSize(LONG cbSample);
    // Commit fails with this code (S_OK, the default: commits as usual).
    void SetCommitResult(HRESULT hr);
    // The next buffer GetBuffer hands out carries this type, as a downstream filter attaches a type to
    // ask its upstream for a different format.
    void AttachTypeToNextBuffer(const AM_MEDIA_TYPE& mt);
    KitGuardReport GuardReport();
    ALLOCATOR_PROPERTIES Granted();
    bool IsCommitted();
    // SetProperties calls that succeeded.
    int PropertiesSet();
    // The flags of every GetBuffer call, in order.
    std::vector<DWORD> BufferFlags();
    // Waits until n threads at once wait in GetBuffer for a free buffer; false on time-out.
    bool WaitForWaiters(int n, unsigned timeoutMs = 5000);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    CKitAllocator() = default;
    ~CKitAllocator();
    void Return(CKitSample* pSample);
    friend class CKitSample;

    LONG m_cRef = 0;
    std::mutex m_mutex;
    std::condition_variable m_cvFree;
    ALLOCATOR_PROPERTIES m_props = {};
    bool m_bPropsSet = false;
    bool m_bCommitted = false;
    LONG m_cGrantBuffers = 0, m_cbGrantBuffer = 0;
    LONG m_cbSample = 0;
    size_t m_cbMisalign = 0;
    HRESULT m_hrCommit = S_OK;
    AM_MEDIA_TYPE* m_pmtNext = nullptr;
    int m_cPropertiesSet = 0;
    std::vector<DWORD> m_bufferFlags;
    int m_cWaiting = 0;
    std::condition_variable m_cvWaiting;
    std::vector<CKitSample*> m_all;
    std::vector<CKitSample*> m_free;
    KitGuardReport m_report;
};
