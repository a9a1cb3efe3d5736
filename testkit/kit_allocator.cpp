/*
 * Hands out a fixed set of media buffers and checks each one on its return for writes and
 * overruns. SetProperties fixes the sizes, Commit builds the samples, GetBuffer takes one off
 * m_free, and the sample's last Release goes through ReleaseBuffer to Return, which inspects it,
 * refills it and puts it back. m_all owns the samples, while m_free only lists the idle ones; both
 * are guarded by m_mutex. SetProperties must succeed before the first Commit, and GetBuffer
 * delivers only between Commit and Decommit.
 */
#include "testkit/kit_allocator.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

bool AllGuard(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != CKitAllocator::kGuardValue)
            return false;
    return true;
}

} // namespace

// ---- CKitSample ----

CKitSample::~CKitSample()
{
    if (m_pmt)
        DeleteMediaType(m_pmt);
}

// Commit runs this once the buffer size is set, and Return runs it on every release, so GetBuffer
// finds each idle sample with its full length and no flags, times or type.
void CKitSample::ResetProperties()
{
    m_lActual = m_cbBuffer;
    m_dwFlags = 0;
    m_tStart = m_tStop = 0;
    m_bMediaTime = false;
    m_tMediaStart = m_tMediaStop = 0;
    if (m_pmt) {
        DeleteMediaType(m_pmt);
        m_pmt = nullptr;
    }
}

STDMETHODIMP CKitSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CKitSample::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CKitSample::Release()
{
    // The count is kept in a local because ReleaseBuffer may let another thread take the sample,
    // or delete it along with its allocator, before this method returns.
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0)
        m_pAllocator->ReleaseBuffer(this);
    return ULONG(cRef);
}

STDMETHODIMP CKitSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CKitSample::GetSize()
{
    return m_cbBuffer;
}

// A start without a stop still succeeds, with an end one unit later: a start of 100 gives 100 to
// 101 and VFW_S_NO_STOP_TIME.
STDMETHODIMP CKitSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_tStart;
    if (m_dwFlags & AM_SAMPLE_STOPVALID) {
        *pEnd = m_tStop;
        return S_OK;
    }
    *pEnd = m_tStart + 1;
    return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CKitSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    m_dwFlags &= ~DWORD(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (pStart) {
        m_tStart = *pStart;
        m_dwFlags |= AM_SAMPLE_TIMEVALID;
        if (pEnd) {
            m_tStop = *pEnd;
            m_dwFlags |= AM_SAMPLE_STOPVALID;
        }
    }
    return S_OK;
}

STDMETHODIMP CKitSample::IsSyncPoint()
{
    return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE;
}

STDMETHODIMP CKitSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    m_dwFlags = bIsSyncPoint ? (m_dwFlags | AM_SAMPLE_SPLICEPOINT) : (m_dwFlags & ~DWORD(AM_SAMPLE_SPLICEPOINT));
    return S_OK;
}

STDMETHODIMP CKitSample::IsPreroll()
{
    return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE;
}

STDMETHODIMP CKitSample::SetPreroll(BOOL bIsPreroll)
{
    m_dwFlags = bIsPreroll ? (m_dwFlags | AM_SAMPLE_PREROLL) : (m_dwFlags & ~DWORD(AM_SAMPLE_PREROLL));
    return S_OK;
}

STDMETHODIMP_(LONG) CKitSample::GetActualDataLength()
{
    return m_lActual;
}

STDMETHODIMP CKitSample::SetActualDataLength(LONG lLen)
{
    if (lLen < 0 || lLen > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = lLen;
    return S_OK;
}

STDMETHODIMP CKitSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    if (!m_pmt)
        return S_FALSE;
    *ppMediaType = CreateMediaType(m_pmt);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CKitSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    if (m_pmt) {
        DeleteMediaType(m_pmt);
        m_pmt = nullptr;
    }
    // The flag is cleared before the copy is tried, so a null type or a failed copy leaves the
    // sample with neither type nor flag.
    m_dwFlags &= ~DWORD(AM_SAMPLE_TYPECHANGED);
    if (!pMediaType)
        return S_OK;
    m_pmt = CreateMediaType(pMediaType);
    if (!m_pmt)
        return E_OUTOFMEMORY;
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

STDMETHODIMP CKitSample::IsDiscontinuity()
{
    return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

STDMETHODIMP CKitSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    m_dwFlags = bDiscontinuity ? (m_dwFlags | AM_SAMPLE_DATADISCONTINUITY)
                               : (m_dwFlags & ~DWORD(AM_SAMPLE_DATADISCONTINUITY));
    return S_OK;
}

STDMETHODIMP CKitSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd)
{
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!m_bMediaTime)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pStart = m_tMediaStart;
    *pEnd = m_tMediaStop;
    return S_OK;
}

STDMETHODIMP CKitSample::SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd)
{
    if (!pStart || !pEnd) {
        m_bMediaTime = false;
        return S_OK;
    }
    m_tMediaStart = *pStart;
    m_tMediaStop = *pEnd;
    m_bMediaTime = true;
    return S_OK;
}

STDMETHODIMP CKitSample::GetProperties(DWORD cbProperties, BYTE* pbProperties)
{
    if (!pbProperties)
        return E_POINTER;
    AM_SAMPLE2_PROPERTIES props = {};
    props.cbData = DWORD(std::min<size_t>(cbProperties, sizeof(props)));
    props.dwSampleFlags = m_dwFlags;
    props.lActual = m_lActual;
    props.tStart = m_tStart;
    props.tStop = m_tStop;
    // This is the sample's own pointer, not a copy; it is freed at the next type change or when
    // the sample returns to the allocator.
    props.pMediaType = m_pmt;
    props.pbBuffer = m_pBuffer;
    props.cbBuffer = m_cbBuffer;
    std::memcpy(pbProperties, &props, props.cbData);
    return S_OK;
}

STDMETHODIMP CKitSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties)
{
    if (!pbProperties)
        return E_POINTER;
    // Only the leading fields up to the times are taken; the buffer itself cannot be replaced.
    const size_t cbNeeded = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);
    if (cbProperties < cbNeeded)
        return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES props = {};
    std::memcpy(&props, pbProperties, std::min<size_t>(cbProperties, sizeof(props)));
    if (props.lActual < 0 || props.lActual > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = props.lActual;
    m_tStart = props.tStart;
    m_tStop = props.tStop;
    // AM_SAMPLE_TYPECHANGED keeps its old state here because it has to change together with m_pmt,
    // which SetMediaType does below.
    const DWORD typeFlag = m_dwFlags & AM_SAMPLE_TYPECHANGED;
    m_dwFlags = (props.dwSampleFlags & ~DWORD(AM_SAMPLE_TYPECHANGED)) | typeFlag;
    // The type is read only if the caller's structure is long enough to include the whole
    // pMediaType field; without the flag the present type stays.
    if ((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && cbProperties >= offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer))
        return SetMediaType(props.pMediaType);
    return S_OK;
}

// ---- CKitAllocator ----

CKitAllocator* CKitAllocator::Create()
{
    CKitAllocator* p = new CKitAllocator;
    p->AddRef();
    return p;
}

CKitAllocator::~CKitAllocator()
{
    for (CKitSample* p : m_all)
        delete p;
    if (m_pmtNext)
        DeleteMediaType(m_pmtNext);
}

void CKitAllocator::SetCommitResult(HRESULT hr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hrCommit = hr;
}

// Only one type can be pending: a second call before the next successful GetBuffer frees the
// first.
void CKitAllocator::AttachTypeToNextBuffer(const AM_MEDIA_TYPE& mt)
{
    AM_MEDIA_TYPE* pmt = CreateMediaType(&mt);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pmtNext)
        DeleteMediaType(m_pmtNext);
    m_pmtNext = pmt;
}

int CKitAllocator::PropertiesSet()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cPropertiesSet;
}

std::vector<DWORD> CKitAllocator::BufferFlags()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bufferFlags;
}

bool CKitAllocator::WaitForWaiters(int n, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cvWaiting.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_cWaiting >= n; });
}

void CKitAllocator::SetGrant(LONG cBuffers, LONG cbBuffer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cGrantBuffers = cBuffers;
    m_cbGrantBuffer = cbBuffer;
}

// Commit reads this only when it builds buffers, so a change after the first Commit has no effect
// until SetProperties has discarded the old ones. The same holds for SetSampleSize.
void CKitAllocator::SetMisalign(size_t cbOffset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cbMisalign = cbOffset;
}

void CKitAllocator::SetSampleSize(LONG cbSample)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cbSample = cbSample;
}

KitGuardReport CKitAllocator::GuardReport()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_report;
}

ALLOCATOR_PROPERTIES CKitAllocator::Granted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_props;
}

bool CKitAllocator::IsCommitted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bCommitted;
}

STDMETHODIMP CKitAllocator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CKitAllocator::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CKitAllocator::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0)
        delete this;
    return ULONG(cRef);
}

STDMETHODIMP CKitAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    // Zero becomes 1. The mask test accepts only powers of two: 16 & 15 is 0 and passes, 12 & 11
    // is 8 and is refused.
    const LONG cbAlign = pRequest->cbAlign == 0 ? 1 : pRequest->cbAlign;
    if (cbAlign < 0 || (cbAlign & (cbAlign - 1)) != 0)
        return VFW_E_BADALIGN;
    if (pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0)
        return E_INVALIDARG;
    for (CKitSample* p : m_all)
        if (std::find(m_free.begin(), m_free.end(), p) == m_free.end())
            return VFW_E_BUFFERS_OUTSTANDING;

    ALLOCATOR_PROPERTIES props;
    // At least one buffer is granted even if none is asked for. After SetGrant(0, 4096), a request
    // for 3 buffers of 1000 bytes gets 3 of 4096.
    props.cBuffers = m_cGrantBuffers > 0 ? m_cGrantBuffers : std::max<LONG>(pRequest->cBuffers, 1);
    props.cbBuffer = m_cbGrantBuffer > 0 ? m_cbGrantBuffer : pRequest->cbBuffer;
    props.cbAlign = cbAlign;
    props.cbPrefix = pRequest->cbPrefix;
    m_props = props;
    m_bPropsSet = true;
    ++m_cPropertiesSet;
    for (CKitSample* p : m_all)
        delete p;
    m_all.clear();
    m_free.clear();
    *pActual = props;
    return S_OK;
}

STDMETHODIMP CKitAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *pProps = m_props;
    return S_OK;
}

STDMETHODIMP CKitAllocator::Commit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (FAILED(m_hrCommit))
        return m_hrCommit;
    if (!m_bPropsSet)
        return VFW_E_SIZENOTSET;
    // After a Decommit the existing samples are used again; any still outstanding rejoin m_free
    // when they are released.
    if (m_all.empty()) {
        const LONG cbSample = m_cbSample > 0 ? m_cbSample : m_props.cbBuffer;
        for (LONG i = 0; i < m_props.cBuffers; ++i) {
            CKitSample* p = new CKitSample(this);
            const size_t cbAlign = size_t(m_props.cbAlign);
            // Rounding up to the base boundary costs at most 63 bytes and to the granted alignment
            // at most cbAlign - 1, so this slack covers the shift below and leaves at least
            // kGuardBytes behind the buffer.
            const size_t cbSlack = kBaseAlign + m_cbMisalign + cbAlign;
            p->m_storage.assign(kGuardBytes + size_t(m_props.cbPrefix) + size_t(cbSample) + kGuardBytes + cbSlack,
                                kGuardValue);
            // The buffer starts m_cbMisalign bytes past a 64-byte boundary, then on the granted alignment.
            BYTE* pFirst = p->m_storage.data() + kGuardBytes + m_props.cbPrefix;
            // Example with m_cbMisalign 4: if pFirst lies 16 bytes past a boundary, it moves 48 +
            // 4 bytes. With cbAlign 1 it stays there, 4 past the next boundary; with cbAlign 16 it
            // moves 12 more, to 16 past.
            const uintptr_t baseMis = reinterpret_cast<uintptr_t>(pFirst) % kBaseAlign;
            pFirst += (baseMis ? kBaseAlign - baseMis : 0) + m_cbMisalign;
            const uintptr_t misalign = reinterpret_cast<uintptr_t>(pFirst) % cbAlign;
            p->m_pBuffer = pFirst + (misalign ? cbAlign - misalign : 0);
            p->m_cbBuffer = cbSample;
            p->ResetProperties();
            m_all.push_back(p);
            m_free.push_back(p);
        }
    }
    m_bCommitted = true;
    return S_OK;
}

STDMETHODIMP CKitAllocator::Decommit()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bCommitted = false;
    }
    // Every waiter must wake, since each one has to find the flag cleared and leave GetBuffer with
    // VFW_E_NOT_COMMITTED.
    m_cvFree.notify_all();
    return S_OK;
}

STDMETHODIMP CKitAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bufferFlags.push_back(dwFlags);
    // Both conditions are tested again after each wake: it may come from Decommit, or another
    // thread may have taken the returned buffer first.
    for (;;) {
        if (!m_bCommitted)
            return VFW_E_NOT_COMMITTED;
        if (!m_free.empty())
            break;
        if (dwFlags & AM_GBF_NOWAIT)
            return VFW_E_TIMEOUT;
        // Counted under the mutex, which is given up only as the wait begins, so a thread that
        // WaitForWaiters sees cannot miss a later release or Decommit.
        ++m_cWaiting;
        m_cvWaiting.notify_all();
        m_cvFree.wait(lock);
        --m_cWaiting;
    }
    CKitSample* p = m_free.back();
    m_free.pop_back();
    p->m_cRef = 1;
    if (m_pmtNext) {
        // Ownership moves to the sample without a copy; m_pmt is null here because ResetProperties
        // ran before the sample joined m_free.
        p->m_pmt = m_pmtNext;
        p->m_dwFlags |= AM_SAMPLE_TYPECHANGED;
        m_pmtNext = nullptr;
    }
    InterlockedIncrement(&m_cRef); // an outstanding sample keeps its allocator alive
    *ppBuffer = p;
    return S_OK;
}

STDMETHODIMP CKitAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (!pBuffer)
        return E_POINTER;
    CKitSample* pSample = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pointer is only compared with the known samples, so a foreign one gives
        // E_INVALIDARG. The lock ends with this block because Return takes the same non-recursive
        // mutex.
        for (CKitSample* p : m_all)
            if (static_cast<IMediaSample*>(p) == pBuffer)
                pSample = p;
    }
    if (!pSample)
        return E_INVALIDARG;
    Return(pSample);
    // Gives back the reference GetBuffer took. This may delete the allocator, so no member is
    // touched afterwards.
    Release();
    return S_OK;
}

void CKitAllocator::Return(CKitSample* p)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const BYTE* pStorage = p->m_storage.data();
        // The front guard runs from the start of storage to the prefix, alignment slack included;
        // the prefix itself is not checked. m_props still describes this buffer because
        // SetProperties refuses while one is outstanding.
        const BYTE* pFrontEnd = p->m_pBuffer - m_props.cbPrefix;
        const BYTE* pBackStart = p->m_pBuffer + p->m_cbBuffer;
        const BYTE* pStorageEnd = pStorage + p->m_storage.size();
        ++m_report.cReturned;
        // A buffer filled entirely with kGuardValue also counts as untouched, as does one of zero
        // bytes.
        if (AllGuard(p->m_pBuffer, size_t(p->m_cbBuffer)))
            ++m_report.cUntouched;
        else
            std::memset(p->m_pBuffer, kGuardValue, size_t(p->m_cbBuffer));
        // Damage on both sides counts once. Refilling the whole storage keeps the same damage from
        // being counted again at the next return.
        if (!AllGuard(pStorage, size_t(pFrontEnd - pStorage)) ||
            !AllGuard(pBackStart, size_t(pStorageEnd - pBackStart))) {
            ++m_report.cOverruns;
            std::memset(p->m_storage.data(), kGuardValue, p->m_storage.size());
        }
        p->ResetProperties();
        m_free.push_back(p);
    }
    m_cvFree.notify_one();
}
