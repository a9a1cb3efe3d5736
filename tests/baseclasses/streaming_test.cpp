// Samples pushed on the source's own thread while the application thread pauses, runs and stops
// the transform filter: no frame gets through once Stop has returned, Transform only runs between
// StartStreaming and StopStreaming, and everything is released afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "test_graph.h"

using namespace bctest;

namespace {

std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& entry)
{
    std::vector<std::string> out;
    for (const std::string& e : log)
        if (e == entry)
            out.push_back(e);
    return out;
}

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

// A one-shot signal between two threads, waited for with a generous bound.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bOpen = true;
        }
        m_cv.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};

// A sample whose in-band type is refused while a Stop waits for the streaming thread: the refusal
// sets the run-time error after the stop's first deactivation, and the stop must still leave it clear
// so the next run takes samples again.
TEST(StreamingTest, StopLeavesNoRunTimeErrorFromARefusalDuringTheStop)
{
    CoInitialize(nullptr);
    {
        Rig rig;
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        ASSERT_EQ(rig.RunAll(), S_OK);
        const BYTE kRefusedTag = 99;
        rig.pFilter->m_refusedInputTags = {kRefusedTag};
        Gate inCheck, releaseCheck, inactive;
        rig.pFilter->m_onCheckInputType = [&](BYTE tag) {
            if (tag != kRefusedTag)
                return;
            inCheck.Open();
            releaseCheck.Wait();
        };
        rig.pFilter->Input()->m_onInactive = [&] { inactive.Open(); };

        const CMediaType refused = MakeType(MEDIASUBTYPE_YUY2, kRefusedTag);
        auto pushed = std::async(std::launch::async, [&] {
            FrameSpec frame;
            frame.pType = &refused;
            return rig.pSource->Push(frame);
        });
        ASSERT_TRUE(inCheck.Wait()) << "the typed sample never reached CheckInputType";
        auto stopped = std::async(std::launch::async, [&] { return rig.pFilter->Stop(); });
        // The stop has deactivated the input and now waits for the sample to leave Receive.
        const bool bInactive = inactive.Wait();
        releaseCheck.Open();
        EXPECT_TRUE(bInactive);
        EXPECT_EQ(pushed.get(), VFW_E_INVALIDMEDIATYPE);
        EXPECT_EQ(stopped.get(), S_OK);
        rig.pFilter->m_onCheckInputType = nullptr;
        rig.pFilter->Input()->m_onInactive = nullptr;

        // The source's buffers went with the stop: start it again with the filter.
        rig.StopAll();
        ASSERT_EQ(rig.RunAll(), S_OK);
        EXPECT_EQ(rig.pSource->Push(FrameSpec()), S_OK) << "the next run still fails its samples";
        EXPECT_EQ(rig.pSink->Pin()->ReceivedCount(), 1);
    }
    EXPECT_EQ(CBaseObject::ObjectsActive(), 0);
    CoUninitialize();
}

// A renderer asks upstream for the stop position when the stream ends, on the streaming thread,
// while the application may be stopping the graph: the filter's Stop then holds the filter lock and
// waits for that thread, so the seeking call must not need the filter lock.
TEST(StreamingTest, SeekingFromTheStreamingThreadDuringAStop)
{
    CoInitialize(nullptr);
    {
        CUpstreamSeeking upstream;
        Rig rig;
        rig.pSource->Pin()->m_pSeeking = &upstream;
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        ASSERT_EQ(rig.RunAll(), S_OK);
        IMediaSeeking* pSeeking = nullptr;
        ASSERT_EQ(rig.pFilter->Output()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)), S_OK);

        Gate stopping;
        LONGLONG llStop = 0;
        HRESULT hrSeek = E_FAIL;
        rig.pSink->Pin()->m_onEndOfStream = [&] {
            ASSERT_TRUE(stopping.Wait());
            hrSeek = pSeeking->GetStopPosition(&llStop);
        };
        rig.pFilter->Input()->m_onInactive = [&] { stopping.Open(); };
        auto ended = std::async(std::launch::async, [&] { return rig.pFilter->Input()->EndOfStream(); });
        // Wait until the streaming thread is inside the filter's EndOfStream, holding its receive lock.
        while (Only(rig.pSink->m_log.Snapshot(), "EndOfStream").empty())
            std::this_thread::yield();
        auto stopped = std::async(std::launch::async, [&] { return rig.pFilter->Stop(); });
        if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Both threads wait for each other for good: nothing can end this program but exiting.
            std::fprintf(stderr, "deadlock: the seeking call waited for the Stop that waited for it\n");
            std::_Exit(1);
        }
        EXPECT_EQ(ended.get(), S_OK);
        EXPECT_EQ(stopped.get(), S_OK);
        EXPECT_EQ(hrSeek, S_OK);
        EXPECT_EQ(llStop, 30000000);
        rig.pSink->Pin()->m_onEndOfStream = nullptr;
        rig.pFilter->Input()->m_onInactive = nullptr;
        pSeeking->Release();
    }
    EXPECT_EQ(CBaseObject::ObjectsActive(), 0);
    CoUninitialize();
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
