/*
 * Receives samples on one input pin and stores a copy of each one's data and properties for a test
 * to inspect. The pin decides on types and allocators from the settings in its filter, then passes
 * each accepted sample to Record, which wakes the Wait methods. m_mutex guards the records, held
 * samples and counters, while m_csFilter is the filter lock shared with the pin. The types are
 * fixed at creation, and an own allocator must be offered before connecting.
 */
#include "testkit/kit_sink.h"

#include <chrono>
#include <cstring>

// ---- CKitSinkPin ----

CKitSinkPin::CKitSinkPin(CKitSink* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(TEXT("kit sink pin"), pFilter, pLock, phr, L"In"), m_pSink(pFilter)
{
}

HRESULT CKitSinkPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    // In this mode m_types plays no part in acceptance, though GetMediaType still proposes its
    // entries.
    if (m_pSink->m_accept == KitAccept::AnyVideo)
        return pmt->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    for (const CMediaType& mt : m_pSink->m_types)
        if (mt == *pmt)
            return S_OK;
    return S_FALSE;
}

HRESULT CKitSinkPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (size_t(iPosition) >= m_pSink->m_types.size())
        return VFW_S_NO_MORE_ITEMS;
    *pmt = m_pSink->m_types[size_t(iPosition)];
    return S_OK;
}

STDMETHODIMP CKitSinkPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!m_pSink->m_pOwnAllocator)
        return CBaseInputPin::GetAllocator(ppAllocator);
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = m_pSink->m_pOwnAllocator;
    m_pSink->m_pOwnAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CKitSinkPin::Receive(IMediaSample* pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // S_FALSE counts as a refusal here too: only a sample the base class accepts with S_OK is
    // recorded.
    if (hr != S_OK)
        return hr;
    m_pSink->Record(pSample);
    return S_OK;
}

STDMETHODIMP CKitSinkPin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    {
        std::lock_guard<std::mutex> lock(m_pSink->m_mutex);
        ++m_pSink->m_cQueryAccept;
    }
    return CBaseInputPin::QueryAccept(pmt);
}

STDMETHODIMP CKitSinkPin::EndOfStream()
{
    {
        std::lock_guard<std::mutex> lock(m_pSink->m_mutex);
        m_pSink->m_bEndOfStream = true;
    }
    m_pSink->m_cv.notify_all();
    m_pSink->NotifyEvent(EC_COMPLETE, S_OK, LONG_PTR(static_cast<IBaseFilter*>(m_pSink)));
    return S_OK;
}

// ---- CKitSink ----

CKitSink* CKitSink::Create(const std::vector<CMediaType>& types, KitAccept accept, REFCLSID clsid)
{
    HRESULT hr = S_OK;
    CKitSink* p = new CKitSink(types, accept, clsid, &hr);
    p->AddRef();
    return p;
}

CKitSink::CKitSink(const std::vector<CMediaType>& types, KitAccept accept, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(TEXT("kit sink"), nullptr, &m_csFilter, clsid), m_types(types), m_accept(accept)
{
    m_pPin = new CKitSinkPin(this, &m_csFilter, phr);
}

CKitSink::~CKitSink()
{
    // The pin uses m_csFilter, so it is deleted here, while the filter's members still exist.
    ReleaseHeld();
    delete m_pPin;
    if (m_pOwnAllocator)
        m_pOwnAllocator->Release();
}

CBasePin* CKitSink::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

CKitAllocator* CKitSink::OfferAllocator(LONG cbGrant, LONG cBuffersGrant)
{
    // A repeated call keeps the same allocator and changes only its grant. The sink keeps the
    // reference; the caller gets none.
    if (!m_pOwnAllocator)
        m_pOwnAllocator = CKitAllocator::Create();
    m_pOwnAllocator->SetGrant(cBuffersGrant, cbGrant);
    return m_pOwnAllocator;
}

void CKitSink::Record(IMediaSample* pSample)
{
    KitSampleRecord rec;
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // The whole buffer is copied, not just the actual data length, so bytes behind the valid data
    // can be inspected as well.
    const LONG cb = pSample->GetSize();
    if (pData && cb > 0)
        rec.bytes.assign(pData, pData + cb);
    rec.lActual = pSample->GetActualDataLength();
    rec.hrTime = pSample->GetTime(&rec.tStart, &rec.tStop);
    rec.hrMediaTime = pSample->GetMediaTime(&rec.tMediaStart, &rec.tMediaStop);
    rec.bSyncPoint = pSample->IsSyncPoint() == S_OK;
    rec.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
    AM_MEDIA_TYPE* pmt = nullptr;
    if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
        rec.bHasType = true;
        // The assignment makes a deep copy of the format block, so the type returned by the sample
        // can be freed right after.
        rec.mt = *pmt;
        DeleteMediaType(pmt);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_samples.push_back(std::move(rec));
        // Done under the same lock as the record, so a test that sees the sample through
        // WaitSamples knows it is already held. A held buffer is missing from its allocator: with
        // a single buffer, the next blocking GetBuffer waits until ReleaseHeld.
        if (m_bHold) {
            pSample->AddRef();
            m_held.push_back(pSample);
        }
    }
    m_cv.notify_all();
}

// Switching this off affects later samples only; those already held stay until ReleaseHeld.
void CKitSink::HoldSamples(bool bHold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHold = bHold;
}

void CKitSink::ReleaseHeld()
{
    std::vector<IMediaSample*> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is emptied under the lock but released outside it, because a last Release calls
        // into the sample's allocator.
        held.swap(m_held);
    }
    for (IMediaSample* p : held)
        p->Release();
}

int CKitSink::QueryAcceptCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cQueryAccept;
}

bool CKitSink::WaitSamples(size_t n, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_samples.size() >= n; });
}

bool CKitSink::WaitEndOfStream(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_bEndOfStream; });
}

std::vector<KitSampleRecord> CKitSink::Samples()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
}

size_t CKitSink::SampleCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples.size();
}

// The end-of-stream mark is reset too, so WaitEndOfStream then waits for a new one; held samples
// and the QueryAccept count stay.
void CKitSink::ClearSamples()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.clear();
    m_bEndOfStream = false;
}

CMediaType CKitSink::ConnectionType()
{
    CAutoLock lock(&m_csFilter);
    return m_pPin->CurrentMediaType();
}
