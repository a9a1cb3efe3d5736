// The graph the pipeline and the test kit share, with relay filters of the test's own: every state
// change reaches each filter downstream of the ones that feed it, connections that loop back are
// still ordered and torn down, and the pipeline's graph turns error events into a failed stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "baseclasses/baseclasses.h"
#include "pipeline/com_ptr.h"
#include "pipeline/graph.h"
#include "pipeline/video_type.h"

namespace {

// {9B0E5C2A-61D4-4F0B-8C3E-27A1D95F4B10}
const CLSID kClsidRelay = {0x9B0E5C2A, 0x61D4, 0x4F0B, {0x8C, 0x3E, 0x27, 0xA1, 0xD9, 0x5F, 0x4B, 0x10}};

class CRelay;

class CRelayIn : public CBaseInputPin {
public:
    CRelayIn(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
        : CBaseInputPin(TEXT("relay in"), pFilter, pLock, phr, L"In")
    {
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt->Type() == MEDIATYPE_Video ? S_OK : S_FALSE; }
};

class CRelayOut : public CBaseOutputPin {
public:
    CRelayOut(CBaseFilter* pFilter, CCritSec* pLock, const CMediaType& mt, HRESULT* phr)
        : CBaseOutputPin(TEXT("relay out"), pFilter, pLock, phr, L"Out"), m_mtOut(mt)
    {
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override { return CheckOnlyType(m_mtOut, pmt); }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override { return ProposeOnlyType(m_mtOut, iPosition, pmt); }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override
    {
        return SetFrameBuffers(pAlloc, pProps, LONG(m_mtOut.GetSampleSize()));
    }

private:
    const CMediaType& m_mtOut;
};

// One input, one output; writes its name into the log at every state change it is asked for.
class CRelay : public CBaseFilter {
public:
    CRelay(const char* pName, std::vector<std::string>* pLog, HRESULT* phr)
        : CBaseFilter(TEXT("relay"), nullptr, &m_csFilter, kClsidRelay), m_name(pName), m_pLog(pLog)
    {
        MakePipelineVideoType(MEDIASUBTYPE_RGB32, 2, 2, 0, &m_mt);
        m_pIn = new CRelayIn(this, &m_csFilter, phr);
        m_pOut = new CRelayOut(this, &m_csFilter, m_mt, phr);
    }
    ~CRelay() override
    {
        delete m_pIn;
        delete m_pOut;
    }
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(m_pIn) : n == 1 ? m_pOut : nullptr; }
    STDMETHODIMP Stop() override { return Logged("stop", CBaseFilter::Stop()); }
    STDMETHODIMP Pause() override { return Logged("pause", CBaseFilter::Pause()); }
    STDMETHODIMP Run(REFERENCE_TIME tStart) override { return Logged("run", CBaseFilter::Run(tStart)); }

    IPin* In() { return m_pIn; }
    IPin* Out() { return m_pOut; }
    using CBaseFilter::NotifyEvent;

private:
    HRESULT Logged(const char* pWhat, HRESULT hr)
    {
        m_pLog->push_back(std::string(pWhat) + " " + m_name);
        return hr;
    }

    CCritSec m_csFilter;
    CMediaType m_mt;
    std::string m_name;
    std::vector<std::string>* m_pLog;
    CRelayIn* m_pIn = nullptr;
    CRelayOut* m_pOut = nullptr;
};

ComPtr<CRelay> NewRelay(const char* pName, std::vector<std::string>* pLog)
{
    HRESULT hr = S_OK;
    ComPtr<CRelay> relay(new CRelay(pName, pLog, &hr));
    relay->AddRef();
    EXPECT_EQ(hr, S_OK);
    return relay;
}

// Where "WHAT NAME" stands in the log; the log's length when it is missing.
size_t Position(const std::vector<std::string>& log, const std::string& entry)
{
    return size_t(std::find(log.begin(), log.end(), entry) - log.begin());
}

} // namespace

TEST(BasicGraph, ChangesStateDownstreamFirstAndOrdersLoopsToo)
{
    std::vector<std::string> log;
    CStreamStatus status;
    {
        // a -> b -> c added out of order, d on its own, and e feeding itself: a loop has no
        // downstream end, and must neither stop the others being ordered nor be left out.
        ComPtr<CRelay> a = NewRelay("a", &log), b = NewRelay("b", &log), c = NewRelay("c", &log),
                       d = NewRelay("d", &log), e = NewRelay("e", &log);
        CPipelineGraph graph(&status);
        for (CRelay* p : {b.Get(), a.Get(), e.Get(), d.Get(), c.Get()})
            ASSERT_EQ(graph.AddFilter(p, L"relay"), S_OK);
        ASSERT_EQ(graph.ConnectDirect(a->Out(), b->In(), nullptr), S_OK);
        ASSERT_EQ(graph.ConnectDirect(b->Out(), c->In(), nullptr), S_OK);
        ASSERT_EQ(graph.ConnectDirect(e->Out(), e->In(), nullptr), S_OK);

        static const char* const kSteps[] = {"pause", "run", "stop"};
        for (const char* step : kSteps) {
            SCOPED_TRACE(step);
            log.clear();
            const std::string s = step;
            ASSERT_EQ(s == "pause" ? graph.Pause() : s == "run" ? graph.Run() : graph.Stop(), S_OK);
            ASSERT_EQ(log.size(), 5u);
            for (const char* name : {"a", "b", "c", "d", "e"})
                EXPECT_LT(Position(log, s + " " + name), log.size()) << name;
            EXPECT_LT(Position(log, s + " c"), Position(log, s + " b"));
            EXPECT_LT(Position(log, s + " b"), Position(log, s + " a"));
        }
        log.clear();
    }
    // Leaving the graph stops every filter once more and lets go of all of them.
    EXPECT_EQ(log.size(), 5u);
    EXPECT_EQ(status.Current(), CStreamStatus::State::Running);
}

TEST(BasicGraph, PipelineGraphFailsTheStreamOnErrorEventsOnly)
{
    std::vector<std::string> log;
    CStreamStatus status;
    ComPtr<CRelay> relay = NewRelay("r", &log);
    CPipelineGraph graph(&status);
    ASSERT_EQ(graph.AddFilter(relay.Get(), L"relay"), S_OK);
    relay->NotifyEvent(EC_COMPLETE, S_OK, 0);
    EXPECT_EQ(status.Current(), CStreamStatus::State::Running);
    relay->NotifyEvent(EC_ERRORABORT, VFW_E_BUFFER_OVERFLOW, 0);
    ASSERT_EQ(status.Current(), CStreamStatus::State::Failed);
    try {
        std::rethrow_exception(status.Failure());
    } catch (const PipelineError& e) {
        EXPECT_EQ(e.hr, VFW_E_BUFFER_OVERFLOW);
        EXPECT_STREQ(e.what(), "a filter stopped the stream (0x8004020D)");
    }
}
