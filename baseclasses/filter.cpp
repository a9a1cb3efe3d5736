/*
 * Drives a filter's pins through stop, pause and run, and keeps its clock, name and graph links.
 * State changes hold the filter lock and walk the pins through GetPinCount and GetPin, which the
 * derived class supplies; unconnected pins are passed over. Run calls Pause with the lock held, so
 * the lock has to be recursive, as CCritSec is. Enumerators keep the filter alive and compare its
 * pin version with the one they saved, so a derived class that changes its pin set has to call
 * IncrementPinVersion.
 */
#include "baseclasses/filter.h"

#include <cwchar>
#include <new>

#include "baseclasses/pin.h"

namespace {

// A heap copy of a wide name, or null for a null name or when out of memory.
WCHAR* CopyName(LPCWSTR pName)
{
    if (!pName)
        return nullptr;
    const size_t cch = std::wcslen(pName) + 1;
    WCHAR* pCopy = new (std::nothrow) WCHAR[cch];
    if (pCopy)
        std::wmemcpy(pCopy, pName, cch);
    return pCopy;
}

// A mapper's answer that the filter has no entry counts as done: there is nothing to remove.
HRESULT MapperResult(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}

// Removes the filter's mapper entry and, when registering, writes it again from the setup record.
HRESULT UpdateMapperEntry(const AMOVIESETUP_FILTER* pSetup, bool bRegister)
{
    // Removal needs only the class id; registering also needs a name, and a pin array unless the
    // pin count is zero. The test comes before any mapper call, so an incomplete record leaves the
    // existing entry in place.
    if (!pSetup->clsID || (bRegister && (!pSetup->strName || (pSetup->nPins && !pSetup->lpPin))))
        return E_POINTER;
    IFilterMapper2* pMapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&pMapper));
    if (FAILED(hr))
        return hr;
    if (!pMapper)
        return E_NOINTERFACE;
    // The old entry goes first, so that registering replaces it. A missing entry becomes S_OK
    // here; any other failure ends the update before the new entry is written.
    hr = MapperResult(pMapper->UnregisterFilter(nullptr, nullptr, *pSetup->clsID));
    if (SUCCEEDED(hr) && bRegister) {
        // The setup record's pins already have the mapper's version-1 pin layout.
        REGFILTER2 rf2 = {};
        rf2.dwVersion = 1;
        rf2.dwMerit = pSetup->dwMerit;
        rf2.cPins = pSetup->nPins;
        rf2.rgPins = pSetup->lpPin;
        hr = MapperResult(pMapper->RegisterFilter(*pSetup->clsID, pSetup->strName, nullptr, nullptr, nullptr, &rf2));
    }
    pMapper->Release();
    return hr;
}

} // namespace

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_clsid(clsid),
      m_pLock(pLock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1)
{
}

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{
}

CBaseFilter::~CBaseFilter()
{
    // Graph and sink were never referenced, so the name and the clock are all there is to give
    // back.
    delete[] m_pName;
    if (m_pClock)
        m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // One pointer serves all three ids, because IBaseFilter derives from IMediaFilter and that
    // from IPersist.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IAMovieSetup)
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::StreamTime(CRefTime& rtStream)
{
    CAutoLock lock(m_pLock);
    if (!m_pClock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    const HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    // Time is counted from the start passed to Run, in units of 100 ns: with a start of 50,000,000
    // and the clock at 70,000,000 the result is 20,000,000, or two seconds. It is negative while
    // the clock has not yet reached the start.
    rtStream = now - m_tStart;
    return S_OK;
}

LONG CBaseFilter::GetPinVersion()
{
    return InterlockedExchangeAdd(&m_PinVersion, 0);
}

void CBaseFilter::IncrementPinVersion()
{
    InterlockedIncrement(&m_PinVersion);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (!pClsID)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped) {
        // Every connected pin is deactivated, even after one fails; the first failure is reported.
        const int cPins = GetPinCount();
        for (int i = 0; i < cPins; ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin && pPin->IsConnected()) {
                const HRESULT hrPin = pPin->Inactive();
                if (FAILED(hrPin) && SUCCEEDED(hr))
                    hr = hrPin;
            }
        }
    }
    // Set last and whatever the pins answered: during Inactive the pins still see the old state,
    // and afterwards the filter counts as stopped even if one of them failed.
    SetState(State_Stopped);
    return hr;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Coming from running, the pins are already active, so only the state changes.
    if (m_State == State_Stopped) {
        const int cPins = GetPinCount();
        for (int i = 0; i < cPins; ++i) {
            CBasePin* pPin = GetPin(i);
            if (!pPin || !pPin->IsConnected())
                continue;
            const HRESULT hr = pPin->Active();
            if (FAILED(hr)) {
                // Leave nothing half started: the pins already activated go back to inactive.
                for (int j = 0; j < i; ++j) {
                    // Only pins before the failing one are undone: if pin 2 fails, pins 0 and 1
                    // get Inactive. The state has not been touched yet and so is still stopped.
                    CBasePin* pDone = GetPin(j);
                    if (pDone && pDone->IsConnected())
                        pDone->Inactive();
                }
                return hr;
            }
        }
    }
    SetState(State_Paused);
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // Stored before the pins run, so StreamTime already measures from the new start when they do.
    // A Run on a filter that is running only replaces this value; the pins are not called again.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // A stopped filter passes through paused, so that its pins are activated before they are
        // told to run.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State != State_Running) {
        const int cPins = GetPinCount();
        for (int i = 0; i < cPins; ++i) {
            CBasePin* pPin = GetPin(i);
            if (pPin && pPin->IsConnected()) {
                const HRESULT hr = pPin->Run(tStart);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    SetState(State_Running);
    return S_OK;
}

// Reads the state without the lock, so the caller does not wait for a Stop or Pause in progress.
// The timeout has no use here, because these methods finish a state change before they return.
STDMETHODIMP CBaseFilter::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State)
{
    if (!State)
        return E_POINTER;
    *State = this->State();
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released; otherwise setting the same clock
    // again could drop its last reference.
    if (pClock)
        pClock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock)
        return E_POINTER;
    // Under the lock SetSyncSource cannot release the clock between the copy and the AddRef.
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    CEnumPins* pEnum = new (std::nothrow) CEnumPins(this, nullptr);
    if (!pEnum) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    // A new enumerator has a count of zero; GetInterface adds the reference that the caller then
    // owns.
    return GetInterface(static_cast<IEnumPins*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    if (!Id)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    const int cPins = GetPinCount();
    for (int i = 0; i < cPins; ++i) {
        CBasePin* pPin = GetPin(i);
        if (pPin && pPin->Name() && std::wcscmp(pPin->Name(), Id) == 0)
            return GetInterface(static_cast<IPin*>(pPin), reinterpret_cast<void**>(ppPin));
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->achName[0] = L'\0';
    if (m_pName) {
        // A name longer than the record holds is cut, never run past it.
        std::wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
        pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
    }
    // Unlike the member, the pointer in the record carries a reference, which the caller has to
    // release.
    pInfo->pGraph = m_pGraph;
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    // The name is copied before any member changes, so running out of memory leaves the filter
    // with its old graph and name. A null graph means leaving: graph, sink and name all become
    // null, whatever name was passed.
    WCHAR* pNewName = nullptr;
    if (pGraph && pName) {
        pNewName = CopyName(pName);
        if (!pNewName)
            return E_OUTOFMEMORY;
    }
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (pGraph) {
        // Held without a reference, like the graph itself; the graph outlives its filters.
        IMediaEventSink* pSink = nullptr;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink))) && pSink) {
            m_pSink = pSink;
            pSink->Release();
        }
    }
    delete[] m_pName;
    m_pName = pNewName;
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo)
{
    if (pVendorInfo)
        *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Register()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    if (!pSetup)
        return S_FALSE;
    return UpdateMapperEntry(pSetup, true);
}

STDMETHODIMP CBaseFilter::Unregister()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    if (!pSetup)
        return S_FALSE;
    return UpdateMapperEntry(pSetup, false);
}

BOOL CBaseFilter::IsActive()
{
    return State() != State_Stopped;
}

BOOL CBaseFilter::IsStopped()
{
    return State() == State_Stopped;
}

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink* pSink = m_pSink;
    if (!pSink)
        return E_NOTIMPL;
    if (EventCode == EC_COMPLETE)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}

// A clone takes position and version from its source rather than from the filter, so it continues
// at the same pin and goes out of sync on the same change.
CEnumPins::CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins)
    : CUnknown(nullptr, nullptr),
      m_pFilter(pFilter),
      m_Position(pEnumPins ? pEnumPins->m_Position : 0),
      m_Version(pEnumPins ? pEnumPins->m_Version : pFilter->GetPinVersion())
{
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins()
{
    m_pFilter->Release();
}

STDMETHODIMP CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IEnumPins)
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    if (pcFetched)
        *pcFetched = 0;
    if (!ppPins)
        return E_POINTER;
    // Without pcFetched a caller could not tell how many entries of a partly filled array are
    // valid; for a single pin the return code says enough.
    if (!pcFetched && cPins != 1)
        return E_INVALIDARG;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG cFetched = 0;
    const int cTotal = m_pFilter->GetPinCount();
    while (cFetched < cPins && m_Position < cTotal) {
        // The position moves on before the null test, so an empty slot is stepped over and not
        // counted. With three slots, the second empty, a request for two returns the first and
        // third pins and S_OK.
        CBasePin* pPin = m_pFilter->GetPin(m_Position++);
        if (!pPin)
            continue;
        ppPins[cFetched] = pPin;
        pPin->AddRef();
        ++cFetched;
    }
    if (pcFetched)
        *pcFetched = cFetched;
    return cFetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    // Comparing with what is left, instead of adding first, keeps a huge cPins from overflowing
    // the position. With five pins and position 3, skipping 4 stops at 5 and returns S_FALSE.
    // Slots are counted here even if GetPin would return null for them.
    const ULONG cLeft = ULONG(m_pFilter->GetPinCount() - m_Position);
    if (cPins > cLeft) {
        m_Position += int(cLeft);
        return S_FALSE;
    }
    m_Position += int(cPins);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    // Taking the filter's current version is what makes an out-of-sync enumerator usable again.
    // The old position may no longer mean the same pin, so it restarts at zero.
    m_Version = m_pFilter->GetPinVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    // A clone would inherit the outdated version and fail on its first Next or Skip, so it is
    // refused here.
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    CEnumPins* pClone = new (std::nothrow) CEnumPins(m_pFilter, this);
    if (!pClone)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumPins*>(pClone), reinterpret_cast<void**>(ppEnum));
}
