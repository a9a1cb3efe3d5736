// CTransformFilter and the pins and filter base under it, driven through a real source → transform →
// sink graph: the order of the calls into the filter, each failure path's result, sample
// properties, forwarding of stream calls, and that every object is gone afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_graph.h"

using namespace bctest;
using Log = std::vector<std::string>;

namespace {

// Every test builds its Rig as a local, so the graph is torn down before TearDown runs and the
// object count has to be back at zero. A reference that a test or the filter forgets shows up here
// as a failure of the test that leaked it.
class TransformTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }
    static void TearDownTestSuite() { CoUninitialize(); }
    void TearDown() override { EXPECT_EQ(CBaseObject::ObjectsActive(), 0) << "objects left alive"; }
};

// Returns 0 for an unconnected pin, so a table row can state "no connection" and "connected with
// this type" in one expected value. That works as long as 0 is not used as the tag of a real type.
BYTE ConnectedTag(CBasePin* pPin)
{
    return pPin->IsConnected() ? TagOf(pPin->CurrentMediaType()) : 0;
}

// Connects the rig's input and, for PINDIR_OUTPUT, its output once the input is connected; *phr
// is the result of the last connection made.
void ConnectUpTo(Rig& rig, PIN_DIRECTION dir, HRESULT* phr)
{
    *phr = rig.ConnectInput();
    // For PINDIR_INPUT nothing more is done, and *phr keeps the result of the input connection,
    // whether it succeeded or not.
    if (dir == PINDIR_OUTPUT) {
        // A fatal assertion returns from this helper but not from the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, otherwise they would go on with a
        // rig whose input never connected.
        ASSERT_EQ(*phr, S_OK) << "the input connects";
        *phr = rig.ConnectOutput();
    }
}

// Keeps the entries that start with the prefix, in their original order. Short prefixes are used
// on purpose: "Check" picks CheckConnect, CheckInputType and CheckTransform together, and "St"
// picks StartStreaming and StopStreaming but not SetMediaType.
Log Only(const Log& log, const std::string& prefix)
{
    Log out;
    for (const std::string& entry : log) {
        // An entry shorter than the prefix is compared as it is and comes out unequal, so no
        // length check is needed first.
        if (entry.compare(0, prefix.size(), prefix) == 0)
            out.push_back(entry);
    }
    return out;
}

// The numbers in the log are format tags: CheckTransform(1,10) pairs the input's type 1 with the
// candidate output type 10. Take empties the log, so each expectation covers just the calls made
// since the previous one.
TEST_F(TransformTest, ConnectionCallsComeInOrder)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    EXPECT_EQ(rig.pFilter->m_log.Take(),
              (Log{"CheckConnect(in)", "CheckInputType(1)", "SetMediaType(in,1)", "CompleteConnect(in)"}));

    // The type is checked and set before CompleteConnect, and the buffer size is decided last, so
    // DecideBufferSize can rely on both connection types being in place.
    ASSERT_EQ(rig.ConnectOutput(), S_OK);
    EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"CheckConnect(out)", "CheckTransform(1,10)", "SetMediaType(out,10)",
                                              "CompleteConnect(out)", "DecideBufferSize"}));

    EXPECT_EQ(rig.pFilter->Output()->Disconnect(), S_OK);
    EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"BreakConnect(out)"}));
    EXPECT_FALSE(rig.pFilter->Output()->IsConnected());
}

// Each row connects the output of a fresh rig and compares the exact sequence of candidates. Tags
// 10 and 11 are the sink's types, 20 and 21 the filter's own, and GetMediaType(n) marks the moment
// the filter's own list is asked for entry n.
TEST_F(TransformTest, OutputCandidatesComeFromDownstreamThenFromTheFilter)
{
    // Only the major type and subtype are set. With no format type the media type counts as
    // partial, so it acts as a pattern that candidates must match instead of being a candidate
    // itself.
    const CMediaType partialRgb24 = [] {
        CMediaType mt(&MEDIATYPE_Video);
        mt.SetSubtype(&MEDIASUBTYPE_RGB24);
        return mt;
    }();
    const CMediaType fullOwnB = MakeType(MEDIASUBTYPE_RGB24, kOwnTagB);
    const CMediaType fullOwnA = MakeType(MEDIASUBTYPE_RGB32, kOwnTagA);

    struct Case {
        const char* name;
        const AM_MEDIA_TYPE* pmt;
        // Output tags that CheckTransform turns down. Refusing more of them pushes the search
        // further: with 10, 11 and 20 refused it passes both sink types and the filter's first
        // type and ends at 21.
        std::vector<BYTE> refused;
        HRESULT hr;
        // The tag both ends must hold afterwards, or 0 when the connection is expected to fail.
        BYTE connectedTag;
        Log checks;  // CheckTransform and GetMediaType calls, in order
    };
    // The partial RGB24 type skips tag 10 without a CheckTransform call, since it does not match
    // the pattern. If 11 is refused too, GetMediaType(0) yields the RGB32 type 20, which is
    // skipped the same way, and GetMediaType(1) yields 21, which is checked and taken. The final
    // row shows that a full type gets no fallback: its refusal ends the search.
    const Case cases[] = {
        {"first downstream type", nullptr, {}, S_OK, kSinkTagA, {"CheckTransform(1,10)"}},
        {"own types after downstream ones", nullptr, {10, 11, 20}, S_OK, kOwnTagB,
         {"CheckTransform(1,10)", "CheckTransform(1,11)", "GetMediaType(0)", "CheckTransform(1,20)",
          "GetMediaType(1)", "CheckTransform(1,21)"}},
        {"nothing acceptable", nullptr, {10, 11, 20, 21}, VFW_E_NO_ACCEPTABLE_TYPES, 0,
         {"CheckTransform(1,10)", "CheckTransform(1,11)", "GetMediaType(0)", "CheckTransform(1,20)",
          "GetMediaType(1)", "CheckTransform(1,21)", "GetMediaType(2)"}},
        {"partial type filters candidates", &partialRgb24, {}, S_OK, kSinkTagB, {"CheckTransform(1,11)"}},
        {"partial type reaches own types", &partialRgb24, {11}, S_OK, kOwnTagB,
         {"CheckTransform(1,11)", "GetMediaType(0)", "GetMediaType(1)", "CheckTransform(1,21)"}},
        {"full type is the only candidate", &fullOwnB, {}, S_OK, kOwnTagB, {"CheckTransform(1,21)"}},
        {"refused full type fails at once", &fullOwnA, {20}, E_INVALIDARG, 0, {"CheckTransform(1,20)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.pFilter->m_refusedOutputTags = c.refused;
        ASSERT_EQ(rig.ConnectInput(), S_OK);
        // Drops the calls of the input connection, so the lists and counts below concern the
        // output alone.
        rig.pFilter->m_log.Take();
        EXPECT_EQ(rig.ConnectOutput(c.pmt), c.hr);
        const Log log = rig.pFilter->m_log.Take();
        Log checks;
        for (const std::string& entry : log) {
            // Both kinds of entry are collected in one pass because their relative order is part
            // of the expectation; two separate calls of Only would lose it. rfind with position 0
            // is a starts-with test.
            if (entry.rfind("CheckTransform", 0) == 0 || entry.rfind("GetMediaType", 0) == 0)
                checks.push_back(entry);
        }
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(ConnectedTag(rig.pFilter->Output()), c.connectedTag);
        // Both ends are compared, since a half-made connection could leave the filter's pin and
        // the sink's pin with different types.
        EXPECT_EQ(ConnectedTag(rig.pSink->Pin()), c.connectedTag);
        // Every refused attempt is undone with BreakConnect before the next one.
        const size_t cAttempts = Only(log, "CheckConnect(out)").size();
        const size_t cBreaks = Only(log, "BreakConnect(out)").size();
        // On success the last attempt stays standing and has no break. In the second row the
        // attempts for 10, 11 and 20 are undone and the one for 21 stays, which makes three breaks
        // for four attempts; when 21 is refused as well, the two counts are equal.
        EXPECT_EQ(cBreaks, c.hr == S_OK ? cAttempts - 1 : cAttempts);
    }
}

TEST_F(TransformTest, InputTypesMeetCheckInputTypeAndCheckTransform)
{
    Rig rig;
    // The source offers two types and the filter refuses the first, so the connection must move on
    // to tag 3 instead of failing.
    rig.pSource->Pin()->m_types = {MakeType(MEDIASUBTYPE_YUY2, 2), MakeType(MEDIASUBTYPE_YUY2, 3)};
    rig.pFilter->m_refusedInputTags = {2};
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    EXPECT_EQ(ConnectedTag(rig.pFilter->Input()), 3);
    // The peer is checked again for the second type, because each type is a complete attempt of
    // its own. The prefix leaves out the SetMediaType and BreakConnect entries.
    EXPECT_EQ(Only(rig.pFilter->m_log.Take(), "Check"),
              (Log{"CheckConnect(in)", "CheckInputType(2)", "CheckConnect(in)", "CheckInputType(3)"}));
    ASSERT_EQ(rig.ConnectOutput(), S_OK);

    // With the output connected a new input type must also pair with the output type.
    rig.pFilter->m_log.Take();
    const CMediaType mt = MakeType(MEDIASUBTYPE_YUY2, 4);
    // QueryAccept asks about a type without adopting it: the log shows the two checks and no
    // SetMediaType. The candidate tag 4 is paired with 10, the type the output is connected with.
    EXPECT_EQ(rig.pFilter->Input()->QueryAccept(&mt), S_OK);
    EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"CheckInputType(4)", "CheckTransform(4,10)"}));
    const CMediaType refused = MakeType(MEDIASUBTYPE_YUY2, 2);
    // Refusal is S_FALSE, which is a success code, so a caller that tests with SUCCEEDED would
    // take it for acceptance. The exact value is compared for that reason.
    EXPECT_EQ(rig.pFilter->Input()->QueryAccept(&refused), S_FALSE);
}

// The output types depend on the input type, so the output has nothing to offer before the input
// is connected. Three routes are tried on one rig: candidates from the sink, a full type from the
// caller, and a sink that lists no type.
TEST_F(TransformTest, OutputIsRefusedWhileInputIsUnconnected)
{
    Rig rig;
    EXPECT_EQ(rig.ConnectOutput(), E_UNEXPECTED);
    const CMediaType full = MakeType(MEDIASUBTYPE_RGB32, kSinkTagA);
    EXPECT_EQ(rig.ConnectOutput(&full), E_UNEXPECTED);
    // A downstream pin that proposes no type (as renderers do) leaves no candidate to refuse.
    rig.pSink->Pin()->m_types.clear();
    EXPECT_EQ(rig.ConnectOutput(), E_UNEXPECTED);
    // The log is taken once, after all three attempts, so the empty lists show that none of them
    // got as far as asking the filter about a peer, a type or a buffer size.
    const Log log = rig.pFilter->m_log.Take();
    EXPECT_TRUE(Only(log, "Check").empty());
    EXPECT_TRUE(Only(log, "DecideBufferSize").empty());
    EXPECT_FALSE(rig.pFilter->Output()->IsConnected());
    EXPECT_FALSE(rig.pSink->Pin()->IsConnected());
}

TEST_F(TransformTest, RefusedPeerFailsTheConnection)
{
    for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
        SCOPED_TRACE(dir == PINDIR_INPUT ? "input" : "output");
        Rig rig;
        // Index 0 of the result array stands for the input pin and 1 for the output pin; the
        // completion results in the next test are indexed the same way.
        rig.pFilter->m_hrCheckConnect[dir == PINDIR_INPUT ? 0 : 1] = E_FAIL;
        HRESULT hr = S_OK;
        ASSERT_NO_FATAL_FAILURE(ConnectUpTo(rig, dir, &hr));
        EXPECT_TRUE(FAILED(hr));
        const Log log = rig.pFilter->m_log.Take();
        // A refused peer must stop the attempt before a type is set. The single entry expected in
        // the output case comes from the input connection that ConnectUpTo made first, as the log
        // was not emptied in between.
        EXPECT_TRUE(Only(log, "SetMediaType").size() == (dir == PINDIR_INPUT ? 0u : 1u));
        EXPECT_FALSE(rig.pFilter->Output()->IsConnected());
        // A refused output must not take the working input down with it. IsConnected is converted
        // to bool so that it can be compared with the result of the == test.
        EXPECT_EQ(bool(rig.pFilter->Input()->IsConnected()), dir == PINDIR_OUTPUT);
    }
}

// A pin that took its peer and type and then fails to complete gives both back, on the receiving
// side (input) as on the connecting side (output): neither end stays connected and the type is gone.
TEST_F(TransformTest, FailedCompletionLeavesBothEndsUnconnected)
{
    for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
        SCOPED_TRACE(dir == PINDIR_INPUT ? "input" : "output");
        Rig rig;
        // A code that differs from the usual connection errors, so the later comparison proves
        // that the result of CompleteConnect reaches the caller unchanged.
        rig.pFilter->m_hrCompleteConnect[dir == PINDIR_INPUT ? 0 : 1] = E_ACCESSDENIED;
        HRESULT hr = S_OK;
        ASSERT_NO_FATAL_FAILURE(ConnectUpTo(rig, dir, &hr));
        EXPECT_EQ(hr, E_ACCESSDENIED);
        // The two pins have different classes, so the conditional needs both converted to the
        // common base. The same holds for the peers below.
        CBasePin* pFailed = dir == PINDIR_INPUT ? static_cast<CBasePin*>(rig.pFilter->Input())
                                                : static_cast<CBasePin*>(rig.pFilter->Output());
        IPin* pPeer = dir == PINDIR_INPUT ? static_cast<IPin*>(rig.pSource->Pin())
                                          : static_cast<IPin*>(rig.pSink->Pin());
        EXPECT_FALSE(pFailed->IsConnected());
        // An IsConnected check alone would miss a stale type. A pin that kept it would still
        // report the type of a connection that never came about.
        EXPECT_EQ(pFailed->CurrentMediaType().majortype, GUID_NULL);
        // The pointer starts as a non-null dummy so that the check for nullptr proves ConnectedTo
        // clears it on failure. It is never dereferenced.
        IPin* pConnected = reinterpret_cast<IPin*>(uintptr_t(1));
        EXPECT_EQ(pPeer->ConnectedTo(&pConnected), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(pConnected, nullptr);
        const Log log = rig.pFilter->m_log.Take();
        EXPECT_FALSE(Only(log, dir == PINDIR_INPUT ? "BreakConnect(in)" : "BreakConnect(out)").empty());
        // The other pin of the filter is as it was.
        EXPECT_EQ(bool(rig.pFilter->Input()->IsConnected()), dir == PINDIR_OUTPUT);
    }
}

// DecideBufferSize is tried first with the sink's allocator and, if that fails, once more with a
// newly made one. The rows script the result of each call and check how many calls there were and
// which allocator each one got.
TEST_F(TransformTest, AllocatorNegotiation)
{
    struct Case {
        const char* name;
        std::vector<HRESULT> results;  // DecideBufferSize, per call
        HRESULT hr;
        size_t cCalls;
    };
    // The second row scripts a failure for the first call alone, so the second call succeeds and
    // the connection stands. When both calls fail, the connection returns the second result,
    // E_OUTOFMEMORY, and not the first.
    const Case cases[] = {
        {"downstream allocator", {S_OK}, S_OK, 1},
        {"retry on a new memory allocator", {E_FAIL}, S_OK, 2},
        {"both fail", {E_FAIL, E_OUTOFMEMORY}, E_OUTOFMEMORY, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.pFilter->m_decideResults = c.results;
        rig.pSink->Pin()->m_bHasRequirements = true;
        // The order is buffer count, buffer size, alignment, prefix: three buffers of 100 bytes,
        // alignment 0 and a prefix of 8. Alignment 0 is the value that needs correcting, as an
        // allocator requires at least 1.
        rig.pSink->Pin()->m_requirements = {3, 100, 0, 8};
        ASSERT_EQ(rig.ConnectInput(), S_OK);
        rig.pFilter->m_log.Take();

        // The sink's allocator is fetched before the output connects, so its address can be
        // compared with what DecideBufferSize is given. The reference is held until the end of the
        // row, which keeps the address from being reused by the second allocator.
        IMemAllocator* pSinkAllocator = nullptr;
        ASSERT_EQ(rig.pSink->Pin()->GetAllocator(&pSinkAllocator), S_OK);

        // One fully specified type, so a failure cannot move on to another candidate type.
        const CMediaType mt = MakeType(MEDIASUBTYPE_RGB32, kSinkTagA);
        EXPECT_EQ(rig.ConnectOutput(&mt), c.hr);
        ASSERT_EQ(rig.pFilter->m_decideAllocators.size(), c.cCalls);
        EXPECT_EQ(rig.pFilter->m_decideAllocators[0], pSinkAllocator);
        if (c.cCalls > 1) {
            EXPECT_NE(rig.pFilter->m_decideAllocators[1], pSinkAllocator);
        }
        // Each attempt sees the downstream request as asked, alignment 0 raised to 1.
        for (const ALLOCATOR_PROPERTIES& props : rig.pFilter->m_decideRequests) {
            EXPECT_EQ(props.cBuffers, 3);
            EXPECT_EQ(props.cbBuffer, 100);
            EXPECT_EQ(props.cbAlign, 1);
            EXPECT_EQ(props.cbPrefix, 8);
        }
        if (SUCCEEDED(c.hr)) {
            // The sink must be told of the allocator that was finally agreed on, which is the one
            // from the last DecideBufferSize call. In the retry row that is the new allocator, not
            // the sink's own.
            EXPECT_EQ(rig.pSink->Pin()->m_pNotified, rig.pFilter->m_decideAllocators.back());
            EXPECT_TRUE(rig.pFilter->Output()->IsConnected());
        } else {
            EXPECT_FALSE(rig.pFilter->Output()->IsConnected());
            EXPECT_FALSE(rig.pSink->Pin()->IsConnected());
            const Log log = rig.pFilter->m_log.Take();
            // The break comes last, so nothing else is asked of the filter once the failed attempt
            // has been undone.
            EXPECT_EQ(log.back(), "BreakConnect(out)");
        }
        pSinkAllocator->Release();
    }
}

TEST_F(TransformTest, PauseStartsAndStopStopsStreaming)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectAll(), S_OK);
    rig.pFilter->m_log.Take();

    // Moving between paused and running keeps the stream going. Of these four transitions just the
    // first leaves the stopped state, so StartStreaming appears once.
    EXPECT_EQ(rig.pFilter->Pause(), S_OK);
    EXPECT_EQ(rig.pFilter->CurrentState(), State_Paused);
    EXPECT_EQ(rig.pFilter->Run(0), S_OK);
    EXPECT_EQ(rig.pFilter->Pause(), S_OK);
    EXPECT_EQ(rig.pFilter->Run(0), S_OK);
    EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"StartStreaming"}));

    EXPECT_EQ(rig.pFilter->Stop(), S_OK);
    EXPECT_EQ(rig.pFilter->CurrentState(), State_Stopped);
    // Stopping a stopped filter succeeds without a second StopStreaming, so a derived class can
    // free its streaming resources there without counting calls.
    EXPECT_EQ(rig.pFilter->Stop(), S_OK);
    EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"StopStreaming"}));

    // A failed StopStreaming leaves the filter where it was.
    rig.pFilter->m_hrStopStreaming = E_FAIL;
    EXPECT_EQ(rig.pFilter->Pause(), S_OK);
    // The error is returned and the state stays paused, so the caller can try again. The next Stop
    // calls StopStreaming a second time, which is why the log below holds it twice after one
    // StartStreaming.
    EXPECT_EQ(rig.pFilter->Stop(), E_FAIL);
    EXPECT_EQ(rig.pFilter->CurrentState(), State_Paused);
    rig.pFilter->m_hrStopStreaming = S_OK;
    EXPECT_EQ(rig.pFilter->Stop(), S_OK);
    EXPECT_EQ(rig.pFilter->CurrentState(), State_Stopped);
    EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"StartStreaming", "StopStreaming", "StopStreaming"}));

    // Run from stopped pauses first.
    EXPECT_EQ(rig.pFilter->Run(0), S_OK);
    EXPECT_EQ(rig.pFilter->CurrentState(), State_Running);
    EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"StartStreaming"}));
}

TEST_F(TransformTest, FailedStartStreamingLeavesTheFilterStopped)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectAll(), S_OK);
    rig.pFilter->m_hrStartStreaming = E_FAIL;
    // The neighbours are paused first, with the sink before the source. That way the source is
    // able to push, and the failure seen below comes from the stopped filter between them.
    ASSERT_EQ(rig.pSink->Pause(), S_OK);
    ASSERT_EQ(rig.pSource->Pause(), S_OK);
    rig.pFilter->m_log.Take();

    EXPECT_EQ(rig.pFilter->Pause(), E_FAIL);
    EXPECT_EQ(rig.pFilter->CurrentState(), State_Stopped);
    // Run on a stopped filter has to go through the start again, so it meets the same error. This
    // is the second StartStreaming in the log checked at the end.
    EXPECT_EQ(rig.pFilter->Run(0), E_FAIL);
    EXPECT_EQ(rig.pFilter->CurrentState(), State_Stopped);
    EXPECT_EQ(rig.pSource->Push(FrameSpec()), VFW_E_WRONG_STATE);
    // The output allocator was never committed.
    IMediaSample* pSample = nullptr;
    // If the buffers had been committed before StartStreaming failed, this call would hand out a
    // sample. A failed start must leave the filter as if it had not been tried.
    EXPECT_TRUE(FAILED(rig.pFilter->Output()->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0)));
    EXPECT_EQ(pSample, nullptr);
    // Stop succeeds and makes no StopStreaming call, because streaming never began: the log holds
    // two starts and no stop.
    EXPECT_EQ(rig.pFilter->Stop(), S_OK);
    EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"StartStreaming", "StartStreaming"}));
    EXPECT_EQ(rig.pSink->Pin()->ReceivedCount(), 0);
}

// A filter in a half-built graph must not block the graph's state changes. Pause, Run and Stop
// succeed with the output unconnected, but the derived class is not told of any stream, and a
// pushed sample is turned away with VFW_E_NOT_CONNECTED.
TEST_F(TransformTest, StreamingIsNotStartedWithAnUnconnectedPin)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    rig.pFilter->m_log.Take();
    ASSERT_EQ(rig.pSource->Pause(), S_OK);
    EXPECT_EQ(rig.pFilter->Pause(), S_OK);
    EXPECT_EQ(rig.pFilter->Run(0), S_OK);
    EXPECT_EQ(rig.pSource->Push(FrameSpec()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(rig.pFilter->Stop(), S_OK);
    // This prefix covers both StartStreaming and StopStreaming, so a stop without a matching start
    // would be caught too.
    EXPECT_TRUE(Only(rig.pFilter->m_log.Take(), "St").empty());
}

TEST_F(TransformTest, SampleResults)
{
    struct Case {
        const char* name;
        // Changes the rig after the whole graph is running, just before one sample is pushed, so
        // each row starts from a stream that works.
        std::function<void(Rig&)> arrange;
        HRESULT hr;
        int cDelivered;
    };
    // The result tells the source whether to go on. A sample refused during a flush gives S_FALSE,
    // while one that Transform drops with S_FALSE gives S_OK, so that a dropped frame does not
    // look like a flush upstream. Neither reaches the sink. Once the flush has ended, samples pass
    // again.
    const Case cases[] = {
        {"running", [](Rig&) {}, S_OK, 1},
        // Stopping the transform decommits the upstream buffers too; the source starts again alone.
        {"filter stopped",
         [](Rig& r) {
             r.pFilter->Stop();
             r.pSource->Stop();
             r.pSource->Run(0);
         },
         VFW_E_WRONG_STATE, 0},
        {"flushing", [](Rig& r) { r.pFilter->Input()->BeginFlush(); }, S_FALSE, 0},
        {"flush over", [](Rig& r) { r.pFilter->Input()->BeginFlush(); r.pFilter->Input()->EndFlush(); }, S_OK, 1},
        {"transform fails", [](Rig& r) { r.pFilter->m_hrTransform = E_FAIL; }, E_FAIL, 0},
        {"transform drops", [](Rig& r) { r.pFilter->m_hrTransform = S_FALSE; }, S_OK, 0},
        {"paused", [](Rig& r) { r.pFilter->Pause(); }, S_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        ASSERT_EQ(rig.RunAll(), S_OK);
        c.arrange(rig);
        EXPECT_EQ(rig.pSource->Push(FrameSpec()), c.hr);
        EXPECT_EQ(rig.pSink->Pin()->ReceivedCount(), c.cDelivered);
    }
}

// Two dropped samples produce one event. The graph would otherwise be flooded with the same notice
// while a slow filter drops frame after frame.
TEST_F(TransformTest, DroppedSampleReportsAQualityChangeOncePerRun)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectAll(), S_OK);
    ASSERT_EQ(rig.RunAll(), S_OK);
    rig.pFilter->m_hrTransform = S_FALSE;
    EXPECT_EQ(rig.pSource->Push(FrameSpec()), S_OK);
    EXPECT_EQ(rig.pSource->Push(FrameSpec()), S_OK);
    const std::vector<Event> events = rig.graph.Events();
    // The size is asserted before the element is read, because indexing an empty vector is
    // undefined.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, EC_QUALITY_CHANGE);
}

// A sample can carry a new media type with it. The loop runs the whole scenario twice, as a flush
// and a stop with restart are two separate ways out of the error state.
TEST_F(TransformTest, RefusedInBandTypeFailsSamplesUntilFlushOrStop)
{
    const CMediaType accepted = MakeType(MEDIASUBTYPE_YUY2, 2);
    const CMediaType refused = MakeType(MEDIASUBTYPE_YUY2, 9);
    for (const char* recovery : {"flush", "stop"}) {
        SCOPED_TRACE(recovery);
        Rig rig;
        rig.pFilter->m_refusedInputTags = {9};
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        ASSERT_EQ(rig.RunAll(), S_OK);
        rig.pFilter->m_log.Take();

        FrameSpec frame;
        frame.pType = &accepted;
        EXPECT_EQ(rig.pSource->Push(frame), S_OK);
        // The new type is paired with the current output type 10, as for QueryAccept: a type that
        // CheckInputType accepts may still be one the filter cannot convert to its present output.
        EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"CheckInputType(2)", "CheckTransform(2,10)"}));

        frame.pType = &refused;
        // The offending sample gets the specific error. The following samples carry no type at all
        // and still fail, with VFW_E_RUNTIME_ERROR, because they would be in the refused format
        // without saying so.
        EXPECT_EQ(rig.pSource->Push(frame), VFW_E_INVALIDMEDIATYPE);
        EXPECT_EQ(rig.pSource->Push(FrameSpec()), VFW_E_RUNTIME_ERROR);
        EXPECT_EQ(rig.pSource->Push(FrameSpec()), VFW_E_RUNTIME_ERROR);
        // The connection type is untouched: no SetMediaType for a type that came with a sample.
        EXPECT_EQ(rig.pFilter->m_log.Take(), (Log{"CheckInputType(9)"}));
        EXPECT_EQ(ConnectedTag(rig.pFilter->Input()), kSourceTag);
        const std::vector<Event> events = rig.graph.Events();
        // Three samples failed but the graph hears of one abort, so the samples that follow the
        // refused one must not report again.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, EC_ERRORABORT);
        EXPECT_TRUE(FAILED(HRESULT(events[0].param1)));

        if (std::string(recovery) == "flush") {
            EXPECT_EQ(rig.pFilter->Input()->BeginFlush(), S_OK);
            EXPECT_EQ(rig.pFilter->Input()->EndFlush(), S_OK);
        } else {
            // Stopping resets the error just as a flush does, and the graph has to be started
            // again before the last push can succeed.
            rig.StopAll();
            ASSERT_EQ(rig.RunAll(), S_OK);
        }
        EXPECT_EQ(rig.pSource->Push(FrameSpec()), S_OK);
        // The two are the frame with the accepted type and the one pushed after recovery. The
        // refused frame and the two after it never reached the sink.
        EXPECT_EQ(rig.pSink->Pin()->ReceivedCount(), 2);
    }
}

TEST_F(TransformTest, OutputSampleCarriesTheInputProperties)
{
    struct Case {
        const char* name;
        FrameSpec frame;
        HRESULT hrTime;
        HRESULT hrMediaTime;
    };
    // Sets all the properties under test to distinctive values, so that a property that is swapped
    // or left out on the way shows up. The two specs that follow take properties away one step at
    // a time.
    FrameSpec full;
    full.tStart = 1000;
    full.tStop = 2000;
    full.bMediaTimes = true;
    full.mStart = 7;
    full.mStop = 8;
    full.bDiscontinuity = true;
    full.bPreroll = true;
    full.fill = 0x11;
    FrameSpec startOnly;
    startOnly.tStart = 5000;
    startOnly.bStartOnly = true;
    startOnly.bSyncPoint = false;
    FrameSpec none;
    none.bTimes = false;
    none.bSyncPoint = false;
    // The time result itself is part of the expectation. VFW_S_NO_STOP_TIME is a success code that
    // means just the start is valid, whereas VFW_E_SAMPLE_TIME_NOT_SET means neither is.
    const Case cases[] = {
        {"everything", full, S_OK, S_OK},
        {"start time only", startOnly, VFW_S_NO_STOP_TIME, VFW_E_MEDIA_TIME_NOT_SET},
        {"no times", none, VFW_E_SAMPLE_TIME_NOT_SET, VFW_E_MEDIA_TIME_NOT_SET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        ASSERT_EQ(rig.RunAll(), S_OK);
        ASSERT_EQ(rig.pSource->Push(c.frame), S_OK);
        const std::vector<ReceivedSample> received = rig.pSink->Pin()->Received();
        ASSERT_EQ(received.size(), 1u);
        const ReceivedSample& s = received[0];
        EXPECT_EQ(s.data, std::vector<BYTE>(kFrameBytes, c.frame.fill));
        EXPECT_EQ(s.hrTime, c.hrTime);
        // With VFW_S_NO_STOP_TIME the start is compared but the stop is not, so the two checks
        // need different conditions: SUCCEEDED for the start and exactly S_OK for the stop.
        if (SUCCEEDED(c.hrTime)) {
            EXPECT_EQ(s.tStart, c.frame.tStart);
        }
        if (c.hrTime == S_OK) {
            EXPECT_EQ(s.tStop, c.frame.tStop);
        }
        EXPECT_EQ(s.hrMediaTime, c.hrMediaTime);
        if (c.hrMediaTime == S_OK) {
            EXPECT_EQ(s.mStart, c.frame.mStart);
            EXPECT_EQ(s.mStop, c.frame.mStop);
        }
        EXPECT_EQ(s.bSyncPoint, c.frame.bSyncPoint);
        EXPECT_EQ(s.bDiscontinuity, c.frame.bDiscontinuity);
        EXPECT_EQ(s.bPreroll, c.frame.bPreroll);
        // The type did not change during the stream, so the output sample must not carry one; a
        // type on a sample tells the receiver to switch format.
        EXPECT_FALSE(s.bHasType);
    }
}

// The same properties as in the previous test, taken from a sample that has no IMediaSample2. The
// filter must then collect them through the separate IMediaSample getters, and the outcome
// downstream has to be the same.
TEST_F(TransformTest, SamplesWithoutExtendedPropertiesAreReadThroughIMediaSample)
{
    const CMediaType accepted = MakeType(MEDIASUBTYPE_YUY2, 2);
    const CMediaType refused = MakeType(MEDIASUBTYPE_YUY2, 9);
    struct Case {
        const char* name;
        HRESULT hrTime;
        bool bMediaTimes;
        const AM_MEDIA_TYPE* pType;
        HRESULT hr;
        HRESULT hrTimeSeen;
    };
    const Case cases[] = {
        {"times and media times", S_OK, true, nullptr, S_OK, S_OK},
        {"start time only", VFW_S_NO_STOP_TIME, false, nullptr, S_OK, VFW_S_NO_STOP_TIME},
        {"no times", VFW_E_SAMPLE_TIME_NOT_SET, false, nullptr, S_OK, VFW_E_SAMPLE_TIME_NOT_SET},
        {"accepted type", S_OK, false, &accepted, S_OK, S_OK},
        {"refused type", S_OK, false, &refused, VFW_E_INVALIDMEDIATYPE, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.pFilter->m_refusedInputTags = {9};
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        ASSERT_EQ(rig.RunAll(), S_OK);
        // The sample is a local with its own reference count, and it goes straight into Receive,
        // bypassing the source and its allocator.
        CPlainSample sample;
        std::memset(sample.m_buffer, 0x3C, sizeof(sample.m_buffer));
        sample.m_hrTime = c.hrTime;
        // The times are filled in for each row, even where the sample reports that they are not
        // set. The filter has to go by the returned code and not by the values.
        sample.m_tStart = 40;
        sample.m_tStop = 80;
        sample.m_bMediaTimes = c.bMediaTimes;
        sample.m_mStart = 3;
        sample.m_mStop = 4;
        sample.m_bSyncPoint = true;
        sample.m_bDiscontinuity = true;
        sample.m_pType = c.pType;
        EXPECT_EQ(rig.pFilter->Input()->Receive(&sample), c.hr);
        // The filter must have given back any reference it took. The sample dies at the end of
        // this pass, so a pointer kept beyond Receive would dangle.
        EXPECT_EQ(sample.m_cRef, 1);
        const std::vector<ReceivedSample> received = rig.pSink->Pin()->Received();
        if (FAILED(c.hr)) {
            EXPECT_TRUE(received.empty());
            // Nothing was delivered, so there is no sample to compare. The expected time result in
            // the refused row is therefore never looked at.
            continue;
        }
        ASSERT_EQ(received.size(), 1u);
        const ReceivedSample& s = received[0];
        EXPECT_EQ(s.data, std::vector<BYTE>(kFrameBytes, 0x3C));
        EXPECT_EQ(s.hrTime, c.hrTimeSeen);
        if (SUCCEEDED(c.hrTimeSeen)) {
            EXPECT_EQ(s.tStart, 40);
        }
        if (c.hrTimeSeen == S_OK) {
            EXPECT_EQ(s.tStop, 80);
        }
        EXPECT_EQ(s.hrMediaTime, c.bMediaTimes ? S_OK : VFW_E_MEDIA_TIME_NOT_SET);
        EXPECT_TRUE(s.bSyncPoint);
        EXPECT_TRUE(s.bDiscontinuity);
        EXPECT_FALSE(s.bPreroll);
    }
}

TEST_F(TransformTest, BadArgumentsGetAFailureCode)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    IBaseFilter* pFilter = rig.pFilter;
    CBasePin* pIn = rig.pFilter->Input();
    CBasePin* pOut = rig.pFilter->Output();
    const CMediaType good = MakeType(MEDIASUBTYPE_RGB32, kSinkTagA);
    // Copying into the plain structure copies the format pointer, not the block behind it. The
    // copy frees nothing when it goes away, so clearing its pointer leaves the good type intact
    // and still the owner of the block.
    AM_MEDIA_TYPE inconsistent = good;
    inconsistent.pbFormat = nullptr;  // claims 4 bytes of format it does not have
    IPin* pPin = nullptr;

    // The calls are stored as lambdas that capture the rig by reference and run one after another
    // on the same rig. A call that had a side effect would thus disturb the rows after it.
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT hr;
    };
    // The same broken type gets three different answers: E_POINTER when the caller passes it to
    // Connect, VFW_E_TYPE_NOT_ACCEPTED when a peer offers it to ReceiveConnection, and S_FALSE
    // from QueryAccept, which merely answers a question.
    const Case cases[] = {
        {"FindPin without id", [&] { return pFilter->FindPin(nullptr, &pPin); }, E_POINTER},
        {"FindPin without out pointer", [&] { return pFilter->FindPin(L"In", nullptr); }, E_POINTER},
        {"EnumPins", [&] { return pFilter->EnumPins(nullptr); }, E_POINTER},
        {"QueryFilterInfo", [&] { return pFilter->QueryFilterInfo(nullptr); }, E_POINTER},
        {"GetClassID", [&] { return pFilter->GetClassID(nullptr); }, E_POINTER},
        {"GetState", [&] { return pFilter->GetState(0, nullptr); }, E_POINTER},
        {"GetSyncSource", [&] { return pFilter->GetSyncSource(nullptr); }, E_POINTER},
        {"Connect without peer", [&] { return pOut->Connect(nullptr, nullptr); }, E_POINTER},
        {"Connect with a broken type", [&] { return pOut->Connect(rig.pSink->Pin(), &inconsistent); }, E_POINTER},
        {"Connect to a pin of the same direction", [&] { return pOut->Connect(rig.pSource->Pin(), &good); },
         VFW_E_INVALID_DIRECTION},
        {"ReceiveConnection without peer", [&] { return pOut->ReceiveConnection(nullptr, &good); }, E_POINTER},
        {"ReceiveConnection without type",
         [&] { return rig.pSink->Pin()->ReceiveConnection(pOut, nullptr); }, E_POINTER},
        {"ReceiveConnection with a broken type",
         [&] { return rig.pSink->Pin()->ReceiveConnection(pOut, &inconsistent); }, VFW_E_TYPE_NOT_ACCEPTED},
        {"QueryAccept without type", [&] { return pIn->QueryAccept(nullptr); }, E_POINTER},
        {"QueryAccept with a broken type", [&] { return pIn->QueryAccept(&inconsistent); }, S_FALSE},
        {"ConnectedTo", [&] { return pIn->ConnectedTo(nullptr); }, E_POINTER},
        {"ConnectionMediaType", [&] { return pIn->ConnectionMediaType(nullptr); }, E_POINTER},
        {"QueryPinInfo", [&] { return pIn->QueryPinInfo(nullptr); }, E_POINTER},
        {"QueryDirection", [&] { return pIn->QueryDirection(nullptr); }, E_POINTER},
        {"QueryId", [&] { return pIn->QueryId(nullptr); }, E_POINTER},
        {"EnumMediaTypes", [&] { return pIn->EnumMediaTypes(nullptr); }, E_POINTER},
        {"GetAllocator", [&] { return rig.pFilter->Input()->GetAllocator(nullptr); }, E_POINTER},
        {"NotifyAllocator", [&] { return rig.pFilter->Input()->NotifyAllocator(nullptr, FALSE); }, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.hr);
    }
    // None of the failed calls may have left a connection half made at either end.
    EXPECT_FALSE(pOut->IsConnected());
    EXPECT_FALSE(rig.pSink->Pin()->IsConnected());
}

TEST_F(TransformTest, StreamCallsAreForwardedDownstream)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectAll(), S_OK);
    // End of stream is a streaming call: refused while stopped and not forwarded.
    EXPECT_EQ(rig.pFilter->Input()->EndOfStream(), VFW_E_WRONG_STATE);
    ASSERT_EQ(rig.RunAll(), S_OK);
    // The sink writes the rate to its log in hundredths, so 1.5 appears as 150 in the expected
    // entry.
    EXPECT_EQ(rig.pFilter->Input()->NewSegment(1, 2, 1.5), S_OK);
    EXPECT_EQ(rig.pFilter->Input()->BeginFlush(), S_OK);
    EXPECT_EQ(rig.pFilter->Input()->EndFlush(), S_OK);
    EXPECT_EQ(rig.pFilter->Input()->EndOfStream(), S_OK);
    // EndOfStream appears once, although it was called twice: the call made while the filter was
    // stopped did not get through. The order also shows that the flush is finished before the end
    // of the stream is announced.
    EXPECT_EQ(rig.pSink->m_log.Take(), (Log{"NewSegment(1,2,150)", "BeginFlush", "EndFlush", "EndOfStream"}));
    // The input pin keeps the segment's start and rate for itself besides passing them on, and the
    // flush in between does not reset them.
    EXPECT_EQ(rig.pFilter->Input()->CurrentStartTime(), 1);
    EXPECT_EQ(rig.pFilter->Input()->CurrentRate(), 1.5);
}

TEST_F(TransformTest, ReceiveMultipleStopsAtTheFirstSampleNotTaken)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectAll(), S_OK);
    ASSERT_EQ(rig.RunAll(), S_OK);
    // The samples come from the allocator of the input connection. It has to be committed, which
    // is why the graph is running first, and it must hold two buffers, as GetBuffer would
    // otherwise wait for the first to come back.
    IMemAllocator* pAllocator = nullptr;
    ASSERT_EQ(rig.pFilter->Input()->GetAllocator(&pAllocator), S_OK);
    IMediaSample* samples[2] = {};
    ASSERT_EQ(pAllocator->GetBuffer(&samples[0], nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(pAllocator->GetBuffer(&samples[1], nullptr, nullptr, 0), S_OK);
    for (IMediaSample* pSample : samples)
        pSample->SetActualDataLength(kFrameBytes);

    IMemInputPin* pInput = rig.pFilter->Input();
    // Starts at a value no call can produce, so a count that is not written stands out.
    LONG cProcessed = -1;
    EXPECT_EQ(pInput->ReceiveMultiple(samples, 2, &cProcessed), S_OK);
    EXPECT_EQ(cProcessed, 2);
    rig.pFilter->m_hrTransform = E_FAIL;
    EXPECT_EQ(pInput->ReceiveMultiple(samples, 2, &cProcessed), E_FAIL);
    // The count covers samples that were taken, not tried: the first one fails, so it is 0 and the
    // second is left alone. That tells the caller where to resume.
    EXPECT_EQ(cProcessed, 0);
    // The missing count is found before any sample is processed. Transform is still set to fail
    // here, so E_FAIL would be the result if a sample had been tried first.
    EXPECT_EQ(pInput->ReceiveMultiple(samples, 2, nullptr), E_POINTER);
    EXPECT_EQ(rig.pSink->Pin()->ReceivedCount(), 2);
    EXPECT_EQ(pInput->Receive(nullptr), E_POINTER);

    // The downstream sink has no output of its own, so it may block.
    EXPECT_EQ(pInput->ReceiveCanBlock(), S_OK);
    for (IMediaSample* pSample : samples)
        pSample->Release();
    pAllocator->Release();
}

TEST_F(TransformTest, QualityMessagesPassUpstreamOnlyWhenTheFilterLetsThem)
{
    // S_FALSE from AlterQuality means the filter leaves the message to the pin upstream, S_OK that
    // it has dealt with it. The sink gets S_OK either way, so just the count at the source tells
    // the cases apart.
    for (HRESULT hrAlter : {S_FALSE, S_OK}) {
        SCOPED_TRACE(hrAlter == S_FALSE ? "passed" : "handled");
        Rig rig;
        ASSERT_EQ(rig.ConnectAll(), S_OK);
        rig.pFilter->m_hrAlterQuality = hrAlter;
        IQualityControl* pQuality = nullptr;
        ASSERT_EQ(rig.pFilter->Output()->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pQuality)),
                  S_OK);
        Quality q = {Flood, 900, 10, 20};
        EXPECT_EQ(pQuality->Notify(rig.pSink, q), S_OK);
        pQuality->Release();
        EXPECT_EQ(Only(rig.pFilter->m_log.Take(), "AlterQuality").size(), 1u);
        EXPECT_EQ(rig.pSource->Pin()->m_cQualityNotifies, hrAlter == S_FALSE ? 1 : 0);
    }
}

TEST_F(TransformTest, PinsConnectAndDisconnectOnlyWhileStopped)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectInput(), S_OK);
    ASSERT_EQ(rig.pSource->Pause(), S_OK);
    ASSERT_EQ(rig.pFilter->Pause(), S_OK);
    EXPECT_EQ(rig.ConnectOutput(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(rig.pFilter->Input()->Disconnect(), VFW_E_NOT_STOPPED);
    // The source is paused as well, yet the answer is about the existing connection: that check
    // comes before the one on the state.
    EXPECT_EQ(rig.ConnectInput(), VFW_E_ALREADY_CONNECTED);
    rig.StopAll();
    EXPECT_EQ(rig.pFilter->Input()->Disconnect(), S_OK);
    // Disconnecting a pin that has no connection is harmless and reported with S_FALSE, so cleanup
    // code need not ask first.
    EXPECT_EQ(rig.pFilter->Input()->Disconnect(), S_FALSE);
}

TEST_F(TransformTest, FilterIdentityAndPins)
{
    Rig rig;
    IBaseFilter* pBase = rig.pFilter;

    struct QiCase {
        const IID* iid;
        HRESULT hr;
    };
    // The pointer serves as the reference for the identity checks in the loop: IMediaFilter and
    // IPersist are bases of IBaseFilter, so asking for them must give the same address.
    void* pFilterIface = nullptr;
    ASSERT_EQ(pBase->QueryInterface(IID_IBaseFilter, &pFilterIface), S_OK);
    // A pin's interfaces must not be reachable from the filter. A failed query also has to set its
    // output to null, which the dummy starting value makes visible.
    for (const QiCase& c : {QiCase{&IID_IMediaFilter, S_OK}, QiCase{&IID_IPersist, S_OK},
                            QiCase{&IID_IPin, E_NOINTERFACE}, QiCase{&IID_IMemInputPin, E_NOINTERFACE}}) {
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(pBase->QueryInterface(*c.iid, &p), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(p, pFilterIface);
            static_cast<IUnknown*>(p)->Release();
        } else {
            EXPECT_EQ(p, nullptr);
        }
    }
    static_cast<IUnknown*>(pFilterIface)->Release();
    EXPECT_EQ(pBase->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);

    struct FindCase {
        const WCHAR* id;
        CBasePin* pin;
    };
    // Pins are found by an exact, case-sensitive match, so "in" fails. "XForm In" is the name the
    // base gives to a pin it creates itself, and this filter supplied its own names.
    for (const FindCase& c : {FindCase{L"In", rig.pFilter->Input()}, FindCase{L"Out", rig.pFilter->Output()},
                              FindCase{L"in", nullptr}, FindCase{L"XForm In", nullptr}, FindCase{L"", nullptr}}) {
        IPin* pPin = reinterpret_cast<IPin*>(1);
        EXPECT_EQ(pBase->FindPin(c.id, &pPin), c.pin ? S_OK : VFW_E_NOT_FOUND);
        EXPECT_EQ(pPin, c.pin ? static_cast<IPin*>(c.pin) : nullptr);
        // A pin that was found comes with a reference for the caller; a failed search leaves null
        // and nothing to release.
        if (pPin)
            pPin->Release();
    }

    IEnumPins* pEnum = nullptr;
    ASSERT_EQ(pBase->EnumPins(&pEnum), S_OK);
    IPin* pins[3] = {};
    ULONG cFetched = 0;
    // Asking for three of two pins is not an error: S_FALSE says that fewer came back, and the
    // count says how many. Each pin returned holds a reference.
    EXPECT_EQ(pEnum->Next(3, pins, &cFetched), S_FALSE);
    ASSERT_EQ(cFetched, 2u);
    EXPECT_EQ(pins[0], static_cast<IPin*>(rig.pFilter->Input()));
    EXPECT_EQ(pins[1], static_cast<IPin*>(rig.pFilter->Output()));
    pins[0]->Release();
    pins[1]->Release();
    // Without a count the caller could not tell how many pins it got, so null is accepted for a
    // request of exactly one and refused for two.
    EXPECT_EQ(pEnum->Next(2, pins, nullptr), E_INVALIDARG);
    EXPECT_EQ(pEnum->Reset(), S_OK);
    EXPECT_EQ(pEnum->Skip(5), S_FALSE);
    // Marks the pin list as changed. The enumerator then refuses to go on, because its position
    // may no longer fit the new list.
    rig.pFilter->IncrementPinVersion();
    EXPECT_EQ(pEnum->Next(1, pins, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    pEnum->Release();

    FILTER_INFO info = {};
    ASSERT_EQ(pBase->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"transform");
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(&rig.graph));
    // QueryFilterInfo hands out a reference to the graph. Releasing it must lower the count by
    // exactly one, which shows that the reference had really been added.
    const LONG cGraphRefs = rig.graph.RefCount();
    info.pGraph->Release();
    EXPECT_EQ(rig.graph.RefCount(), cGraphRefs - 1);

    PIN_INFO pinInfo = {};
    ASSERT_EQ(rig.pFilter->Output()->QueryPinInfo(&pinInfo), S_OK);
    EXPECT_EQ(pinInfo.pFilter, pBase);
    EXPECT_EQ(pinInfo.dir, PINDIR_OUTPUT);
    EXPECT_STREQ(pinInfo.achName, L"Out");
    pinInfo.pFilter->Release();
    LPWSTR pId = nullptr;
    ASSERT_EQ(rig.pFilter->Input()->QueryId(&pId), S_OK);
    EXPECT_STREQ(pId, L"In");
    CoTaskMemFree(pId);

    AM_MEDIA_TYPE mt;
    // Fills the structure with junk first. On failure its format pointer must still be cleared, or
    // a caller that frees the type afterwards would free a random address.
    std::memset(&mt, 0xCD, sizeof(mt));
    EXPECT_EQ(rig.pFilter->Input()->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(mt.pbFormat, nullptr);
    IPin* pPeer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(rig.pFilter->Input()->ConnectedTo(&pPeer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pPeer, nullptr);

    IAMovieSetup* pSetup = nullptr;
    ASSERT_EQ(pBase->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup)), S_OK);
    EXPECT_EQ(pSetup->Register(), S_FALSE);
    EXPECT_EQ(pSetup->Unregister(), S_FALSE);
    pSetup->Release();
}

TEST_F(TransformTest, EventsGoToTheGraphThatTheFilterJoined)
{
    Rig rig;
    // The caller passes 0 as the second parameter, and the filter puts its own IBaseFilter pointer
    // in its place. For EC_ERRORABORT below, the 5 goes through unchanged.
    EXPECT_EQ(rig.pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0), S_OK);
    EXPECT_EQ(rig.pFilter->NotifyEvent(EC_ERRORABORT, E_FAIL, 5), S_OK);
    const std::vector<Event> events = rig.graph.Events();
    ASSERT_EQ(events.size(), 2u);
    // End of stream names the filter that reached it.
    EXPECT_EQ(events[0].code, EC_COMPLETE);
    EXPECT_EQ(events[0].param2, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(rig.pFilter)));
    EXPECT_EQ(events[1].param1, LONG_PTR(E_FAIL));
    EXPECT_EQ(events[1].param2, 5);

    // Neither the graph nor its sink is referenced by the filter.
    const LONG cRefs = rig.graph.RefCount();
    // An equal count before and after shows that leaving the graph released nothing, so the filter
    // held no reference on it. A counted reference would form a cycle, since the graph keeps its
    // filters alive.
    ASSERT_EQ(rig.graph.RemoveFilter(rig.pFilter), S_OK);
    EXPECT_EQ(rig.graph.RefCount(), cRefs);
    EXPECT_EQ(rig.pFilter->GetFilterGraph(), nullptr);
    // Without a graph there is nobody to tell, and the caller learns so from E_NOTIMPL. The event
    // count below stays at two.
    EXPECT_EQ(rig.pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0), E_NOTIMPL);
    EXPECT_EQ(rig.graph.Events().size(), 2u);
    FILTER_INFO info = {};
    ASSERT_EQ(rig.pFilter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_STREQ(info.achName, L"");
    // Leaving is not final: the same filter can join the graph again under another name.
    ASSERT_EQ(rig.graph.AddFilter(rig.pFilter, L"again"), S_OK);
}

TEST_F(TransformTest, ConnectedPinsReportTheirPeerAndType)
{
    Rig rig;
    ASSERT_EQ(rig.ConnectAll(), S_OK);
    IPin* pPeer = nullptr;
    ASSERT_EQ(rig.pFilter->Output()->ConnectedTo(&pPeer), S_OK);
    EXPECT_EQ(pPeer, static_cast<IPin*>(rig.pSink->Pin()));
    pPeer->Release();
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(rig.pFilter->Output()->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(TagOf(mt), kSinkTagA);
    // A deep copy: the caller's block is its own.
    EXPECT_NE(mt.pbFormat, rig.pFilter->Output()->CurrentMediaType().Format());
    // Frees the format block but not the structure, which is a local here. The types from the
    // enumerator below are allocated as a whole and need DeleteMediaType instead.
    FreeMediaType(mt);

    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(rig.pFilter->Output()->EnumMediaTypes(&pEnum), S_OK);
    AM_MEDIA_TYPE* types[3] = {};
    ULONG cFetched = 0;
    // The pin lists the filter's own types, 20 and 21, although it is connected with the sink's
    // type 10. The list says what the pin can propose, not what it uses now.
    EXPECT_EQ(pEnum->Next(3, types, &cFetched), S_FALSE);
    ASSERT_EQ(cFetched, 2u);
    EXPECT_EQ(TagOf(*types[0]), kOwnTagA);
    EXPECT_EQ(TagOf(*types[1]), kOwnTagB);
    DeleteMediaType(types[0]);
    DeleteMediaType(types[1]);

    // A clone continues from the same position; a changed type list needs a Reset.
    EXPECT_EQ(pEnum->Reset(), S_OK);
    // Moves to position 1 of 2. The clone made here starts there and yields the second type, and
    // its next Skip runs past the end with S_FALSE, while the original does not move.
    EXPECT_EQ(pEnum->Skip(1), S_OK);
    IEnumMediaTypes* pClone = nullptr;
    ASSERT_EQ(pEnum->Clone(&pClone), S_OK);
    ASSERT_EQ(pClone->Next(1, types, nullptr), S_OK);
    EXPECT_EQ(TagOf(*types[0]), kOwnTagB);
    DeleteMediaType(types[0]);
    EXPECT_EQ(pClone->Skip(1), S_FALSE);
    pClone->Release();
    rig.pFilter->Output()->IncrementTypeVersion();
    EXPECT_EQ(pEnum->Next(1, types, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    // Reset both rewinds and takes up the new version of the list, so the following Next starts
    // again at the first type.
    EXPECT_EQ(pEnum->Reset(), S_OK);
    ASSERT_EQ(pEnum->Next(1, types, nullptr), S_OK);
    EXPECT_EQ(TagOf(*types[0]), kOwnTagA);
    DeleteMediaType(types[0]);
    pEnum->Release();
}

TEST_F(TransformTest, OnDemandPinsWhenTheDerivedFilterMadeNone)
{
    // A filter that leaves pin creation to the base gets both pins, with the base's names.
    class CBareTransform : public CTransformFilter {
    public:
        // No name, no outer object and no class id: the smallest filter that the base accepts. It
        // overrides the type and buffer methods but creates no pins in its constructor.
        CBareTransform() : CTransformFilter(nullptr, nullptr, GUID_NULL) {}
        HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
        HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
        HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }
        HRESULT GetMediaType(int, CMediaType*) override { return VFW_S_NO_MORE_ITEMS; }
    };
    CBareTransform* pFilter = new CBareTransform();
    // A new object starts with a count of zero, so this takes the first reference, and the Release
    // at the end of the test deletes the filter together with its pins.
    pFilter->AddRef();
    // The pins are created when they are first asked for. Valid indexes are 0 for the input and 1
    // for the output, and 2 yields null.
    EXPECT_EQ(pFilter->GetPinCount(), 2);
    ASSERT_NE(pFilter->GetPin(0), nullptr);
    ASSERT_NE(pFilter->GetPin(1), nullptr);
    EXPECT_EQ(pFilter->GetPin(2), nullptr);
    EXPECT_STREQ(pFilter->GetPin(0)->Name(), L"XForm In");
    EXPECT_STREQ(pFilter->GetPin(1)->Name(), L"XForm Out");
    pFilter->Release();
}

} // namespace

namespace {

// One call through the filter's output pin and what the upstream pin must have seen of it.
struct SeekCall {
    // Serves as the trace name and also as the exact log entry expected from the upstream object,
    // arguments included.
    const char* logged;
    // Receives both interfaces so that one table can hold calls on either; each entry uses the one
    // it needs.
    std::function<HRESULT(IMediaSeeking*, IMediaPosition*)> call;
    std::function<bool()> outOk; // the upstream pin's out values came back
};

} // namespace

TEST_F(TransformTest, SeekingAndPositionPassToTheUpstreamPin)
{
    // Declared before the rig because the source pin keeps a plain pointer to it. Locals are
    // destroyed in reverse order, so the rig is gone before the object it points to.
    CUpstreamSeeking upstream;
    Rig rig;
    rig.pSource->Pin()->m_pSeeking = &upstream;
    IPin* pOut = rig.pFilter->Output();

    IMediaSeeking* pSeeking = nullptr;
    IMediaPosition* pPosition = nullptr;
    // Both interfaces are available before anything is connected, so an application can fetch them
    // early and use them once the graph is built.
    ASSERT_EQ(pOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)), S_OK);
    ASSERT_EQ(pOut->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&pPosition)), S_OK);
    // One object, and its IUnknown is the pin's.
    IPin* pBack = nullptr;
    ASSERT_EQ(pSeeking->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pBack)), S_OK);
    EXPECT_EQ(pBack, pOut);
    pBack->Release();
    IMediaSeeking* pAgain = nullptr;
    ASSERT_EQ(pPosition->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pAgain)), S_OK);
    EXPECT_EQ(pAgain, pSeeking);
    pAgain->Release();

    LONGLONG ll = 0, ll2 = 0;
    DWORD caps = 0;
    double rate = 0;
    REFTIME t = 0;
    // Starts at a value that is neither -1 nor 0, so that both answers of the CanSeek calls below
    // prove that the flag was written.
    LONG flag = 7;
    GUID format = GUID_NULL;
    LONGLONG current = 100, stop = 200;
    // The lambdas share the variables above by reference: a call writes them and its outOk reads
    // them straight afterwards. An outOk is meaningful only directly after its own call, as later
    // entries overwrite the same variables.
    const SeekCall calls[] = {
        {"GetCapabilities", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetCapabilities(&caps); },
         [&] { return caps == 0x37; }},
        {"CheckCapabilities 255", [&](IMediaSeeking* p, IMediaPosition*) { caps = 0xFF; return p->CheckCapabilities(&caps); },
         [&] { return caps == 0x37; }},
        {"IsFormatSupported frame", [&](IMediaSeeking* p, IMediaPosition*) { return p->IsFormatSupported(&TIME_FORMAT_FRAME); },
         [] { return true; }},
        {"QueryPreferredFormat", [&](IMediaSeeking* p, IMediaPosition*) { return p->QueryPreferredFormat(&format); },
         [&] { return format == TIME_FORMAT_MEDIA_TIME; }},
        {"GetTimeFormat", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetTimeFormat(&format); },
         [&] { return format == TIME_FORMAT_FRAME; }},
        {"IsUsingTimeFormat media", [&](IMediaSeeking* p, IMediaPosition*) { return p->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME); },
         [] { return true; }},
        {"SetTimeFormat frame", [&](IMediaSeeking* p, IMediaPosition*) { return p->SetTimeFormat(&TIME_FORMAT_FRAME); },
         [] { return true; }},
        {"GetDuration", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetDuration(&ll); },
         [&] { return ll == 40000000; }},
        {"GetStopPosition", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetStopPosition(&ll); },
         [&] { return ll == 30000000; }},
        {"GetCurrentPosition", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetCurrentPosition(&ll); },
         [&] { return ll == 1234; }},
        {"ConvertTimeFormat media 21 frame",
         [&](IMediaSeeking* p, IMediaPosition*) {
             // The value 21 comes back as 42, so the check tells the converted result apart from a
             // plain copy of the source value.
             return p->ConvertTimeFormat(&ll, &TIME_FORMAT_MEDIA_TIME, 21, &TIME_FORMAT_FRAME);
         },
         [&] { return ll == 42; }},
        {"SetPositions 100 9 200 0",
         [&](IMediaSeeking* p, IMediaPosition*) {
             // The flags are logged as numbers: absolute positioning is 1 and return time is 8,
             // which gives the 9 in the entry. Returning the time overwrites current with 777,
             // while stop has no positioning flag and must stay 200.
             return p->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                    AM_SEEKING_NoPositioning);
         },
         [&] { return current == 777 && stop == 200; }},
        {"GetPositions", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetPositions(&ll, &ll2); },
         [&] { return ll == 11 && ll2 == 22; }},
        {"GetAvailable", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetAvailable(&ll, &ll2); },
         [&] { return ll == 0 && ll2 == 40000000; }},
        {"SetRate 0.5", [&](IMediaSeeking* p, IMediaPosition*) { return p->SetRate(0.5); }, [] { return true; }},
        {"GetRate", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetRate(&rate); }, [&] { return rate == 1.5; }},
        {"GetPreroll", [&](IMediaSeeking* p, IMediaPosition*) { return p->GetPreroll(&ll); }, [&] { return ll == 5; }},
        {"get_Duration", [&](IMediaSeeking*, IMediaPosition* p) { return p->get_Duration(&t); }, [&] { return t == 4.0; }},
        {"put_CurrentPosition 1.25", [&](IMediaSeeking*, IMediaPosition* p) { return p->put_CurrentPosition(1.25); },
         [] { return true; }},
        {"get_CurrentPosition", [&](IMediaSeeking*, IMediaPosition* p) { return p->get_CurrentPosition(&t); },
         [&] { return t == 0.25; }},
        {"get_StopTime", [&](IMediaSeeking*, IMediaPosition* p) { return p->get_StopTime(&t); }, [&] { return t == 3.0; }},
        {"put_StopTime 2", [&](IMediaSeeking*, IMediaPosition* p) { return p->put_StopTime(2.0); }, [] { return true; }},
        {"get_PrerollTime", [&](IMediaSeeking*, IMediaPosition* p) { return p->get_PrerollTime(&t); },
         [&] { return t == 0.5; }},
        {"put_PrerollTime 0.75", [&](IMediaSeeking*, IMediaPosition* p) { return p->put_PrerollTime(0.75); },
         [] { return true; }},
        {"put_Rate 3", [&](IMediaSeeking*, IMediaPosition* p) { return p->put_Rate(3.0); }, [] { return true; }},
        {"get_Rate", [&](IMediaSeeking*, IMediaPosition* p) { return p->get_Rate(&rate); }, [&] { return rate == 2.0; }},
        {"CanSeekForward", [&](IMediaSeeking*, IMediaPosition* p) { return p->CanSeekForward(&flag); },
         [&] { return flag == -1; }},
        {"CanSeekBackward", [&](IMediaSeeking*, IMediaPosition* p) { return p->CanSeekBackward(&flag); },
         [&] { return flag == 0; }},
    };

    // Nothing to ask while the input is unconnected.
    for (const SeekCall& c : calls) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(c.call(pSeeking, pPosition), VFW_E_NOT_CONNECTED);
    }
    // The upstream object is already attached to the source pin, but the filter's input has no
    // peer yet, so none of the calls may have found it.
    EXPECT_TRUE(upstream.m_log.Take().empty());

    ASSERT_EQ(rig.ConnectAll(), S_OK);
    // The upstream pin's result comes back, whatever it is, with its out values.
    for (HRESULT hrUpstream : {S_OK, S_FALSE, E_FAIL}) {
        upstream.m_hr = hrUpstream;
        for (const SeekCall& c : calls) {
            SCOPED_TRACE(::testing::Message() << c.logged << " answering 0x" << std::hex << hrUpstream);
            EXPECT_EQ(c.call(pSeeking, pPosition), hrUpstream);
            // The out values are checked for the failing result too, so the filter has to pass
            // them back without looking at the result first.
            EXPECT_TRUE(c.outOk());
            // One call through the pin must cause exactly one call upstream, with the same
            // arguments.
            EXPECT_EQ(upstream.m_log.Take(), Log{c.logged});
            // SetPositions has replaced current with 777. Both inputs are restored so that the
            // next round sends, and logs, 100 and 200 again.
            current = 100;
            stop = 200;
        }
    }
    // The dispatch part is not passed on.
    UINT cTypeInfo = 5;
    EXPECT_EQ(pPosition->GetTypeInfoCount(&cTypeInfo), E_NOTIMPL);
    // The count starts at 5 so that the zero is seen to be written even though the call reports
    // E_NOTIMPL.
    EXPECT_EQ(cTypeInfo, 0u);
    EXPECT_TRUE(upstream.m_log.Take().empty());

    // An upstream pin without one of the interfaces: E_NOTIMPL for that one only.
    upstream.m_hr = S_OK;
    upstream.m_bSeeking = false;
    EXPECT_EQ(pSeeking->GetDuration(&ll), E_NOTIMPL);
    EXPECT_EQ(pPosition->get_Duration(&t), S_OK);
    upstream.m_bSeeking = true;
    upstream.m_bPosition = false;
    EXPECT_EQ(pPosition->get_Duration(&t), E_NOTIMPL);
    EXPECT_EQ(pSeeking->GetDuration(&ll), S_OK);
    // The filter asks the upstream pin for the interface on each call and gives it back
    // afterwards. A cached reference would also go stale when the input is connected to another
    // pin.
    EXPECT_EQ(upstream.m_cRef, 0) << "a reference on the upstream object was kept";

    pSeeking->Release();
    pPosition->Release();
}

// While the filter is paused or running, a connection offered to either pin is refused before
// the filter hears of it, whichever end starts it.
TEST_F(TransformTest, ConnectionsOfferedWhilePausedOrRunningAreRefused)
{
    for (FILTER_STATE state : {State_Paused, State_Running}) {
        SCOPED_TRACE(state == State_Paused ? "paused" : "running");
        Rig rig;
        // The filter runs with no pin connected, so the state can be reached without a working
        // stream. The paused case goes through running first.
        ASSERT_EQ(rig.pFilter->Run(0), S_OK);
        if (state == State_Paused) {
            ASSERT_EQ(rig.pFilter->Pause(), S_OK);
        }
        ASSERT_EQ(rig.pFilter->CurrentState(), state);
        rig.pFilter->m_log.Take();

        const CMediaType in = MakeType(MEDIASUBTYPE_YUY2, kSourceTag);
        const CMediaType out = MakeType(MEDIASUBTYPE_RGB32, kSinkTagA);
        // The four calls cover both pins and both directions of the request: a connection offered
        // to the input, one started by the source, and two started by the output, with and without
        // a type.
        EXPECT_EQ(rig.pFilter->Input()->ReceiveConnection(rig.pSource->Pin(), &in), VFW_E_NOT_STOPPED);
        // The source itself is stopped, so its own state check passes. The result must come from
        // the filter's input and be handed back unchanged to the side that asked.
        EXPECT_EQ(rig.pSource->Pin()->Connect(rig.pFilter->Input(), &in), VFW_E_NOT_STOPPED);
        EXPECT_EQ(rig.pFilter->Output()->Connect(rig.pSink->Pin(), &out), VFW_E_NOT_STOPPED);
        // With no type given, the search through the candidates must not begin at all; otherwise
        // the result would be about types and not about the state.
        EXPECT_EQ(rig.pFilter->Output()->Connect(rig.pSink->Pin(), nullptr), VFW_E_NOT_STOPPED);
        EXPECT_FALSE(rig.pFilter->Input()->IsConnected());
        EXPECT_FALSE(rig.pFilter->Output()->IsConnected());
        EXPECT_FALSE(rig.pSource->Pin()->IsConnected());
        EXPECT_FALSE(rig.pSink->Pin()->IsConnected());
        EXPECT_TRUE(rig.pFilter->m_log.Take().empty()) << "the filter was asked about a connection";
    }
}
