// Streaming through the conversion filter inside a kit graph: which converter each pair of
// connections selects, frames delivered with their strides, times and media types, state changes,
// and inputs the filter refuses with the downstream buffer left as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "conv_graph.h"
#include "core/core.h"

namespace {

using StreamingTest = ConvGraphTest;

std::vector<uint8_t> Frame(const GUID& subtype, LONG width, LONG height, uint32_t seed)
{
    const size_t cb = size_t(KitRowBytes(subtype, width)) * size_t(height < 0 ? -height : height);
    return PatternBytes(cb, seed);
}

} // namespace

TEST_F(StreamingTest, OrientationSelectsTheConverter)
{
    struct {
        const GUID* pIn;
        LONG inHeight;
        const GUID* pOut;
        LONG outHeight;
        const char* converter;
    } const cases[] = {
        // YUY2 counts as top-down on both sides, whatever its header says.
        {&MEDIASUBTYPE_YUY2, 480, &MEDIASUBTYPE_YUY2, 480, "CopyFrame"},
        {&MEDIASUBTYPE_YUY2, -480, &MEDIASUBTYPE_YUY2, 480, "CopyFrame"},
        {&MEDIASUBTYPE_YUY2, 480, &MEDIASUBTYPE_YUY2, -480, "CopyFrame"},
        {&MEDIASUBTYPE_YUY2, 480, &MEDIASUBTYPE_RGB32, 480, "Yuy2ToRgb32Flip"},
        {&MEDIASUBTYPE_YUY2, 480, &MEDIASUBTYPE_RGB32, -480, "Yuy2ToRgb32"},
        {&MEDIASUBTYPE_YUY2, -480, &MEDIASUBTYPE_ARGB32, -480, "Yuy2ToRgb32"},
        {&MEDIASUBTYPE_RGB24, 480, &MEDIASUBTYPE_YUY2, 480, "Rgb24ToYuy2Flip"},
        {&MEDIASUBTYPE_RGB24, -480, &MEDIASUBTYPE_YUY2, 480, "Rgb24ToYuy2"},
        {&MEDIASUBTYPE_RGB24, 480, &MEDIASUBTYPE_RGB32, 480, "Rgb24ToRgb32"},
        {&MEDIASUBTYPE_RGB24, 480, &MEDIASUBTYPE_RGB32, -480, "Rgb24ToRgb32Flip"},
        {&MEDIASUBTYPE_RGB24, -480, &MEDIASUBTYPE_RGB32, -480, "Rgb24ToRgb32"},
        {&MEDIASUBTYPE_RGB32, -480, &MEDIASUBTYPE_RGB32, 480, "CopyFrameFlip"},
        // An output height of 0 has no row order: never the same as the input's.
        {&MEDIASUBTYPE_RGB32, 480, &MEDIASUBTYPE_RGB32, 0, "CopyFrameFlip"},
        {&MEDIASUBTYPE_RGB32, -480, &MEDIASUBTYPE_RGB32, 0, "CopyFrameFlip"},
        {&MEDIASUBTYPE_YUY2, 480, &MEDIASUBTYPE_RGB24, 0, "Yuy2ToRgb24Flip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << KitSubtypeName(*c.pIn) << " " << c.inHeight << " to "
                                          << KitSubtypeName(*c.pOut) << " " << c.outHeight);
        m_pGraph.reset(new ConvGraph);
        ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(*c.pIn, 640, c.inHeight),
                                                KitVideoType(*c.pOut, 640, c.outHeight))));
        ASSERT_EQ(S_OK, m_pGraph->Graph().Pause());
        ASSERT_NE(nullptr, m_pGraph->Filter()->Converter());
        EXPECT_STREQ(c.converter, ConverterName(m_pGraph->Filter()->Converter()));
        EXPECT_EQ(640, m_pGraph->Filter()->Width());
        EXPECT_EQ(480, m_pGraph->Filter()->AbsHeight());
        EXPECT_EQ(S_OK, m_pGraph->Graph().Stop());
        EXPECT_EQ(nullptr, m_pGraph->Filter()->Converter());
    }
}

// RGB555 is not an output layout: the connection completes, the pause does not.
TEST_F(StreamingTest, PairWithoutConverterFailsThePause)
{
    ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 640, 480),
                                            KitVideoType(MEDIASUBTYPE_RGB555, 640, 480))));
    EXPECT_EQ(E_FAIL, m_pGraph->Filter()->Pause());
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, m_pGraph->Filter()->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    EXPECT_EQ(nullptr, m_pGraph->Filter()->Converter());
    EXPECT_EQ(E_FAIL, m_pGraph->Filter()->Run(0));
    EXPECT_EQ(S_OK, m_pGraph->Filter()->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    EXPECT_EQ(2, m_pGraph->Filter()->m_cStartStreaming);
}

TEST_F(StreamingTest, StateChangesStartStreamingOnlyFromStopped)
{
    ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 64, 48),
                                            KitVideoType(MEDIASUBTYPE_RGB32, 64, 48))));
    CConvProbe* pFilter = m_pGraph->Filter();
    struct {
        const char* step;
        int cStart, cStop;
    } const steps[] = {
        {"pause", 1, 0}, {"run", 1, 0}, {"pause", 1, 0}, {"run", 1, 0}, {"stop", 1, 1}, {"run", 2, 1}, {"stop", 2, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        HRESULT hr = std::strcmp(s.step, "pause") == 0 ? m_pGraph->Graph().Pause()
                     : std::strcmp(s.step, "run") == 0 ? m_pGraph->Graph().Run()
                                                        : m_pGraph->Graph().Stop();
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(s.cStart, pFilter->m_cStartStreaming);
        EXPECT_EQ(s.cStop, pFilter->m_cStopStreaming);
        EXPECT_EQ(std::strcmp(s.step, "stop") != 0, pFilter->Converter() != nullptr);
    }
}

// YUY2 640x480 into top-down RGB32 with buffers whose rows are padded to 2,688 bytes (and one
// whose size leaves a remainder short of a row): each row lands at the buffer's pitch, the padding
// keeps what the buffer held.
TEST_F(StreamingTest, PaddedDestinationRowsAreHonoured)
{
    struct {
        LONG cbBuffer;
        int32_t dstStride;
    } const cases[] = {
        {1290240, 2688},
        {1228801, 2560},
    };
    const std::vector<uint8_t> src = Frame(MEDIASUBTYPE_YUY2, 640, 480, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cbBuffer);
        m_pGraph.reset(new ConvGraph);
        ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(KitVideoType(MEDIASUBTYPE_YUY2, 640, 480))));
        ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectOutput({KitVideoType(MEDIASUBTYPE_RGB32, 640, -480)}, true, c.cbBuffer)));
        ASSERT_EQ(S_OK, m_pGraph->Graph().Pause());
        ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(src)));
        ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(1));
        const KitSampleRecord rec = m_pGraph->Sink()->Samples()[0];
        ASSERT_EQ(size_t(c.cbBuffer), rec.bytes.size());

        std::vector<uint8_t> expected(size_t(c.cbBuffer), CKitAllocator::kGuardValue);
        Yuy2ToRgb32(src.data(), 640, 480, 1280, expected.data(), c.dstStride);
        EXPECT_TRUE(expected == rec.bytes);
        if (c.dstStride > 2560) {
            EXPECT_EQ(CKitAllocator::kGuardValue, rec.bytes[2560]); // first padding byte of row 0
        }
        EXPECT_EQ(0, m_pGraph->SinkAllocator()->GuardReport().cOverruns);
    }
}

// Times and media times pass on when the input sample has both ends; a start time alone is left to
// what the base put on the output sample. A media type on the input sample that repeats the one in
// force changes nothing: downstream is not asked and the output sample carries no type.
TEST_F(StreamingTest, TimesMediaTimesAndSampleTypes)
{
    const CMediaType mtIn = KitVideoType(MEDIASUBTYPE_YUY2, 64, 4);
    ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(mtIn)));
    ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectOutput({KitVideoType(MEDIASUBTYPE_RGB24, 64, 4)}, true, 0, 0,
                                                  KitAccept::AnyVideo)));
    ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
    const std::vector<uint8_t> src = Frame(MEDIASUBTYPE_YUY2, 64, 4, 3);
    std::vector<uint8_t> converted(size_t(KitRowBytes(MEDIASUBTYPE_RGB24, 64)) * 4, CKitAllocator::kGuardValue);
    Yuy2ToRgb24Flip(src.data(), 64, 4, 128, converted.data(), 192);

    KitFrame both = FrameOf(src);
    both.tStart = 400000;
    both.tStop = 733333;
    both.bMediaTime = true;
    both.tMediaStart = 12;
    both.tMediaStop = 13;
    KitFrame startOnly = FrameOf(src);
    startOnly.time = KitTime::StartOnly;
    startOnly.tStart = 800000;
    KitFrame typed = FrameOf(src);
    typed.bHasType = true;
    typed.mt = mtIn;

    ASSERT_EQ(S_OK, m_pGraph->PushOne(both));
    ASSERT_EQ(S_OK, m_pGraph->PushOne(startOnly));
    ASSERT_EQ(S_OK, m_pGraph->PushOne(typed));
    ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(3));
    const std::vector<KitSampleRecord> recs = m_pGraph->Sink()->Samples();

    EXPECT_EQ(S_OK, recs[0].hrTime);
    EXPECT_EQ(400000, recs[0].tStart);
    EXPECT_EQ(733333, recs[0].tStop);
    EXPECT_EQ(S_OK, recs[0].hrMediaTime);
    EXPECT_EQ(12, recs[0].tMediaStart);
    EXPECT_EQ(13, recs[0].tMediaStop);
    EXPECT_FALSE(recs[0].bHasType);

    EXPECT_NE(S_OK, recs[1].hrTime); // no stop time was made up for it
    if (recs[1].hrTime == VFW_S_NO_STOP_TIME) {
        EXPECT_EQ(800000, recs[1].tStart);
    }
    EXPECT_NE(S_OK, recs[1].hrMediaTime);

    EXPECT_FALSE(recs[2].bHasType);
    EXPECT_EQ(0, m_pGraph->Sink()->QueryAcceptCount());
    for (const KitSampleRecord& rec : recs)
        EXPECT_TRUE(rec.bytes == converted);
    EXPECT_EQ(reinterpret_cast<void*>(Yuy2ToRgb24Flip), reinterpret_cast<void*>(m_pGraph->Filter()->Converter()));
}

// Many frames on the source's thread, then the end of the stream reaches the graph as EC_COMPLETE.
TEST_F(StreamingTest, StreamToTheEnd)
{
    ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_RGB32, 32, 16),
                                            KitVideoType(MEDIASUBTYPE_YUY2, 32, 16))));
    ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
    const int kFrames = 50;
    for (int i = 0; i < kFrames; ++i) {
        KitFrame frame = FrameOf(Frame(MEDIASUBTYPE_RGB32, 32, 16, uint32_t(i)));
        frame.tStart = i * 333333;
        frame.tStop = (i + 1) * 333333;
        m_pGraph->Source()->Queue(frame);
    }
    m_pGraph->Source()->QueueEndOfStream();
    ASSERT_TRUE(m_pGraph->Graph().WaitForEvent(EC_COMPLETE));
    ASSERT_EQ(size_t(kFrames), m_pGraph->Sink()->SampleCount());
    const std::vector<KitSampleRecord> recs = m_pGraph->Sink()->Samples();
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> src = Frame(MEDIASUBTYPE_RGB32, 32, 16, uint32_t(i));
        std::vector<uint8_t> expected(32 * 2 * 16, CKitAllocator::kGuardValue);
        Rgb32ToYuy2Flip(src.data(), 32, 16, 128, expected.data(), 64);
        EXPECT_TRUE(expected == recs[size_t(i)].bytes) << i;
        EXPECT_EQ(i * 333333, recs[size_t(i)].tStart);
    }
    for (HRESULT hr : m_pGraph->Source()->Results())
        EXPECT_EQ(S_OK, hr);
}

// Samples too small for what the converter reads or writes are refused with the downstream buffer
// untouched; samples that just fit go through. Odd widths with YUY2 on either side touch whole
// pixel pairs only.
TEST_F(StreamingTest, SamplesTooSmallForTheFrameAreRefused)
{
    struct {
        const char* name;
        const GUID* pIn;
        const GUID* pOut;
        LONG width, height;
        size_t cbSource;  // actual data length of the input sample
        LONG cbOutSample; // size of the output buffers (0: as asked)
        HRESULT hr;
    } const cases[] = {
        {"YUY2 to RGB32 whole", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 640, 480, 614400, 0, S_OK},
        {"YUY2 source one byte short", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 640, 480, 614399, 0, E_INVALIDARG},
        {"RGB32 buffer one byte short", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 640, 480, 614400, 1228799,
         VFW_E_BUFFER_OVERFLOW},
        {"empty source", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 640, 480, 0, 0, E_INVALIDARG},
        {"odd YUY2 source, pairs only", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 321, 4, 4 * 640, 0, S_OK},
        {"odd YUY2 source short", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 321, 4, 4 * 640 - 1, 0, E_INVALIDARG},
        {"odd RGB32 buffer, pairs only", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 321, 4, 4 * 644, 4 * 1280, S_OK},
        {"odd RGB32 buffer short", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32, 321, 4, 4 * 644, 4 * 1280 - 1,
         VFW_E_BUFFER_OVERFLOW},
        {"odd RGB24 buffer, pairs only", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24, 321, 4, 4 * 644, 4 * 960, S_OK},
        {"odd RGB24 buffer short", &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB24, 321, 4, 4 * 644, 4 * 960 - 1,
         VFW_E_BUFFER_OVERFLOW},
        {"odd RGB24 source, pairs only", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2, 321, 4, 4 * 960, 0, S_OK},
        {"odd RGB24 source short", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2, 321, 4, 4 * 960 - 1, 0, E_INVALIDARG},
        {"odd YUY2 buffer short", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2, 321, 4, 4 * 964, 4 * 640 - 1,
         VFW_E_BUFFER_OVERFLOW},
        {"repack reads every pixel", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, 321, 4, 4 * 963, 0, S_OK},
        {"repack source short", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, 321, 4, 4 * 963 - 1, 0, E_INVALIDARG},
        {"repack buffer short", &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, 321, 4, 4 * 964, 4 * 1284 - 1,
         VFW_E_BUFFER_OVERFLOW},
        {"RGB555 pairs", &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_YUY2, 3, 2, 2 * 4, 0, S_OK},
        {"RGB555 short", &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_YUY2, 3, 2, 2 * 4 - 1, 0, E_INVALIDARG},
        {"copy short", &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB32, 5, 3, 59, 0, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_pGraph.reset(new ConvGraph);
        m_pGraph->SetSourceBufferSize(LONG(c.cbSource) + 1);
        ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(KitVideoType(*c.pIn, c.width, c.height))));
        ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectOutput({KitVideoType(*c.pOut, c.width, c.height)}, true, 0,
                                                      c.cbOutSample)));
        ASSERT_EQ(S_OK, m_pGraph->Graph().Pause());
        EXPECT_EQ(c.hr, m_pGraph->PushOne(FrameOf(PatternBytes(c.cbSource, 5))));
        const KitGuardReport report = m_pGraph->SinkAllocator()->GuardReport();
        EXPECT_EQ(0, report.cOverruns);
        if (c.hr == S_OK) {
            EXPECT_TRUE(m_pGraph->Sink()->WaitSamples(1));
            continue;
        }
        EXPECT_EQ(0u, m_pGraph->Sink()->SampleCount());
        EXPECT_EQ(1, report.cReturned);
        EXPECT_EQ(1, report.cUntouched);
    }
}

// The filter asks for buffers aligned to one byte, so the converters it calls must not assume more
// of the downstream buffer (aligned vector stores to a destination 16 bytes past a 64-byte boundary
// would fault).
TEST_F(StreamingTest, DestinationAlignmentIsNotAssumed)
{
    const std::vector<uint8_t> src = Frame(MEDIASUBTYPE_YUY2, 640, 480, 11);
    std::vector<uint8_t> expected(1228800, CKitAllocator::kGuardValue);
    Yuy2ToRgb32(src.data(), 640, 480, 1280, expected.data(), 2560);
    for (size_t offset : {16, 8, 1}) {
        SCOPED_TRACE(offset);
        m_pGraph.reset(new ConvGraph);
        m_pGraph->SetSinkMisalign(offset);
        ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 640, 480),
                                                KitVideoType(MEDIASUBTYPE_RGB32, 640, -480))));
        ASSERT_EQ(S_OK, m_pGraph->Graph().Pause());
        ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(src)));
        ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(1));
        EXPECT_TRUE(expected == m_pGraph->Sink()->Samples()[0].bytes);
    }
}

// A sample carrying a type the input refuses converts nothing: the graph hears EC_ERRORABORT, later
// samples fail until the graph stops, and the downstream buffers stay as they were.
TEST_F(StreamingTest, RefusedSampleTypeStopsTheStream)
{
    CMediaType noBlock;
    noBlock.SetType(&MEDIATYPE_Video);
    noBlock.SetSubtype(&MEDIASUBTYPE_YUY2);
    noBlock.SetFormatType(&FORMAT_VideoInfo);
    CMediaType videoInfo2 = KitVideoType(MEDIASUBTYPE_YUY2, 64, 4);
    videoInfo2.SetFormatType(&FORMAT_VideoInfo2);
    struct {
        const char* name;
        CMediaType mt;
    } const cases[] = {
        {"RGB565", KitVideoType(MEDIASUBTYPE_RGB565, 64, 4)},
        {"width 0", KitVideoType(MEDIASUBTYPE_YUY2, 0, 4)},
        {"height 0", KitVideoType(MEDIASUBTYPE_YUY2, 64, 0)},
        {"no format block", noBlock},
        {"VideoInfo2", videoInfo2},
    };
    const std::vector<uint8_t> src = Frame(MEDIASUBTYPE_YUY2, 64, 4, 21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_pGraph.reset(new ConvGraph);
        ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 64, 4),
                                                KitVideoType(MEDIASUBTYPE_RGB32, 64, -4))));
        ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
        KitFrame typed = FrameOf(src);
        typed.bHasType = true;
        typed.mt = c.mt;
        EXPECT_TRUE(FAILED(m_pGraph->PushOne(typed)));
        EXPECT_TRUE(m_pGraph->Graph().WaitForEvent(EC_ERRORABORT, 1000));
        EXPECT_EQ(VFW_E_RUNTIME_ERROR, m_pGraph->PushOne(FrameOf(src)));
        EXPECT_EQ(0u, m_pGraph->Sink()->SampleCount());
        const KitGuardReport report = m_pGraph->SinkAllocator()->GuardReport();
        EXPECT_EQ(report.cReturned, report.cUntouched);
        EXPECT_EQ(0, report.cOverruns);

        // Stopping clears the error; the next run converts again.
        ASSERT_EQ(S_OK, m_pGraph->Graph().Stop());
        ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
        EXPECT_EQ(S_OK, m_pGraph->PushOne(FrameOf(src)));
        EXPECT_TRUE(m_pGraph->Sink()->WaitSamples(1));
    }
}

// The application thread stops and restarts the graph while the source's thread delivers. A frame
// either converts or is refused for the state the filter is in; none reaches the converter while
// no converter is selected, and nothing arrives once Stop has returned.
TEST_F(StreamingTest, StateChangesWhileFramesFlow)
{
    ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_RGB24, 32, 8),
                                            KitVideoType(MEDIASUBTYPE_YUY2, 32, 8))));
    const std::vector<uint8_t> src = Frame(MEDIASUBTYPE_RGB24, 32, 8, 4);
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(S_OK, cycle % 2 ? m_pGraph->Graph().Run() : m_pGraph->Graph().Pause());
        for (int i = 0; i < 10; ++i)
            m_pGraph->Source()->Queue(FrameOf(src));
        if (cycle % 3 == 0)
            m_pGraph->Source()->WaitDelivered(size_t(cycle) * 10 + 5, 1000);
        ASSERT_EQ(S_OK, m_pGraph->Graph().Stop());
        const size_t cAfterStop = m_pGraph->Sink()->SampleCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(cAfterStop, m_pGraph->Sink()->SampleCount());
    }
    for (HRESULT hr : m_pGraph->Source()->Results())
        EXPECT_TRUE(hr == S_OK || hr == VFW_E_WRONG_STATE || hr == VFW_E_NOT_COMMITTED) << std::hex << hr;
    EXPECT_GT(m_pGraph->Sink()->SampleCount(), 0u);
    std::vector<uint8_t> expected(32 * 2 * 8, CKitAllocator::kGuardValue);
    Rgb24ToYuy2Flip(src.data(), 32, 8, 96, expected.data(), 64);
    for (const KitSampleRecord& rec : m_pGraph->Sink()->Samples())
        EXPECT_TRUE(rec.bytes == expected);
}

namespace {

// Whether an allocator hands out buffers: GetBuffer without waiting fails only when decommitted.
bool Committed(IMemAllocator* pAllocator)
{
    IMediaSample* pSample = nullptr;
    const HRESULT hr = pAllocator->GetBuffer(&pSample, nullptr, nullptr, AM_GBF_NOWAIT);
    if (pSample)
        pSample->Release();
    return hr != VFW_E_NOT_COMMITTED;
}

} // namespace

// The output pin cannot commit its allocator: the pause fails, the filter stays stopped, the input
// pin that was already activated is deactivated again (the upstream allocator it was given is
// decommitted) and every StartStreaming is matched by a StopStreaming.
TEST_F(StreamingTest, FailedPauseUndoesWhatItStarted)
{
    ASSERT_EQ(S_OK, m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 8, 2), KitVideoType(MEDIASUBTYPE_RGB32, 8, 2)));
    CKitSource* pSource = m_pGraph->Source();
    ASSERT_EQ(S_OK, pSource->Pause());
    IMemAllocator* pUpstream = static_cast<CBaseOutputPin*>(pSource->GetPin(0))->Allocator();
    ASSERT_TRUE(pUpstream && Committed(pUpstream));

    m_pGraph->SinkAllocator()->SetCommitResult(E_OUTOFMEMORY);
    CConvProbe* pFilter = m_pGraph->Filter();
    EXPECT_EQ(E_OUTOFMEMORY, pFilter->Pause());
    EXPECT_EQ(E_OUTOFMEMORY, pFilter->Run(0));
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, pFilter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    EXPECT_FALSE(Committed(pUpstream)) << "the input pin was left active";
    EXPECT_EQ(2, pFilter->m_cStartStreaming);
    EXPECT_EQ(2, pFilter->m_cStopStreaming);
    EXPECT_EQ(nullptr, pFilter->Converter());

    // Once the allocator commits again, so does the pause.
    m_pGraph->SinkAllocator()->SetCommitResult(S_OK);
    ASSERT_EQ(S_OK, pSource->Stop());
    ASSERT_EQ(S_OK, m_pGraph->Graph().Pause());
    EXPECT_EQ(3, pFilter->m_cStartStreaming);
    EXPECT_EQ(S_OK, m_pGraph->PushOne(FrameOf(Frame(MEDIASUBTYPE_YUY2, 8, 2, 1))));
}

// An output buffer is asked for as a sync point exactly when the input sample is one.
TEST_F(StreamingTest, OutputBufferIsNotASyncPointUnlessTheInputIs)
{
    ASSERT_EQ(S_OK, m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 8, 2), KitVideoType(MEDIASUBTYPE_RGB32, 8, 2)));
    ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
    for (bool bSyncPoint : {true, false, true}) {
        KitFrame frame = FrameOf(Frame(MEDIASUBTYPE_YUY2, 8, 2, 2));
        frame.bSyncPoint = bSyncPoint;
        ASSERT_EQ(S_OK, m_pGraph->PushOne(frame));
    }
    const std::vector<DWORD> flags = m_pGraph->SinkAllocator()->BufferFlags();
    ASSERT_EQ(3u, flags.size());
    EXPECT_EQ(0u, flags[0] & AM_GBF_NOTASYNCPOINT);
    EXPECT_EQ(DWORD(AM_GBF_NOTASYNCPOINT), flags[1] & AM_GBF_NOTASYNCPOINT);
    EXPECT_EQ(0u, flags[2] & AM_GBF_NOTASYNCPOINT);
    const std::vector<KitSampleRecord> recs = m_pGraph->Sink()->Samples();
    EXPECT_FALSE(recs[1].bSyncPoint);
    EXPECT_TRUE(recs[2].bSyncPoint);
}

// A seek reaches the filter as a flush and a new segment from upstream: both pass downstream, and
// the frames after them convert exactly as the ones before.
TEST_F(StreamingTest, FramesAfterAFlushConvertAsAnyOther)
{
    ASSERT_EQ(S_OK, m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 16, 4), KitVideoType(MEDIASUBTYPE_RGB24, 16, 4)));
    ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
    const std::vector<uint8_t> before = Frame(MEDIASUBTYPE_YUY2, 16, 4, 1), after = Frame(MEDIASUBTYPE_YUY2, 16, 4, 2);
    ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(before)));
    ASSERT_EQ(S_OK, m_pGraph->FilterIn()->BeginFlush());
    EXPECT_EQ(S_FALSE, m_pGraph->PushOne(FrameOf(before))) << "a frame during the flush is taken";
    ASSERT_EQ(S_OK, m_pGraph->FilterIn()->EndFlush());
    ASSERT_EQ(S_OK, m_pGraph->FilterIn()->NewSegment(20000000, 40000000, 1.0));
    EXPECT_EQ(20000000, m_pGraph->Sink()->GetPin(0)->CurrentStartTime()) << "the new segment stopped at the filter";
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(after)));
    ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(3));
    const std::vector<KitSampleRecord> recs = m_pGraph->Sink()->Samples();
    ASSERT_EQ(3u, recs.size());
    std::vector<uint8_t> want(16 * 3 * 4);
    Yuy2ToRgb24Flip(before.data(), 16, 4, 32, want.data(), 48);
    EXPECT_TRUE(recs[0].bytes == want);
    Yuy2ToRgb24Flip(after.data(), 16, 4, 32, want.data(), 48);
    EXPECT_TRUE(recs[1].bytes == want);
    EXPECT_TRUE(recs[2].bytes == want);
}
