/*
 * Keeps a list of filters, holding one reference to each, and works on them through their pins.
 * ConnectThroughMapper adds one candidate at a time to that list and leaves the two connections to
 * TryCandidate, which undoes the first when the second fails. Pause, Run and Stop walk an order
 * that DownstreamFirst works out afresh from the current connections. Teardown depends on its
 * order: stop, then disconnect, then release.
 */
#include "pipeline/basic_graph.h"

#include <algorithm>

#include "baseclasses/baseclasses.h"
#include "pipeline/com_ptr.h"

namespace {

// The filter a pin belongs to; a new reference, or null.
ComPtr<IBaseFilter> OwnerOf(IPin* pPin)
{
    PIN_INFO info = {};
    if (!pPin || FAILED(pPin->QueryPinInfo(&info)))
        return {};
    // QueryPinInfo hands back the filter with a reference already added, so the ComPtr takes it
    // over instead of adding another.
    return ComPtr<IBaseFilter>(info.pFilter);
}

// Calls f for each pin of a filter until it returns true.
template <class F>
void ForEachPin(IBaseFilter* pFilter, F f)
{
    ComPtr<IEnumPins> pEnum;
    if (!pFilter || FAILED(pFilter->EnumPins(pEnum.Out())) || !pEnum)
        return;
    IPin* pPin = nullptr;
    ULONG cFetched = 0;
    while (pEnum->Next(1, &pPin, &cFetched) == S_OK && pPin) {
        ComPtr<IPin> pin(pPin);
        pPin = nullptr;
        // The callback only borrows the pin: its reference goes at the end of this pass, so a
        // callback that keeps the pin must add its own.
        if (f(pin.Get()))
            return;
    }
}

// The major type and subtype of the first type a pin proposes; GUID_NULL where it proposes none.
void FirstProposedType(IPin* pPin, GUID* pTypes)
{
    pTypes[0] = pTypes[1] = GUID_NULL;
    ComPtr<IEnumMediaTypes> pEnum;
    if (FAILED(pPin->EnumMediaTypes(pEnum.Out())) || !pEnum)
        return;
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG cFetched = 0;
    if (pEnum->Next(1, &pmt, &cFetched) == S_OK && pmt) {
        pTypes[0] = pmt->majortype;
        pTypes[1] = pmt->subtype;
        // The enumerator allocated both the structure and its format block, so both are freed
        // here, after the two GUIDs have been copied out.
        DeleteMediaType(pmt);
    }
}

// The class id a mapper moniker names, from its property bag.
bool ClsidOfMoniker(IMoniker* pMoniker, CLSID* pClsid)
{
    ComPtr<IPropertyBag> pBag;
    if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, pBag.OutVoid())) || !pBag)
        return false;
    VARIANT var;
    VariantInit(&var);
    // The variant starts empty, so the bag picks the type, and anything but a non-null string is
    // refused. VariantClear below runs on either outcome and frees the string.
    const bool bOk = SUCCEEDED(pBag->Read(L"CLSID", &var, nullptr)) && var.vt == VT_BSTR && var.bstrVal &&
                     SUCCEEDED(CLSIDFromString(var.bstrVal, pClsid));
    VariantClear(&var);
    return bOk;
}

} // namespace

IPin* FindFreePin(IBaseFilter* pFilter, PIN_DIRECTION dir)
{
    IPin* pFound = nullptr;
    ForEachPin(pFilter, [&](IPin* pPin) {
        PIN_DIRECTION pinDir;
        ComPtr<IPin> pPeer;
        // A failing ConnectedTo is the usual answer of an unconnected pin, so anything but S_OK
        // counts as free.
        if (SUCCEEDED(pPin->QueryDirection(&pinDir)) && pinDir == dir && pPin->ConnectedTo(pPeer.Out()) != S_OK) {
            pPin->AddRef();
            pFound = pPin;
            return true;
        }
        return false;
    });
    return pFound;
}

// Virtual calls made from here reach this class's own Notify, no longer a derived one. After a
// derived destructor has called Teardown the list is empty and this second call finds nothing to
// do.
CBasicGraph::~CBasicGraph()
{
    Teardown();
}

void CBasicGraph::Teardown()
{
    // Base-class pins refuse to disconnect while their filter is not stopped, so this comes first.
    // Its result is ignored because teardown goes on regardless.
    Stop();
    // Disconnect breaks only the end it is called on. Walking the pins of every filter reaches
    // both ends of each connection inside the graph.
    for (const Entry& e : m_filters)
        ForEachPin(e.pFilter, [](IPin* pPin) {
            pPin->Disconnect();
            return false;
        });
    while (!m_filters.empty())
        RemoveFilter(m_filters.back().pFilter);
}

STDMETHODIMP CBasicGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Both base interfaces derive from IUnknown. Answering IUnknown through the same base each
    // time keeps the object's COM identity stable.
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

STDMETHODIMP_(ULONG) CBasicGraph::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CBasicGraph::Release()
{
    // Reaching zero deletes nothing, so a graph may be a local variable or a member.
    return ULONG(InterlockedDecrement(&m_cRef));
}

STDMETHODIMP CBasicGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (!pFilter)
        return E_POINTER;
    // Only the same pointer counts as a duplicate. Two filters may share a name, and
    // FindFilterByName then returns the one added first.
    for (const Entry& e : m_filters)
        if (e.pFilter == pFilter)
            return VFW_E_DUPLICATE_NAME;
    std::wstring name = pName ? pName : L"";
    // The filter joins before it is referenced and listed, so a refusal leaves nothing to undo.
    HRESULT hr = pFilter->JoinFilterGraph(this, name.c_str());
    if (FAILED(hr))
        return hr;
    pFilter->AddRef();
    m_filters.push_back(Entry{pFilter, name});
    return S_OK;
}

STDMETHODIMP CBasicGraph::RemoveFilter(IBaseFilter* pFilter)
{
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.pFilter == pFilter; });
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    // The filter leaves the graph while the list's reference still keeps it alive. The entry goes
    // before Release, so the list never holds a pointer to a destroyed filter.
    pFilter->JoinFilterGraph(nullptr, nullptr);
    m_filters.erase(it);
    pFilter->Release();
    return S_OK;
}

STDMETHODIMP CBasicGraph::EnumFilters(IEnumFilters** ppEnum)
{
    if (ppEnum)
        *ppEnum = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CBasicGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter)
{
    if (!pName || !ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    for (const Entry& e : m_filters)
        if (e.name == pName) {
            e.pFilter->AddRef();
            *ppFilter = e.pFilter;
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBasicGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt)
{
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    return ppinOut->Connect(ppinIn, pmt);
}

STDMETHODIMP CBasicGraph::Reconnect(IPin*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasicGraph::Disconnect(IPin* ppin)
{
    if (!ppin)
        return E_POINTER;
    return ppin->Disconnect();
}

STDMETHODIMP CBasicGraph::SetDefaultSyncSource()
{
    return S_OK;
}

STDMETHODIMP CBasicGraph::Notify(LONG, LONG_PTR, LONG_PTR)
{
    return S_OK;
}

HRESULT CBasicGraph::DisconnectBoth(IPin* pPin)
{
    if (!pPin)
        return E_POINTER;
    // The peer is looked up and disconnected first, because once pPin is disconnected it can no
    // longer name its peer. Only pPin's own result is returned.
    ComPtr<IPin> pPeer;
    if (pPin->ConnectedTo(pPeer.Out()) == S_OK && pPeer)
        pPeer->Disconnect();
    return pPin->Disconnect();
}

HRESULT CBasicGraph::TryCandidate(IPin* pOut, IPin* pIn, IBaseFilter* pCandidate)
{
    // Both free pins are found before anything is connected, so a candidate lacking one of them is
    // turned down without touching pOut or pIn.
    ComPtr<IPin> pCandIn(FindFreePin(pCandidate, PINDIR_INPUT));
    ComPtr<IPin> pCandOut(FindFreePin(pCandidate, PINDIR_OUTPUT));
    if (!pCandIn || !pCandOut)
        return VFW_E_CANNOT_CONNECT;
    HRESULT hr = ConnectDirect(pOut, pCandIn.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    hr = ConnectDirect(pCandOut.Get(), pIn, nullptr);
    // Frees pOut again, so that the next candidate can be tried on it.
    if (FAILED(hr))
        DisconnectBoth(pOut);
    return hr;
}

HRESULT CBasicGraph::ConnectThroughMapper(IPin* pOut, IPin* pIn, IBaseFilter** ppChosen)
{
    if (ppChosen)
        *ppChosen = nullptr;
    // Cleared before the arguments are checked, so even a call that fails early leaves no
    // candidates from the one before.
    m_lastCandidates.clear();
    if (!pOut || !pIn)
        return E_POINTER;
    ComPtr<IFilterMapper2> pMapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  pMapper.OutVoid());
    if (FAILED(hr))
        return hr;
    // Named from the candidate's side: its input must take what pOut proposes, its output must
    // give what pIn proposes. Each array is one major type and subtype pair, hence the counts of 1
    // below, and GUID_NULL matches any type.
    GUID inTypes[2], outTypes[2];
    FirstProposedType(pOut, inTypes);
    FirstProposedType(pIn, outTypes);
    ComPtr<IEnumMoniker> pEnum;
    // The merit floor leaves out filters registered at MERIT_DO_NOT_USE or below. Matching is not
    // exact, so filters registered with wildcard types are offered too.
    hr = pMapper->EnumMatchingFilters(pEnum.Out(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, inTypes, nullptr,
                                      nullptr, FALSE, TRUE, 1, outTypes, nullptr, nullptr);
    if (FAILED(hr))
        return hr;
    if (!pEnum)
        return VFW_E_CANNOT_CONNECT;
    IMoniker* pMoniker = nullptr;
    ULONG cFetched = 0;
    while (pEnum->Next(1, &pMoniker, &cFetched) == S_OK && pMoniker) {
        ComPtr<IMoniker> moniker(pMoniker);
        pMoniker = nullptr;
        CLSID clsid;
        if (!ClsidOfMoniker(moniker.Get(), &clsid))
            continue;
        // Recorded before creation, so the list also names classes that could not be created or
        // added.
        m_lastCandidates.push_back(clsid);
        ComPtr<IBaseFilter> pCandidate;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, pCandidate.OutVoid())) ||
            !pCandidate || FAILED(AddFilter(pCandidate.Get(), L"candidate")))
            continue;
        if (SUCCEEDED(TryCandidate(pOut, pIn, pCandidate.Get()))) {
            // The graph's list has its own reference, so Detach can pass the creation reference to
            // the caller. Without ppChosen the ComPtr drops it and the graph alone keeps the
            // filter.
            if (ppChosen)
                *ppChosen = pCandidate.Detach();
            return S_OK;
        }
        RemoveFilter(pCandidate.Get());
    }
    return VFW_E_CANNOT_CONNECT;
}

std::vector<IBaseFilter*> CBasicGraph::DownstreamFirst()
{
    // A filter is listed once every filter its output pins feed is listed.
    std::vector<IBaseFilter*> order, left;
    for (const Entry& e : m_filters)
        left.push_back(e.pFilter);
    // Each pass lists the filters whose consumers are already listed. For source, converter and
    // sink added in that order, the first pass takes only the sink, the second the converter and
    // the third the source. The pointers are borrowed from m_filters.
    while (!left.empty()) {
        bool bProgress = false;
        for (auto it = left.begin(); it != left.end();) {
            bool bReady = true;
            ForEachPin(*it, [&](IPin* pPin) {
                PIN_DIRECTION dir;
                ComPtr<IPin> pPeer;
                if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT &&
                    pPin->ConnectedTo(pPeer.Out()) == S_OK) {
                    ComPtr<IBaseFilter> pNext = OwnerOf(pPeer.Get());
                    // Only filters still waiting hold this one back. A peer outside the graph, or
                    // a filter connected to itself, does not.
                    if (std::find(left.begin(), left.end(), pNext.Get()) != left.end() && pNext.Get() != *it)
                        bReady = false;
                }
                return !bReady;
            });
            if (bReady) {
                order.push_back(*it);
                it = left.erase(it);
                bProgress = true;
            } else {
                ++it;
            }
        }
        // A cycle cannot be ordered; take the rest as they come.
        if (!bProgress) {
            order.insert(order.end(), left.begin(), left.end());
            break;
        }
    }
    return order;
}

HRESULT CBasicGraph::Pause()
{
    // Consumers are made ready before the filters that feed them, so a source that starts
    // delivering at once finds its receivers active.
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        const HRESULT hr = pFilter->Pause();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CBasicGraph::Run(REFERENCE_TIME tStart)
{
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        const HRESULT hr = pFilter->Run(tStart);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CBasicGraph::Stop()
{
    HRESULT hrFirst = S_OK;
    // Unlike Pause and Run, this goes on after a failure, so one filter that will not stop does
    // not leave the rest running.
    for (IBaseFilter* pFilter : DownstreamFirst()) {
        const HRESULT hr = pFilter->Stop();
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}
