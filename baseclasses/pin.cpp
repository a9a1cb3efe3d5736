/*
 * Runs the connection protocol between two pins and enumerates the media types a pin offers.
 * Connect looks for a type through AgreeMediaType and TryMediaTypes, and AttemptConnection tries
 * one candidate; the receiving side answers in ReceiveConnection. Both sides use TakeConnection to
 * set up their half and AbandonConnection to undo it, with virtual hooks for derived pins in
 * between. While connected, a pin holds a reference on its peer and keeps the agreed type in m_mt.
 * CEnumMediaTypes walks GetMediaType by position and remembers the pin's type version, by which a
 * changed list can be noticed.
 */
#include "baseclasses/pin.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Enough for any real pin; a peer whose enumerator never ends must not hold the connection forever.
const int kMaxCandidateTypes = 4096;

// A record that claims a format block it does not have cannot be read safely.
bool HasConsistentFormat(const AM_MEDIA_TYPE* pmt)
{
    return pmt->cbFormat == 0 || pmt->pbFormat != nullptr;
}

// The buffer must hold at least one character. With cchDst of 4, "Video" becomes "Vid": wcsncpy
// adds no terminator when the source fills the space, so the last slot is set by hand.
void CopyPinName(WCHAR* pDst, size_t cchDst, const WCHAR* pSrc)
{
    pDst[0] = L'\0';
    if (!pSrc)
        return;
    std::wcsncpy(pDst, pSrc, cchDst - 1);
    pDst[cchDst - 1] = L'\0';
}

} // namespace

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(nullptr),
      m_Connected(nullptr),
      m_dir(dir),
      m_pLock(pLock),
      m_bRunTimeError(false),
      m_bCanReconnectWhenActive(false),
      m_bTryMyTypesFirst(false),
      m_pFilter(pFilter),
      m_pQSink(nullptr),
      m_TypeVersion(1),
      m_dRate(1.0)
{
    // When the allocation fails, m_pName stays null, which QueryId and CopyPinName treat as an
    // empty name.
    if (pName) {
        const size_t cch = std::wcslen(pName) + 1;
        m_pName = new (std::nothrow) WCHAR[cch];
        if (m_pName)
            std::wmemcpy(m_pName, pName, cch);
        else if (phr)
            *phr = E_OUTOFMEMORY;
    }
}

CBasePin::~CBasePin()
{
    // A pin destroyed while still connected gives up its reference on the peer rather than leak it.
    if (IPin* pPeer = m_Connected) {
        // The pointer is cleared before Release, so code reached from that call no longer sees a
        // connection.
        SetConnected(nullptr);
        pPeer->Release();
    }
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl)
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef()
{
    // The pin keeps no count of its own: a reference on it is a reference on its filter. The
    // filter must therefore outlive its pins' users and decide when the pins are destroyed.
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin)
        return E_POINTER;
    // Held through the whole negotiation, calls into the peer included. The pin's own enumerator
    // takes the same lock again in Next on this thread, so the lock has to be recursive.
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    if (pmt && !HasConsistentFormat(pmt))
        return E_POINTER;
    // CMediaType adds no data to the record, so a plain record can be read through it.
    const HRESULT hr = AgreeMediaType(pReceivePin, static_cast<const CMediaType*>(pmt));
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    // A type with both major and format type is the sole candidate; if it fails, no enumeration
    // follows.
    if (pmt && !pmt->IsPartiallySpecified())
        return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst false, pass 0 gives true == false, so the peer's types come
        // first, and pass 1 gives false == false, so this pin's own follow. With the flag true the
        // order is reversed.
        const bool bMine = (pass == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes* pEnum = nullptr;
        const HRESULT hrEnum = bMine ? EnumMediaTypes(&pEnum) : pReceivePin->EnumMediaTypes(&pEnum);
        // A side that cannot enumerate is skipped without recording its error, as the other side
        // may still offer a usable type.
        if (FAILED(hrEnum) || !pEnum)
            continue;
        const HRESULT hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        pEnum->Release();
        if (SUCCEEDED(hr))
            return S_OK;
        // A specific failure replaces the general one; if both passes have one, the second is
        // returned.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            hrFailure = hr;
    }
    return hrFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    if (!pEnum)
        return E_POINTER;
    // Besides going back to the first type, Reset lets this project's enumerator pick up the pin's
    // current type version.
    if (FAILED(pEnum->Reset()))
        return VFW_E_NO_ACCEPTABLE_TYPES;

    // A refusal of the type itself says nothing; any other failure is worth reporting.
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0; i < kMaxCandidateTypes; ++i) {
        AM_MEDIA_TYPE* pCandidate = nullptr;
        ULONG cFetched = 0;
        const HRESULT hrNext = pEnum->Next(1, &pCandidate, &cFetched);
        // The end of the list normally arrives here as S_FALSE. A record handed over alongside any
        // other unexpected result is still freed.
        if (hrNext != S_OK || cFetched != 1 || !pCandidate) {
            if (pCandidate)
                DeleteMediaType(pCandidate);
            break;
        }
        const CMediaType* pcmt = static_cast<const CMediaType*>(pCandidate);
        // Without a partial type, each enumerated candidate is attempted.
        if (!pmt || pcmt->MatchesPartial(pmt)) {
            const HRESULT hr = AttemptConnection(pReceivePin, pcmt);
            if (SUCCEEDED(hr)) {
                DeleteMediaType(pCandidate);
                return S_OK;
            }
            // Of several reportable failures the last one wins: E_FAIL, then E_OUTOFMEMORY, then
            // VFW_E_TYPE_NOT_ACCEPTED yields E_OUTOFMEMORY.
            if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
                hrFailure = hr;
        }
        DeleteMediaType(pCandidate);
    }
    return hrFailure;
}

HRESULT CBasePin::TakeConnection(IPin* pPeer, const CMediaType* pmt)
{
    // A failure at any step, from here to SetMediaType, leaves partial state behind, such as an
    // interface obtained by CheckConnect or the link to the peer. The caller must then run
    // AbandonConnection.
    HRESULT hr = CheckConnect(pPeer);
    if (FAILED(hr))
        return hr;
    hr = HasConsistentFormat(pmt) ? CheckMediaType(pmt) : VFW_E_TYPE_NOT_ACCEPTED;
    // Just S_OK accepts a type. Other success codes such as S_FALSE become a failure code, or
    // callers testing SUCCEEDED would take a refusal for consent.
    if (hr != S_OK)
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    // This reference belongs to m_Connected and is given back by AbandonConnection,
    // DisconnectInternal or the destructor.
    pPeer->AddRef();
    SetConnected(pPeer);
    return SetMediaType(pmt);
}

void CBasePin::AbandonConnection()
{
    // Works from whatever stage the attempt reached. The link may not exist yet, but BreakConnect
    // runs regardless, because CheckConnect may already have acquired something.
    if (IPin* pPeer = m_Connected) {
        SetConnected(nullptr);
        pPeer->Release();
    }
    BreakConnect();
    m_mt.InitMediaType();
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = TakeConnection(pReceivePin, pmt);
    if (SUCCEEDED(hr)) {
        // This pin's half is in place before the peer is asked, and CompleteConnect runs once both
        // halves exist, so allocator negotiation can count on a peer that has accepted the type.
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr))
                return S_OK;
            // Needed just in this branch, where the peer has accepted. A peer that refuses in
            // ReceiveConnection is expected to have undone its own half, as the version here does.
            pReceivePin->Disconnect();
        }
    }
    // Undo this attempt completely so the next candidate starts from the unconnected state.
    AbandonConnection();
    return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // This check must come before TakeConnection, since the AbandonConnection below would
    // otherwise tear down an existing connection.
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;

    const CMediaType* pcmt = static_cast<const CMediaType*>(pmt);
    // A record whose format block is missing is refused in here with VFW_E_TYPE_NOT_ACCEPTED,
    // whereas Connect reports E_POINTER for it.
    HRESULT hr = TakeConnection(pConnector, pcmt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    AbandonConnection();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // This undoes one half of the connection; the peer's Disconnect has to be called separately.
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected)
        return S_FALSE;
    // Runs while m_Connected is still set, so overrides can reach the peer. If it fails, the
    // connection and its type stay as they were.
    const HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    IPin* pPeer = m_Connected;
    SetConnected(nullptr);
    pPeer->Release();
    m_mt.InitMediaType();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin)
{
    if (!pPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        *pPin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    *pPin = m_Connected;
    // The caller receives its own reference and must release it.
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // A zeroed record owns nothing, so a caller that passes it to FreeMediaType regardless
        // does no harm.
        std::memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    const HRESULT hr = CopyMediaType(pmt, &m_mt);
    if (FAILED(hr)) {
        // The caller owns nothing after a failure.
        FreeMediaType(*pmt);
        std::memset(pmt, 0, sizeof(*pmt));
    }
    return hr;
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = static_cast<IBaseFilter*>(m_pFilter);
    // The caller must release this filter reference.
    pInfo->pFilter->AddRef();
    pInfo->dir = m_dir;
    CopyPinName(pInfo->achName, MAX_PIN_NAME, m_pName);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id)
{
    if (!Id)
        return E_POINTER;
    const WCHAR* pName = m_pName ? m_pName : L"";
    // The count includes the terminator: "In" needs 3 characters. The caller frees the string with
    // CoTaskMemFree.
    const size_t cch = std::wcslen(pName) + 1;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(cch * sizeof(WCHAR)));
    if (!*Id)
        return E_OUTOFMEMORY;
    std::wmemcpy(*Id, pName, cch);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    if (!HasConsistentFormat(pmt))
        return S_FALSE;
    // Errors from CheckMediaType are folded into S_FALSE, so the answer is a plain yes or no.
    return CheckMediaType(static_cast<const CMediaType*>(pmt)) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    CEnumMediaTypes* pEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (!pEnum) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumMediaTypes*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** apPin, ULONG* nPin)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter* pSender, Quality q)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc)
{
    CAutoLock lock(m_pLock);
    // No reference is added, so whoever sets the sink must keep it alive or replace it with null
    // in time.
    m_pQSink = piqc;
    return S_OK;
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    // The error state ends with the streaming session, so the next start is not held back by it.
    SetRunTimeError(false);
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME tStart)
{
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    if (!pPin)
        return E_POINTER;
    PIN_DIRECTION dir = PINDIR_INPUT;
    const HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    // Equal directions are refused: an input pin needs an output pin and the reverse.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* pReceivePin)
{
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    // Enumeration stops at the first result other than S_OK, so a pin that does not override this
    // offers an empty list and depends on its peer's types.
    return E_UNEXPECTED;
}

LONG CBasePin::GetMediaTypeVersion()
{
    // Adding 0 reads the value atomically.
    return InterlockedExchangeAdd(&m_TypeVersion, 0);
}

void CBasePin::IncrementTypeVersion()
{
    // Enumerators keep the version they started from, so this is how a pin marks its type list as
    // changed.
    InterlockedIncrement(&m_TypeVersion);
}

// A clone takes over the position and version of its source, not the pin's current version, so it
// cannot pass for newer than the list position it copies.
CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes)
    : CUnknown(nullptr, nullptr),
      m_pPin(pPin),
      m_Position(pEnumMediaTypes ? pEnumMediaTypes->m_Position : 0),
      m_Version(pEnumMediaTypes ? pEnumMediaTypes->m_Version : pPin->GetMediaTypeVersion())
{
    // Keeps the pin, and through it the filter, alive for as long as the enumerator exists.
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    m_pPin->Release();
}

STDMETHODIMP CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IEnumMediaTypes)
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched)
{
    if (pcFetched)
        *pcFetched = 0;
    if (!ppMediaTypes)
        return E_POINTER;
    // Without pcFetched the caller could not learn of a short batch, so it may ask for just one
    // type.
    if (!pcFetched && cMediaTypes != 1)
        return E_INVALIDARG;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;

    // Keeps the pin's locked operations out while the batch is built.
    CAutoLock lock(m_pPin->m_pLock);
    ULONG cFetched = 0;
    while (cFetched < cMediaTypes) {
        CMediaType mt;
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK)
            break;
        auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (!pmt) {
            // Types already produced are not lost: if the third of three allocations fails, the
            // caller gets two and S_FALSE, and the next call resumes at the third.
            if (cFetched == 0)
                return E_OUTOFMEMORY;
            break;
        }
        // Hand the proposed type over as it is: the record takes the format block and pUnk.
        *pmt = mt;
        // Otherwise the destructor of mt would free the block and release the reference that the
        // record now owns.
        mt.pbFormat = nullptr;
        mt.cbFormat = 0;
        mt.pUnk = nullptr;
        ppMediaTypes[cFetched++] = pmt;
        ++m_Position;
    }
    if (pcFetched)
        *pcFetched = cFetched;
    // Asking for 5 of 3 types returns 3 and S_FALSE.
    return cFetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    CAutoLock lock(m_pPin->m_pLock);
    // The pin offers no count, so each position is probed. With three types, Skip(3) from the
    // start returns S_OK, while Skip(4) returns S_FALSE and leaves the position at 3.
    for (ULONG i = 0; i < cMediaTypes; ++i) {
        CMediaType mt;
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK)
            return S_FALSE;
        ++m_Position;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_Position = 0;
    // Reading the version afresh makes an enumerator that went out of sync usable again.
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    CEnumMediaTypes* pClone = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    if (!pClone)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumMediaTypes*>(pClone), reinterpret_cast<void**>(ppEnum));
}
