// Samples pushed on the source's own thread while the application thread pauses, runs and stops
// the transform filter: no frame gets through once Stop has returned, Transform only runs between
// StartStreaming and StopStreaming, and everything is released afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "test_graph.h"

using namespace bctest;

namespace {

// Waits by the clock: how long a short sleep really lasts differs between platforms.
bool WaitForMore(CTestSinkPin* pPin, int cAbove)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pPin->ReceivedCount() > cAbove)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return false;
}

TEST(StreamingTest, StateChangesWhileTheSourceThreadPushes)
{
    CoInitialize(nullptr);
    {
        Rig rig;
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        ASSERT_EQ(rig.RunAll(), S_OK);
        rig.pSource->StartThread();

        for (int cycle = 0; cycle < 25; ++cycle) {
            ASSERT_TRUE(WaitForMore(rig.pSink->Pin(), rig.pSink->Pin()->ReceivedCount()))
                << "cycle " << cycle << ", last refusal 0x" << std::hex << rig.pSource->LastFailure();
            if (cycle % 2) {
                ASSERT_EQ(rig.pFilter->Pause(), S_OK);
            }
            ASSERT_EQ(rig.pFilter->Stop(), S_OK);
            const int cAtStop = rig.pSink->Pin()->ReceivedCount();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(rig.pSink->Pin()->ReceivedCount(), cAtStop) << "frame delivered after Stop";

            // Stopping the transform decommitted the source's buffers: restart upstream too.
            rig.pSource->Stop();
            ASSERT_EQ(rig.pFilter->Pause(), S_OK);
            ASSERT_EQ(rig.pSource->Run(0), S_OK);
            ASSERT_EQ(rig.pFilter->Run(0), S_OK);
        }
        rig.pSource->StopThread();
        EXPECT_FALSE(rig.pFilter->m_bTransformWhileStopped);
        EXPECT_GT(rig.pFilter->m_cTransforms, 25);
        // Frames arrive in the order they were pushed.
        const std::vector<ReceivedSample> received = rig.pSink->Pin()->Received();
        for (size_t i = 1; i < received.size(); ++i)
            ASSERT_LT(received[i - 1].tStart, received[i].tStart);
    }
    EXPECT_EQ(CBaseObject::ObjectsActive(), 0);
    CoUninitialize();
}

TEST(StreamingTest, StartAndStopStreamingRunUnderBothLocks)
{
    CoInitialize(nullptr);
    {
        Rig rig;
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        // While the filter is in StartStreaming or StopStreaming, a call needing the filter lock
        // (FindPin) and one needing the receive lock (EndOfStream) from other threads must wait.
        int cChecks = 0;
        std::vector<std::thread> threads;
        std::atomic<int> cDone{0};
        rig.pFilter->m_onStreamingChange = [&] {
            ++cChecks;
            threads.emplace_back([&] {
                IPin* pPin = nullptr;
                if (SUCCEEDED(rig.pFilter->FindPin(L"In", &pPin)))
                    pPin->Release();
                ++cDone;
            });
            threads.emplace_back([&] {
                rig.pFilter->Input()->EndOfStream();
                ++cDone;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(cDone, 0) << "a lock was not held";
        };
        ASSERT_EQ(rig.pFilter->Pause(), S_OK);
        for (std::thread& t : threads)
            t.join();
        threads.clear();
        EXPECT_EQ(cDone, 2);
        cDone = 0;
        ASSERT_EQ(rig.pFilter->Stop(), S_OK);
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(cDone, 2);
        EXPECT_EQ(cChecks, 2);
        rig.pFilter->m_onStreamingChange = nullptr;
    }
    EXPECT_EQ(CBaseObject::ObjectsActive(), 0);
    CoUninitialize();
}

} // namespace
