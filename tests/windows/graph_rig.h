// One playback graph of the platform's own filters around a sample grabber:
//   file source -> AVI splitter -> (whatever the graph inserts) -> sample grabber -> null renderer.
// The splitter is added by hand so that the graph's default source path, which may decode to RGB by
// itself, never takes part; the splitter's YUY2 output then reaches the grabber only through the
// graph's intelligent connection.
#pragma once

#include "com_ptr.h"
#include "frame_sink.h"

#include <dshow.h>
#include <qedit.h>

#include <string>

class CGraphRig {
public:
    CGraphRig() = default;
    CGraphRig(const CGraphRig&) = delete;
    CGraphRig& operator=(const CGraphRig&) = delete;
    ~CGraphRig();

    // Builds the graph up to the splitter's video output.
    HRESULT Open(const std::wstring& aviPath);
    // Adds the grabber, set to accept only this video subtype, and the null renderer, then lets the
    // graph join the splitter to the grabber. Returns the result of that join.
    HRESULT ConnectGrabber(const GUID& subtype);
    // Adds the grabber for this subtype, the renderer, and the given filter, which is joined to the
    // splitter directly. ConnectInsertedFilter then joins it to the grabber with exactly the given
    // output type (a row order of our choosing, which the graph's own negotiation would not pick).
    HRESULT InsertFilter(const CLSID& clsid, const GUID& grabberSubtype);
    HRESULT ConnectInsertedFilter(const AM_MEDIA_TYPE& outType);
    // Plays the whole file (from where it stands) as fast as the filters go (no reference clock).
    HRESULT RunToCompletion(DWORD timeoutMs, long* pEventCode);
    // Pauses the graph (no reference clock) and waits until every filter has paused.
    HRESULT PauseAndWait(DWORD timeoutMs);
    // The graph's own seeking interface.
    HRESULT Seeking(IMediaSeeking** ppSeeking);

    bool Contains(const CLSID& clsid);
    // The types of the splitter's video connection and of the grabber's input connection.
    HRESULT SplitterType(AM_MEDIA_TYPE* pmt);
    HRESULT GrabberType(AM_MEDIA_TYPE* pmt);
    CFrameSink& Sink() { return m_sink; }
    IGraphBuilder* Graph() const { return m_graph.Get(); }
    // The step that produced the last failure, for messages.
    const char* Step() const { return m_step; }

private:
    HRESULT Fail(const char* step, HRESULT hr);
    // Adds the grabber, accepting only this subtype and recording every sample, and the renderer.
    HRESULT AddGrabberAndRenderer(const GUID& subtype);
    // Joins the grabber to the renderer, with this type when one is given.
    HRESULT JoinRenderer(const AM_MEDIA_TYPE* pmt);

    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IBaseFilter> m_source, m_splitter, m_grabberFilter, m_renderer, m_middle;
    ComPtr<ISampleGrabber> m_grabber;
    ComPtr<IPin> m_videoOut;
    CFrameSink m_sink;
    const char* m_step = "";
};
