/*
 * Builds a DirectShow graph step by step, runs or pauses it, and reports on its connections. Open
 * comes first, then either ConnectGrabber, which lets the graph fill the gap before the grabber,
 * or InsertFilter followed by ConnectInsertedFilter, which makes both joins by hand. Running and
 * pausing need that finished chain, whose samples end up in m_sink. The building and running steps
 * pass their errors through Fail, so m_step names the latest failure. The calling thread must have
 * initialized COM.
 */
#include "graph_rig.h"

#include <uuids.h>

namespace {

// The runtime's grabber and null renderer; not every header set names their class ids.
const CLSID kClsidSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// The first pin of the given direction.
HRESULT FindPin(IBaseFilter* pFilter, PIN_DIRECTION dir, IPin** ppPin) {
    *ppPin = nullptr;
    ComPtr<IEnumPins> pins;
    HRESULT hr = pFilter->EnumPins(&pins);
    if (FAILED(hr)) return hr;
    IPin* pPin = nullptr;
    while (pins->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pPin->QueryDirection(&d)) && d == dir) {
            *ppPin = pPin;
            // No Release on this path: the reference that Next added goes to the caller.
            return S_OK;
        }
        pPin->Release();
    }
    return VFW_E_NOT_FOUND;
}

// The splitter's output pin that carries video.
HRESULT FindVideoOutput(IBaseFilter* pFilter, IPin** ppPin) {
    *ppPin = nullptr;
    ComPtr<IEnumPins> pins;
    HRESULT hr = pFilter->EnumPins(&pins);
    if (FAILED(hr)) return hr;
    IPin* pPin = nullptr;
    while (pins->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        bool video = false;
        if (SUCCEEDED(pPin->QueryDirection(&d)) && d == PINDIR_OUTPUT) {
            ComPtr<IEnumMediaTypes> types;
            AM_MEDIA_TYPE* pmt = nullptr;
            // The first type a pin offers decides. If the sound stream comes first, pin 0 offers
            // audio and is released, and pin 1 with video is returned. Next hands over the type
            // with its format block, so both are freed here.
            if (SUCCEEDED(pPin->EnumMediaTypes(&types)) && types->Next(1, &pmt, nullptr) == S_OK) {
                video = IsEqualGUID(pmt->majortype, MEDIATYPE_Video);
                if (pmt->pbFormat) CoTaskMemFree(pmt->pbFormat);
                if (pmt->pUnk) pmt->pUnk->Release();
                CoTaskMemFree(pmt);
            }
        }
        if (video) {
            *ppPin = pPin;
            return S_OK;
        }
        pPin->Release();
    }
    return VFW_E_NOT_FOUND;
}

}  // namespace

CGraphRig::~CGraphRig() {
    // Streaming has to end before the callback is withdrawn, and both before the members go:
    // m_sink is declared after the COM pointers and so is destroyed before them, while the grabber
    // would still hold its address. m_graph is null if Open never ran.
    if (m_graph) {
        ComPtr<IMediaControl> control;
        if (SUCCEEDED(m_graph->QueryInterface(IID_IMediaControl, control.Out()))) control->Stop();
    }
    if (m_grabber) m_grabber->SetCallback(nullptr, 0);
}

// Just the pointer is kept, so step has to outlive its use through Step(), as the string literals
// passed here do. hr comes back unchanged, so callers can record and return in one statement.
HRESULT CGraphRig::Fail(const char* step, HRESULT hr) {
    m_step = step;
    return hr;
}

HRESULT CGraphRig::Open(const std::wstring& aviPath) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_graph.Out());
    if (FAILED(hr)) return Fail("create the filter graph", hr);
    hr = m_graph->AddSourceFilter(aviPath.c_str(), L"Source", &m_source);
    if (FAILED(hr)) return Fail("AddSourceFilter", hr);
    hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, m_splitter.Out());
    if (FAILED(hr)) return Fail("create the AVI splitter", hr);
    hr = m_graph->AddFilter(m_splitter.Get(), L"AVI Splitter");
    if (FAILED(hr)) return Fail("add the AVI splitter", hr);

    ComPtr<IPin> sourceOut, splitterIn;
    hr = FindPin(m_source.Get(), PINDIR_OUTPUT, &sourceOut);
    if (FAILED(hr)) return Fail("find the source's output", hr);
    hr = FindPin(m_splitter.Get(), PINDIR_INPUT, &splitterIn);
    if (FAILED(hr)) return Fail("find the splitter's input", hr);
    hr = m_graph->ConnectDirect(sourceOut.Get(), splitterIn.Get(), nullptr);
    if (FAILED(hr)) return Fail("connect the source to the splitter", hr);
    // The splitter creates its output pins from the file's headers once its input is connected, so
    // this search has to follow ConnectDirect.
    hr = FindVideoOutput(m_splitter.Get(), &m_videoOut);
    if (FAILED(hr)) return Fail("find the splitter's video output", hr);
    return S_OK;
}

HRESULT CGraphRig::AddGrabberAndRenderer(const GUID& subtype) {
    HRESULT hr = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  m_grabberFilter.Out());
    if (FAILED(hr)) return Fail("create the sample grabber", hr);
    hr = m_grabberFilter->QueryInterface(IID_ISampleGrabber, m_grabber.Out());
    if (FAILED(hr)) return Fail("ISampleGrabber", hr);
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    // GUID_NULL leaves the format open: frames of any size or row order pass if major type and
    // subtype match.
    mt.formattype = GUID_NULL;
    hr = m_grabber->SetMediaType(&mt);
    if (FAILED(hr)) return Fail("set the grabber's type", hr);
    hr = m_grabber->SetBufferSamples(FALSE);
    if (FAILED(hr)) return Fail("SetBufferSamples", hr);
    // 0 selects SampleCB; 1 would select BufferCB, which the sink answers with E_NOTIMPL. AddRef
    // does not keep the sink alive, so the destructor has to withdraw this pointer.
    hr = m_grabber->SetCallback(&m_sink, 0);
    if (FAILED(hr)) return Fail("SetCallback", hr);
    hr = m_graph->AddFilter(m_grabberFilter.Get(), L"Sample Grabber");
    if (FAILED(hr)) return Fail("add the sample grabber", hr);

    hr = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, m_renderer.Out());
    if (FAILED(hr)) return Fail("create the null renderer", hr);
    hr = m_graph->AddFilter(m_renderer.Get(), L"Null Renderer");
    if (FAILED(hr)) return Fail("add the null renderer", hr);
    return S_OK;
}

HRESULT CGraphRig::JoinRenderer(const AM_MEDIA_TYPE* pmt) {
    ComPtr<IPin> grabberOut, rendererIn;
    HRESULT hr = FindPin(m_grabberFilter.Get(), PINDIR_OUTPUT, &grabberOut);
    if (FAILED(hr)) return Fail("find the grabber's output", hr);
    hr = FindPin(m_renderer.Get(), PINDIR_INPUT, &rendererIn);
    if (FAILED(hr)) return Fail("find the renderer's input", hr);
    hr = m_graph->ConnectDirect(grabberOut.Get(), rendererIn.Get(), pmt);
    if (FAILED(hr)) return Fail("connect the grabber to the renderer", hr);
    return S_OK;
}

HRESULT CGraphRig::ConnectGrabber(const GUID& subtype) {
    HRESULT hr = AddGrabberAndRenderer(subtype);
    if (FAILED(hr)) return hr;
    ComPtr<IPin> grabberIn;
    hr = FindPin(m_grabberFilter.Get(), PINDIR_INPUT, &grabberIn);
    if (FAILED(hr)) return Fail("find the grabber's input", hr);
    // Connect, unlike ConnectDirect, may put further filters in between when the two pins cannot
    // agree. Its error goes back unchanged, so a caller can test for VFW_E_CANNOT_CONNECT.
    hr = m_graph->Connect(m_videoOut.Get(), grabberIn.Get());
    if (FAILED(hr)) return Fail("connect the splitter to the grabber", hr);
    return JoinRenderer(nullptr);
}

// Ends with the middle filter's output still open, so that the caller can read the settled input
// type through SplitterType and build a matching output type for ConnectInsertedFilter.
HRESULT CGraphRig::InsertFilter(const CLSID& clsid, const GUID& grabberSubtype) {
    HRESULT hr = AddGrabberAndRenderer(grabberSubtype);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, m_middle.Out());
    if (FAILED(hr)) return Fail("create the filter in the middle", hr);
    hr = m_graph->AddFilter(m_middle.Get(), L"Middle");
    if (FAILED(hr)) return Fail("add the filter in the middle", hr);

    ComPtr<IPin> middleIn;
    hr = FindPin(m_middle.Get(), PINDIR_INPUT, &middleIn);
    if (FAILED(hr)) return Fail("find the middle filter's input", hr);
    hr = m_graph->ConnectDirect(m_videoOut.Get(), middleIn.Get(), nullptr);
    if (FAILED(hr)) return Fail("connect the splitter to the middle filter", hr);
    return S_OK;
}

HRESULT CGraphRig::ConnectInsertedFilter(const AM_MEDIA_TYPE& outType) {
    if (!m_middle) return Fail("no filter inserted", E_UNEXPECTED);
    ComPtr<IPin> middleOut, grabberIn;
    HRESULT hr = FindPin(m_middle.Get(), PINDIR_OUTPUT, &middleOut);
    if (FAILED(hr)) return Fail("find the middle filter's output", hr);
    hr = FindPin(m_grabberFilter.Get(), PINDIR_INPUT, &grabberIn);
    if (FAILED(hr)) return Fail("find the grabber's input", hr);
    hr = m_graph->ConnectDirect(middleOut.Get(), grabberIn.Get(), &outType);
    if (FAILED(hr)) return Fail("connect the middle filter to the grabber", hr);
    // The grabber passes its input type on to the renderer; left to choose, that connection can make
    // the grabber reconnect its input with a type of the middle filter's liking.
    return JoinRenderer(&outType);
}

HRESULT CGraphRig::RunToCompletion(DWORD timeoutMs, long* pEventCode) {
    *pEventCode = 0;
    ComPtr<IMediaFilter> clock;
    HRESULT hr = m_graph->QueryInterface(IID_IMediaFilter, clock.Out());
    if (FAILED(hr)) return Fail("IMediaFilter", hr);
    hr = clock->SetSyncSource(nullptr);
    if (FAILED(hr)) return Fail("drop the reference clock", hr);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    hr = m_graph->QueryInterface(IID_IMediaControl, control.Out());
    if (FAILED(hr)) return Fail("IMediaControl", hr);
    hr = m_graph->QueryInterface(IID_IMediaEvent, events.Out());
    if (FAILED(hr)) return Fail("IMediaEvent", hr);
    hr = control->Run();
    if (FAILED(hr)) return Fail("run the graph", hr);
    // S_OK means that the graph ended, not that it played through: callers have to tell
    // EC_COMPLETE from an abort such as EC_ERRORABORT by *pEventCode. A timeout returns E_ABORT.
    hr = events->WaitForCompletion(static_cast<long>(timeoutMs), pEventCode);
    // Stop comes before hr is examined, so a graph that timed out is told to stop too. The wait's
    // error is reported ahead of one from Stop.
    const HRESULT stop = control->Stop();
    if (FAILED(hr)) return Fail("wait for completion", hr);
    if (FAILED(stop)) return Fail("stop the graph", stop);
    return S_OK;
}

HRESULT CGraphRig::PauseAndWait(DWORD timeoutMs) {
    ComPtr<IMediaFilter> clock;
    HRESULT hr = m_graph->QueryInterface(IID_IMediaFilter, clock.Out());
    if (FAILED(hr)) return Fail("IMediaFilter", hr);
    hr = clock->SetSyncSource(nullptr);
    if (FAILED(hr)) return Fail("drop the reference clock", hr);
    ComPtr<IMediaControl> control;
    hr = m_graph->QueryInterface(IID_IMediaControl, control.Out());
    if (FAILED(hr)) return Fail("IMediaControl", hr);
    // Pause can return S_FALSE while filters are still changing state, so success here does not
    // mean paused yet; GetState does the waiting.
    hr = control->Pause();
    if (FAILED(hr)) return Fail("pause the graph", hr);
    OAFilterState state = State_Stopped;
    hr = control->GetState(static_cast<LONG>(timeoutMs), &state);
    // GetState reports a timeout as VFW_S_STATE_INTERMEDIATE, a success code that FAILED would let
    // through. Such codes become E_FAIL so that the caller sees a failure.
    if (hr != S_OK) return Fail("wait for the pause", FAILED(hr) ? hr : E_FAIL);
    return state == State_Paused ? S_OK : Fail("wait for the pause", E_FAIL);
}

HRESULT CGraphRig::Seeking(IMediaSeeking** ppSeeking) {
    *ppSeeking = nullptr;
    if (!m_graph) return Fail("no graph", E_UNEXPECTED);
    const HRESULT hr = m_graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppSeeking));
    return FAILED(hr) ? Fail("IMediaSeeking", hr) : S_OK;
}

bool CGraphRig::Contains(const CLSID& clsid) {
    ComPtr<IEnumFilters> filters;
    if (!m_graph || FAILED(m_graph->EnumFilters(&filters))) return false;
    IBaseFilter* pFilter = nullptr;
    bool found = false;
    while (!found && filters->Next(1, &pFilter, nullptr) == S_OK) {
        CLSID c = GUID_NULL;
        // A filter that cannot give its class id counts as no match. Its reference is dropped
        // either way, as just the answer leaves this method.
        found = SUCCEEDED(pFilter->GetClassID(&c)) && IsEqualCLSID(c, clsid);
        pFilter->Release();
    }
    return found;
}

// Leaves m_step alone, so Step() still names an earlier failure. On success the caller has to free
// the format block and release pUnk.
HRESULT CGraphRig::GrabberType(AM_MEDIA_TYPE* pmt) {
    if (!m_grabber) return E_UNEXPECTED;
    return m_grabber->GetConnectedMediaType(pmt);
}

HRESULT CGraphRig::SplitterType(AM_MEDIA_TYPE* pmt) {
    // Open sets m_videoOut, but a type exists only once ConnectGrabber or InsertFilter has joined
    // that pin; until then the call fails with VFW_E_NOT_CONNECTED.
    if (!m_videoOut) return E_UNEXPECTED;
    return m_videoOut->ConnectionMediaType(pmt);
}
