// State changes racing the other threads of a graph: a type enumeration against a disconnection of
// the input, and a stop while the streaming thread waits for an output buffer downstream holds.
#include <future>
#include <thread>

#include "conv_graph.h"

namespace {

using StateRaceTest = ConvGraphTest;

// The output pin's types are made from the input connection's format block; an enumerator used on
// another thread must not read that block while a disconnection frees it.
TEST_F(StateRaceTest, OutputTypesEnumeratedWhileTheInputReconnects)
{
    const CMediaType mtIn = KitVideoType(MEDIASUBTYPE_YUY2, 64, 4);
    ASSERT_EQ(S_OK, m_pGraph->ConnectInput(mtIn));
    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(S_OK, m_pGraph->FilterOut()->EnumMediaTypes(&pEnum));

    const int kCycles = 1500;
    std::atomic<bool> bDone{false};
    std::thread enumerator([&] {
        while (!bDone) {
            pEnum->Reset();
            AM_MEDIA_TYPE* pTypes[3] = {};
            ULONG cFetched = 0;
            pEnum->Next(3, pTypes, &cFetched);
            for (ULONG i = 0; i < cFetched; ++i) {
                // Whatever came out is a whole type of the input's size.
                const BITMAPINFOHEADER* pbih = KitHeaderOf(*pTypes[i]);
                EXPECT_TRUE(pbih && pbih->biWidth == 64);
                DeleteMediaType(pTypes[i]);
            }
            pEnum->Skip(2);
        }
    });
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(S_OK, m_pGraph->Graph().DisconnectBoth(m_pGraph->FilterIn()));
        ASSERT_EQ(S_OK, m_pGraph->Graph().ConnectDirect(m_pGraph->Source()->OutputPin(), m_pGraph->FilterIn(), nullptr));
    }
    bDone = true;
    enumerator.join();
    pEnum->Release();
}

// Downstream keeps the one output buffer (as a renderer keeps the frame it shows), so the next frame's
// streaming thread waits in GetBuffer. Stopping the filter on its own must not wait for downstream.
TEST_F(StateRaceTest, StopReturnsWhileTheStreamingThreadWaitsForABuffer)
{
    ASSERT_EQ(S_OK, m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 64, 4), KitVideoType(MEDIASUBTYPE_RGB32, 64, -4)));
    ASSERT_EQ(1, m_pGraph->SinkAllocator()->Granted().cBuffers);
    m_pGraph->Sink()->HoldSamples(true);
    ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
    const std::vector<uint8_t> src = PatternBytes(64 * 2 * 4, 7);
    m_pGraph->Source()->Queue(FrameOf(src));
    m_pGraph->Source()->Queue(FrameOf(src));
    ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(1));
    ASSERT_TRUE(m_pGraph->SinkAllocator()->WaitForWaiters(1)) << "the second frame never waited for a buffer";

    auto stopped = std::async(std::launch::async, [&] { return m_pGraph->Filter()->Stop(); });
    const bool bReturned = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Whatever happened, give the buffer back so nothing is left waiting.
    m_pGraph->Sink()->ReleaseHeld();
    EXPECT_TRUE(bReturned) << "Stop waited for downstream to return its buffer";
    EXPECT_EQ(S_OK, stopped.get());
    ASSERT_TRUE(m_pGraph->Source()->WaitDelivered(2));
    EXPECT_EQ(S_OK, m_pGraph->Source()->Results()[0]);
    EXPECT_TRUE(FAILED(m_pGraph->Source()->Results()[1]));
    EXPECT_EQ(1u, m_pGraph->Sink()->SampleCount());
}

} // namespace
