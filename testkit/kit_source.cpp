/*
 * Feeds queued frames and end-of-stream marks to a downstream pin from a worker thread. Activating
 * the pin starts the worker; it pops an item, fills an allocator sample, delivers it and logs the
 * frame's result for waiting callers. Deactivating the pin stops and joins the worker, while queue
 * and results carry over to the next start. m_mutex guards the queue, results and stop flag, and
 * one condition variable signals both new work and new results. Buffer size and allocator choice
 * are read while connecting, so set them before that.
 */
#include "testkit/kit_source.h"

#include <chrono>
#include <cstring>

#include "pipeline/own_allocator.h"
#include "testkit/kit_types.h"

// ---- CKitSourcePin ----

CKitSourcePin::CKitSourcePin(CKitSource* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(TEXT("kit source pin"), pFilter, pLock, phr, L"Out"), m_pSource(pFilter)
{
}

// Accepts a type only if it equals one of the listed types; a mismatch is S_FALSE, so a
// negotiating caller must compare with S_OK, not use SUCCEEDED.
HRESULT CKitSourcePin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    for (const CMediaType& mt : m_pSource->m_types)
        if (mt == *pmt)
            return S_OK;
    return S_FALSE;
}

HRESULT CKitSourcePin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    // Tested before the cast to size_t, where -1 would turn into a huge index and pass for the end
    // of the list.
    if (iPosition < 0)
        return E_INVALIDARG;
    if (size_t(iPosition) >= m_pSource->m_types.size())
        return VFW_S_NO_MORE_ITEMS;
    *pmt = m_pSource->m_types[size_t(iPosition)];
    return S_OK;
}

HRESULT CKitSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    LONG cbBuffer = m_pSource->m_cbBuffer;
    // An explicit size wins. Otherwise the larger of sample size and biSizeImage is used: sample
    // size 0 with biSizeImage 614400 asks for 614400 bytes.
    if (cbBuffer <= 0) {
        cbBuffer = LONG(m_mt.GetSampleSize());
        if (const BITMAPINFOHEADER* pbih = KitHeaderOf(m_mt))
            if (LONG(pbih->biSizeImage) > cbBuffer)
                cbBuffer = LONG(pbih->biSizeImage);
    }
    pProps->cBuffers = pProps->cBuffers > 2 ? pProps->cBuffers : 2;
    // A type that states no size at all still asks for one byte.
    pProps->cbBuffer = cbBuffer > 0 ? cbBuffer : 1;
    if (pProps->cbAlign <= 0)
        pProps->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(pProps, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may settle on other values than those asked for, so success depends on what it
    // reports back.
    return actual.cbBuffer >= pProps->cbBuffer ? S_OK : E_FAIL;
}

HRESULT CKitSourcePin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (m_pSource->m_bDownstreamAllocator)
        return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
    if (!pPin || !ppAlloc)
        return E_POINTER;
    *ppAlloc = nullptr;
    return DecideOwnAllocator(this, pPin, CKitAllocator::Create(), ppAlloc);
}

// The base class commits the allocator first; the worker needs that before it can get a buffer, so
// it starts only on success.
HRESULT CKitSourcePin::Active()
{
    HRESULT hr = CBaseOutputPin::Active();
    if (SUCCEEDED(hr))
        m_pSource->StartThread();
    return hr;
}

HRESULT CKitSourcePin::Inactive()
{
    // Decommitting releases a thread that waits for a buffer; only then can it be joined.
    {
        // The flag goes up before the decommit. A worker whose buffer request then fails finds it
        // on its next turn, instead of running through the remaining frames and logging a failure
        // for each.
        std::lock_guard<std::mutex> lock(m_pSource->m_mutex);
        m_pSource->m_bStop = true;
    }
    m_pSource->m_cv.notify_all();
    HRESULT hr = CBaseOutputPin::Inactive();
    m_pSource->StopThread();
    return hr;
}

// ---- CKitSource ----

CKitSource* CKitSource::Create(const std::vector<CMediaType>& types, REFCLSID clsid)
{
    HRESULT hr = S_OK;
    CKitSource* p = new CKitSource(types, clsid, &hr);
    // A new object's count is zero; this makes the reference the caller must release.
    p->AddRef();
    return p;
}

CKitSource::CKitSource(const std::vector<CMediaType>& types, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(TEXT("kit source"), nullptr, &m_csFilter, clsid), m_types(types)
{
    m_pPin = new CKitSourcePin(this, &m_csFilter, phr);
}

CKitSource::~CKitSource()
{
    // The worker uses m_pPin, so it has to be joined before the pin is deleted.
    StopThread();
    delete m_pPin;
}

CBasePin* CKitSource::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

void CKitSource::SetBufferSize(LONG cbBuffer)
{
    m_cbBuffer = cbBuffer;
}

void CKitSource::UseDownstreamAllocator(bool bUse)
{
    m_bDownstreamAllocator = bUse;
}

void CKitSource::Queue(const KitFrame& frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Item{false, frame});
    }
    // Waiters in WaitDelivered share this condition variable with the worker, so waking just one
    // thread could miss the worker.
    m_cv.notify_all();
}

// The mark queues behind earlier frames, so it goes downstream after them. It adds no result and
// does not count for WaitDelivered.
void CKitSource::QueueEndOfStream()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Item{true, KitFrame()});
    }
    m_cv.notify_all();
}

// Counts every result since the source was created, failures included: after three handled frames,
// waiting for two more takes n = 5.
bool CKitSource::WaitDelivered(size_t n, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_results.size() >= n; });
}

std::vector<HRESULT> CKitSource::Results()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_results;
}

CMediaType CKitSource::ConnectionType()
{
    CAutoLock lock(&m_csFilter);
    return m_pPin->CurrentMediaType();
}

void CKitSource::StartThread()
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first. That also sets m_bStop, which must be cleared before the new thread looks at
    // it.
    StopThread();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = false;
    }
    m_thread = std::thread(&CKitSource::ThreadMain, this);
}

// Can be called again or with no thread running, but not on the worker itself, which would be
// joining itself. The lock is released before the join because the worker needs it to see the
// flag.
void CKitSource::StopThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CKitSource::ThreadMain()
{
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [&] { return m_bStop || !m_queue.empty(); });
            // Stop takes precedence over pending items, which stay queued.
            if (m_bStop)
                return;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (item.bEndOfStream) {
            m_pPin->DeliverEndOfStream();
            continue;
        }
        // Runs without the lock, so a downstream pin that blocks does not hold up Queue or
        // Results.
        const HRESULT hr = DeliverOne(item.frame);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results.push_back(hr);
        }
        m_cv.notify_all();
    }
}

// Once a buffer is obtained, each way out releases this method's reference to the sample,
// delivered or not.
HRESULT CKitSource::DeliverOne(const KitFrame& frame)
{
    IMediaSample* pSample = nullptr;
    HRESULT hr = m_pPin->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    if (frame.bytes.size() > size_t(pSample->GetSize())) {
        pSample->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // An empty vector may have a null data pointer. The empty frame is still sent, with length
    // zero.
    if (!frame.bytes.empty())
        std::memcpy(pData, frame.bytes.data(), frame.bytes.size());
    pSample->SetActualDataLength(LONG(frame.bytes.size()));

    REFERENCE_TIME tStart = frame.tStart, tStop = frame.tStop;
    if (frame.time == KitTime::StartStop)
        pSample->SetTime(&tStart, &tStop);
    else if (frame.time == KitTime::StartOnly)
        pSample->SetTime(&tStart, nullptr);
    else
        pSample->SetTime(nullptr, nullptr);
    LONGLONG tMediaStart = frame.tMediaStart, tMediaStop = frame.tMediaStop;
    if (frame.bMediaTime)
        pSample->SetMediaTime(&tMediaStart, &tMediaStop);
    pSample->SetSyncPoint(frame.bSyncPoint ? TRUE : FALSE);
    pSample->SetDiscontinuity(frame.bDiscontinuity ? TRUE : FALSE);
    if (frame.bHasType) {
        CMediaType mt(frame.mt);
        pSample->SetMediaType(&mt);
    }
    hr = m_pPin->Deliver(pSample);
    pSample->Release();
    return hr;
}
