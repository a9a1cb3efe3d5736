// A conversion filter between the kit's source and sink, joined in one kit graph, for tests that
// drive the filter the way a graph does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "probe.h"
#include "testkit/testkit.h"

class ConvGraph {
public:
    ConvGraph();
    ~ConvGraph();

    // A source proposing only mtIn (and reporting clsid), connected to the filter's input.
    HRESULT ConnectInput(const CMediaType& mtIn, REFCLSID clsid = CLSID_KitSource);
    // A sink proposing sinkTypes (and reporting clsid), connected to the filter's output. When
    // bOwnAllocator, the sink offers a kit allocator (before connecting) that grants cbGrant bytes
    // per buffer (0: what is asked) and hands out samples of cbSample bytes (0: the granted size).
    HRESULT ConnectOutput(const std::vector<CMediaType>& sinkTypes, bool bOwnAllocator = true, LONG cbGrant = 0,
                          LONG cbSample = 0, KitAccept accept = KitAccept::Proposed, REFCLSID clsid = CLSID_KitSink);
    // Both at once, the output proposing exactly mtOut.
    HRESULT Connect(const CMediaType& mtIn, const CMediaType& mtOut);

    // Buffer size the next source asks for (0: the connection type's sample size).
    void SetSourceBufferSize(LONG cbBuffer) { m_cbSourceBuffer = cbBuffer; }

    // Offset of the next sink allocator's buffers from a 64-byte boundary.
    void SetSinkMisalign(size_t cbOffset) { m_cbSinkMisalign = cbOffset; }

    // Pushes one frame through a paused graph and waits until the source has its result.
    HRESULT PushOne(const KitFrame& frame);

    IPin* FilterIn() { return m_pFilter->InputPin(); }
    IPin* FilterOut() { return m_pFilter->OutputPin(); }
    CConvProbe* Filter() { return m_pFilter.Get(); }
    CKitSource* Source() { return m_pSource.Get(); }
    CKitSink* Sink() { return m_pSink.Get(); }
    CKitAllocator* SinkAllocator() { return m_pSinkAllocator; }
    CKitGraph& Graph() { return *m_pGraph; }

private:
    KitPtr<CConvProbe> m_pFilter;
    KitPtr<CKitSource> m_pSource;
    KitPtr<CKitSink> m_pSink;
    CKitAllocator* m_pSinkAllocator = nullptr; // owned by the sink
    LONG m_cbSourceBuffer = 0;
    size_t m_cbSinkMisalign = 0;
    std::unique_ptr<CKitGraph> m_pGraph;
};

// A frame of the given bytes with times 0 .. 333,333 and no media times.
KitFrame FrameOf(std::vector<uint8_t> bytes);

// A fixture with a fresh graph for each test; a test may replace it with another one. No base-class
// object outlives the graph.
class ConvGraphTest : public ::testing::Test {
protected:
    void SetUp() override { m_pGraph.reset(new ConvGraph); }
    void TearDown() override
    {
        m_pGraph.reset();
        EXPECT_EQ(0, CBaseObject::ObjectsActive());
    }
    std::unique_ptr<ConvGraph> m_pGraph;
};
