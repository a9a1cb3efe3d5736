/*
 * Builds a source, filter and sink chain in steps. The constructor puts the filter into the graph,
 * ConnectInput and ConnectOutput each make a new end, add it and join it, and PushOne sends a
 * frame through. The source's buffer size and the sink's misalignment are read while an end is
 * being made, so a test sets them before the matching connect call.
 */
#include "conv_graph.h"

ConvGraph::ConvGraph() : m_pGraph(new CKitGraph)
{
    HRESULT hr = S_OK;
    // A filter made with new holds no reference yet, hence Share and not the plain constructor
    // that takes the results of the kit's Create functions.
    m_pFilter = KitPtr<CConvProbe>::Share(new CConvProbe(&hr));
    m_pGraph->AddFilter(m_pFilter.Get(), L"conv");
}

ConvGraph::~ConvGraph()
{
    // The graph stops the filters and breaks the connections before anything is released.
    m_pGraph.reset();
}

HRESULT ConvGraph::ConnectInput(const CMediaType& mtIn, REFCLSID clsid)
{
    // On a second call the old source leaves the graph while m_pSource still refers to it; the
    // assignment below drops that reference.
    if (m_pSource) {
        m_pGraph->DisconnectBoth(m_pSource->OutputPin());
        m_pGraph->RemoveFilter(m_pSource.Get());
    }
    m_pSource = KitPtr<CKitSource>(CKitSource::Create({mtIn}, clsid));
    m_pSource->SetBufferSize(m_cbSourceBuffer);
    m_pGraph->AddFilter(m_pSource.Get(), L"source");
    return m_pGraph->ConnectDirect(m_pSource->OutputPin(), FilterIn(), nullptr);
}

HRESULT ConvGraph::ConnectOutput(const std::vector<CMediaType>& sinkTypes, bool bOwnAllocator, LONG cbGrant,
                                 LONG cbSample, KitAccept accept, REFCLSID clsid)
{
    if (m_pSink) {
        m_pGraph->DisconnectBoth(m_pSink->InputPin());
        m_pGraph->RemoveFilter(m_pSink.Get());
        // The pointer belongs to the old sink. Without this line a reconnect with bOwnAllocator
        // false would leave SinkAllocator() pointing at the old sink's allocator.
        m_pSinkAllocator = nullptr;
    }
    m_pSink = KitPtr<CKitSink>(CKitSink::Create(sinkTypes, accept, clsid));
    if (bOwnAllocator) {
        m_pSinkAllocator = m_pSink->OfferAllocator(cbGrant);
        m_pSinkAllocator->SetSampleSize(cbSample);
        m_pSinkAllocator->SetMisalign(m_cbSinkMisalign);
    }
    m_pGraph->AddFilter(m_pSink.Get(), L"sink");
    return m_pGraph->ConnectDirect(FilterOut(), m_pSink->InputPin(), nullptr);
}

HRESULT ConvGraph::Connect(const CMediaType& mtIn, const CMediaType& mtOut)
{
    HRESULT hr = ConnectInput(mtIn);
    if (FAILED(hr))
        return hr;
    return ConnectOutput({mtOut});
}

HRESULT ConvGraph::PushOne(const KitFrame& frame)
{
    // The count before queueing is the index of the new frame's result: with two results so far, n
    // is 2, the wait is for three and Results()[2] is returned. This holds only while no other
    // frame is pending.
    const size_t n = m_pSource->Results().size();
    m_pSource->Queue(frame);
    if (!m_pSource->WaitDelivered(n + 1))
        return E_ABORT;
    return m_pSource->Results()[n];
}

KitFrame FrameOf(std::vector<uint8_t> bytes)
{
    KitFrame frame;
    frame.bytes = std::move(bytes);
    frame.time = KitTime::StartStop;
    frame.tStart = 0;
    // In units of 100 ns this is about 33.3 ms, one frame at 30 frames per second.
    frame.tStop = 333333;
    return frame;
}
