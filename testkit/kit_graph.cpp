#include "testkit/kit_graph.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "baseclasses/baseclasses.h"
#include "testkit/kit_ptr.h"

namespace {

// Each pin's filter as the pin reports it; a new reference, null when it cannot tell.
IBaseFilter* OwnerOf(IPin* pPin)
{
    PIN_INFO info = {};
    if (!pPin || FAILED(pPin->QueryPinInfo(&info)))
        return nullptr;
    return info.pFilter;
}

// The major type and subtype of the first type a pin proposes; GUID_NULL for what it leaves open.
void FirstProposedType(IPin* pPin, GUID* pMajor, GUID* pSub)
{
    *pMajor = GUID_NULL;
    *pSub = GUID_NULL;
    KitPtr<IEnumMediaTypes> pEnum;
    if (FAILED(pPin->EnumMediaTypes(pEnum.Out())) || !pEnum)
        return;
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG cFetched = 0;
    if (pEnum->Next(1, &pmt, &cFetched) == S_OK && pmt) {
        *pMajor = pmt->majortype;
        *pSub = pmt->subtype;
        DeleteMediaType(pmt);
    }
}

// The class id a mapper moniker names, read from its property bag.
bool ClsidOfMoniker(IMoniker* pMoniker, CLSID* pClsid)
{
    KitPtr<IPropertyBag> pBag;
    if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, pBag.OutVoid())) || !pBag)
        return false;
    VARIANT var;
    VariantInit(&var);
    bool bOk = false;
    if (SUCCEEDED(pBag->Read(L"CLSID", &var, nullptr)) && var.vt == VT_BSTR && var.bstrVal)
        bOk = SUCCEEDED(CLSIDFromString(var.bstrVal, pClsid));
    VariantClear(&var);
    return bOk;
}

} // namespace

IPin* KitFindFreePin(IBaseFilter* pFilter, PIN_DIRECTION dir)
{
    KitPtr<IEnumPins> pEnum;
    if (!pFilter || FAILED(pFilter->EnumPins(pEnum.Out())) || !pEnum)
        return nullptr;
    IPin* pPin = nullptr;
    ULONG cFetched = 0;
    while (pEnum->Next(1, &pPin, &cFetched) == S_OK && pPin) {
        PIN_DIRECTION pinDir;
        KitPtr<IPin> pPeer;
        if (SUCCEEDED(pPin->QueryDirection(&pinDir)) && pinDir == dir && pPin->ConnectedTo(pPeer.Out()) != S_OK)
            return pPin;
        pPin->Release();
        pPin = nullptr;
    }
    return nullptr;
}

CKitGraph::~CKitGraph()
{
    Stop();
    for (const Entry& e : m_filters) {
        KitPtr<IEnumPins> pEnum;
        if (FAILED(e.pFilter->EnumPins(pEnum.Out())) || !pEnum)
            continue;
        IPin* pPin = nullptr;
        ULONG cFetched = 0;
        while (pEnum->Next(1, &pPin, &cFetched) == S_OK && pPin) {
            pPin->Disconnect();
            pPin->Release();
            pPin = nullptr;
        }
    }
    while (!m_filters.empty())
        RemoveFilter(m_filters.back().pFilter);
}

STDMETHODIMP CKitGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph)
        *ppv = static_cast<IFilterGraph*>(this);
    else if (riid == IID_IMediaEventSink)
        *ppv = static_cast<IMediaEventSink*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CKitGraph::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CKitGraph::Release()
{
    return ULONG(InterlockedDecrement(&m_cRef));
}

STDMETHODIMP CKitGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (!pFilter)
        return E_POINTER;
    for (const Entry& e : m_filters)
        if (e.pFilter == pFilter)
            return VFW_E_DUPLICATE_NAME;
    std::wstring name = pName ? pName : L"";
    HRESULT hr = pFilter->JoinFilterGraph(this, name.c_str());
    if (FAILED(hr))
        return hr;
    pFilter->AddRef();
    m_filters.push_back(Entry{pFilter, name});
    return S_OK;
}

STDMETHODIMP CKitGraph::RemoveFilter(IBaseFilter* pFilter)
{
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.pFilter == pFilter; });
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    pFilter->JoinFilterGraph(nullptr, nullptr);
    m_filters.erase(it);
    pFilter->Release();
    return S_OK;
}

STDMETHODIMP CKitGraph::EnumFilters(IEnumFilters** ppEnum)
{
    if (ppEnum)
        *ppEnum = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CKitGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter)
{
    if (!pName || !ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    for (const Entry& e : m_filters) {
        if (e.name == pName) {
            *ppFilter = e.pFilter;
            e.pFilter->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CKitGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt)
{
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    return ppinOut->Connect(ppinIn, pmt);
}

STDMETHODIMP CKitGraph::Reconnect(IPin*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CKitGraph::Disconnect(IPin* ppin)
{
    if (!ppin)
        return E_POINTER;
    return ppin->Disconnect();
}

STDMETHODIMP CKitGraph::SetDefaultSyncSource()
{
    return S_OK;
}

STDMETHODIMP CKitGraph::Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(KitEvent{lEventCode, lParam1, lParam2});
    }
    m_cv.notify_all();
    return S_OK;
}

HRESULT CKitGraph::DisconnectBoth(IPin* pPin)
{
    if (!pPin)
        return E_POINTER;
    KitPtr<IPin> pPeer;
    if (pPin->ConnectedTo(pPeer.Out()) == S_OK && pPeer)
        pPeer->Disconnect();
    return pPin->Disconnect();
}

HRESULT CKitGraph::TryCandidate(IPin* pOut, IPin* pIn, IBaseFilter* pCandidate)
{
    KitPtr<IPin> pCandIn(KitFindFreePin(pCandidate, PINDIR_INPUT));
    KitPtr<IPin> pCandOut(KitFindFreePin(pCandidate, PINDIR_OUTPUT));
    if (!pCandIn || !pCandOut)
        return VFW_E_CANNOT_CONNECT;
    HRESULT hr = ConnectDirect(pOut, pCandIn.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    hr = ConnectDirect(pCandOut.Get(), pIn, nullptr);
    if (FAILED(hr)) {
        DisconnectBoth(pOut);
        return hr;
    }
    return S_OK;
}

HRESULT CKitGraph::ConnectThroughMapper(IPin* pOut, IPin* pIn, IBaseFilter** ppChosen)
{
    if (ppChosen)
        *ppChosen = nullptr;
    m_lastCandidates.clear();
    if (!pOut || !pIn)
        return E_POINTER;

    KitPtr<IFilterMapper2> pMapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  pMapper.OutVoid());
    if (FAILED(hr))
        return hr;

    GUID inTypes[2], outTypes[2];
    FirstProposedType(pOut, &inTypes[0], &inTypes[1]);
    FirstProposedType(pIn, &outTypes[0], &outTypes[1]);
    KitPtr<IEnumMoniker> pEnum;
    hr = pMapper->EnumMatchingFilters(pEnum.Out(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, inTypes, nullptr,
                                      nullptr, FALSE, TRUE, 1, outTypes, nullptr, nullptr);
    if (FAILED(hr))
        return hr;
    if (!pEnum)
        return VFW_E_CANNOT_CONNECT;

    IMoniker* pMoniker = nullptr;
    ULONG cFetched = 0;
    while (pEnum->Next(1, &pMoniker, &cFetched) == S_OK && pMoniker) {
        KitPtr<IMoniker> moniker(pMoniker);
        pMoniker = nullptr;
        CLSID clsid;
        if (!ClsidOfMoniker(moniker.Get(), &clsid))
            continue;
        m_lastCandidates.push_back(clsid);
        KitPtr<IBaseFilter> pCandidate;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, pCandidate.OutVoid())) ||
            !pCandidate)
            continue;
        if (FAILED(AddFilter(pCandidate.Get(), L"candidate")))
            continue;
        if (SUCCEEDED(TryCandidate(pOut, pIn, pCandidate.Get()))) {
            if (ppChosen)
                *ppChosen = pCandidate.Detach();
            return S_OK;
        }
        RemoveFilter(pCandidate.Get());
    }
    return VFW_E_CANNOT_CONNECT;
}

std::vector<IBaseFilter*> CKitGraph::DownstreamFirst()
{
    // Depth first along output connections: a filter is listed only after every filter it feeds.
    std::vector<IBaseFilter*> order;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* pFilter) {
        if (std::find(order.begin(), order.end(), pFilter) != order.end())
            return;
        KitPtr<IEnumPins> pEnum;
        if (SUCCEEDED(pFilter->EnumPins(pEnum.Out())) && pEnum) {
            IPin* pPin = nullptr;
            ULONG cFetched = 0;
            while (pEnum->Next(1, &pPin, &cFetched) == S_OK && pPin) {
                KitPtr<IPin> pin(pPin);
                pPin = nullptr;
                PIN_DIRECTION dir;
                KitPtr<IPin> pPeer;
                if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT &&
                    pin->ConnectedTo(pPeer.Out()) == S_OK && pPeer) {
                    KitPtr<IBaseFilter> pNext(OwnerOf(pPeer.Get()));
                    for (const Entry& e : m_filters)
                        if (e.pFilter == pNext.Get())
                            visit(e.pFilter);
                }
            }
        }
        if (std::find(order.begin(), order.end(), pFilter) == order.end())
            order.push_back(pFilter);
    };
    for (const Entry& e : m_filters)
        visit(e.pFilter);
    return order;
}

HRESULT CKitGraph::Pause()
{
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        HRESULT hr = pFilter->Pause();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CKitGraph::Run(REFERENCE_TIME tStart)
{
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        HRESULT hr = pFilter->Run(tStart);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CKitGraph::Stop()
{
    HRESULT hrFirst = S_OK;
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        HRESULT hr = pFilter->Stop();
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

bool CKitGraph::WaitForEvent(LONG lCode, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::any_of(m_events.begin(), m_events.end(), [&](const KitEvent& e) { return e.lCode == lCode; });
    });
}

std::vector<KitEvent> CKitGraph::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void CKitGraph::ClearEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}
