// Format changes while streaming: a source that sends a new in-band type mid-stream (a new frame
// size, a new row order), a sink that accepts or refuses the output type that follows from it, and
// types a sink attaches to the buffers its allocator hands out. Every frame delivered must be what
// the core makes of it at its own size; nothing garbled may reach the sink.
#include <gtest/gtest.h>

#include "conv_graph.h"
#include "core/core.h"

namespace {

using FormatChangeTest = ConvGraphTest;

const LONG kSmallW = 320, kSmallH = 240, kLargeW = 640, kLargeH = 480;

std::vector<uint8_t> Yuy2Frame(LONG width, LONG height, uint32_t seed)
{
    return PatternBytes(size_t(width) * 2 * size_t(height), seed);
}

// What a sink must see for a YUY2 frame in an RGB32 buffer of cbBuffer bytes, bottom-up or not.
std::vector<uint8_t> Rgb32Of(const std::vector<uint8_t>& src, LONG width, LONG height, size_t cbBuffer, bool bBottomUp)
{
    std::vector<uint8_t> out(cbBuffer, CKitAllocator::kGuardValue);
    const int32_t dstStride = int32_t(cbBuffer / size_t(height));
    (bBottomUp ? Yuy2ToRgb32Flip : Yuy2ToRgb32)(src.data(), uint32_t(width), uint32_t(height), int32_t(width * 2),
                                               out.data(), dstStride);
    return out;
}

KitFrame Typed(std::vector<uint8_t> bytes, const CMediaType& mt)
{
    KitFrame frame = FrameOf(std::move(bytes));
    frame.bHasType = true;
    frame.mt = mt;
    return frame;
}

// A YUY2 source of kSmallW x kSmallH with buffers for the large frame, into a bottom-up RGB32 sink
// proposing sinkTypes and accepting only those.
void ConnectSmall(ConvGraph& graph, const std::vector<CMediaType>& sinkTypes, LONG cbGrant = 0)
{
    graph.SetSourceBufferSize(kLargeW * 2 * kLargeH);
    ASSERT_EQ(S_OK, graph.ConnectInput(KitVideoType(MEDIASUBTYPE_YUY2, kSmallW, kSmallH)));
    ASSERT_EQ(S_OK, graph.ConnectOutput(sinkTypes, true, cbGrant));
    ASSERT_EQ(S_OK, graph.Graph().Run());
}

// 320 x 240, then 640 x 480 from the frame that says so, then back: every frame is converted at its
// own size into buffers sized again for it, and the first output sample of each size carries the
// new type. A type that repeats the one in force asks nothing and changes nothing.
TEST_F(FormatChangeTest, FrameSizeChangesReachASinkThatAcceptsThem)
{
    const CMediaType small = KitVideoType(MEDIASUBTYPE_RGB32, kSmallW, kSmallH);
    const CMediaType large = KitVideoType(MEDIASUBTYPE_RGB32, kLargeW, kLargeH);
    ConnectSmall(*m_pGraph, {small, large});
    const CMediaType inSmall = KitVideoType(MEDIASUBTYPE_YUY2, kSmallW, kSmallH);
    const CMediaType inLarge = KitVideoType(MEDIASUBTYPE_YUY2, kLargeW, kLargeH);

    struct Step {
        bool bLarge;
        bool bTyped;     // the input sample carries its type
        bool bOutTyped;  // the output sample must carry the new output type
    } const steps[] = {
        {false, false, false}, {true, true, true}, {true, false, false}, {true, true, false},
        {false, true, true},   {false, false, false},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        const Step& st = steps[i];
        const LONG w = st.bLarge ? kLargeW : kSmallW, h = st.bLarge ? kLargeH : kSmallH;
        const std::vector<uint8_t> src = Yuy2Frame(w, h, uint32_t(i));
        SCOPED_TRACE(::testing::Message() << "frame " << i << ", " << w << "x" << h);
        ASSERT_EQ(S_OK, m_pGraph->PushOne(st.bTyped ? Typed(src, st.bLarge ? inLarge : inSmall) : FrameOf(src)));
        ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(i + 1));
        const KitSampleRecord rec = m_pGraph->Sink()->Samples()[i];
        const size_t cbFrame = size_t(w) * 4 * size_t(h);
        ASSERT_EQ(cbFrame, rec.bytes.size()) << "the buffers were not sized for the frame";
        EXPECT_TRUE(rec.bytes == Rgb32Of(src, w, h, cbFrame, true));
        EXPECT_EQ(st.bOutTyped, rec.bHasType);
        if (st.bOutTyped) {
            EXPECT_TRUE(rec.mt == (st.bLarge ? large : small));
            EXPECT_EQ(cbFrame, rec.mt.GetSampleSize());
        }
    }
    // Asked once per new size; the allocator sized at connection and at each change of size.
    EXPECT_EQ(2, m_pGraph->Sink()->QueryAcceptCount());
    EXPECT_EQ(3, m_pGraph->SinkAllocator()->PropertiesSet());
    const KitGuardReport report = m_pGraph->SinkAllocator()->GuardReport();
    EXPECT_EQ(0, report.cOverruns);
    for (HRESULT hr : m_pGraph->Source()->Results())
        EXPECT_EQ(S_OK, hr);
}

// Downstream that will not take the new size, or whose allocator cannot grow: the frame that
// changes the size fails, the graph hears EC_ERRORABORT, later frames fail until a stop, and no
// frame reaches the sink after the last good one. A stop and a new run start over at the
// connection's size.
TEST_F(FormatChangeTest, RefusedChangeDeliversNothingGarbled)
{
    const CMediaType small = KitVideoType(MEDIASUBTYPE_RGB32, kSmallW, kSmallH);
    const CMediaType inLarge = KitVideoType(MEDIASUBTYPE_YUY2, kLargeW, kLargeH);
    struct {
        const char* name;
        LONG cbGrant;  // the sink allocator's fixed buffer size (0: what is asked)
        int cQueries;  // QueryAccept calls the change makes
    } const cases[] = {
        {"sink refuses the new size", 0, 1},
        {"sink allocator cannot grow", kSmallW * 4 * kSmallH, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_pGraph.reset(new ConvGraph);
        const bool bAccepts = c.cbGrant != 0;
        ConnectSmall(*m_pGraph, bAccepts ? std::vector<CMediaType>{small, KitVideoType(MEDIASUBTYPE_RGB32, kLargeW, kLargeH)}
                                         : std::vector<CMediaType>{small},
                     c.cbGrant);
        const std::vector<uint8_t> srcSmall = Yuy2Frame(kSmallW, kSmallH, 1);
        const std::vector<uint8_t> srcLarge = Yuy2Frame(kLargeW, kLargeH, 2);
        ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(srcSmall)));
        EXPECT_TRUE(FAILED(m_pGraph->PushOne(Typed(srcLarge, inLarge))));
        EXPECT_TRUE(m_pGraph->Graph().WaitForEvent(EC_ERRORABORT, 1000));
        EXPECT_EQ(VFW_E_RUNTIME_ERROR, m_pGraph->PushOne(FrameOf(srcLarge)));
        EXPECT_EQ(c.cQueries, m_pGraph->Sink()->QueryAcceptCount());
        ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(1));
        EXPECT_EQ(1u, m_pGraph->Sink()->SampleCount());
        const KitGuardReport report = m_pGraph->SinkAllocator()->GuardReport();
        EXPECT_EQ(0, report.cOverruns);
        EXPECT_EQ(report.cReturned - 1, report.cUntouched) << "a buffer was written but not delivered";

        ASSERT_EQ(S_OK, m_pGraph->Graph().Stop());
        ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
        ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(srcSmall)));
        ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(2));
        EXPECT_TRUE(m_pGraph->Sink()->Samples()[1].bytes == Rgb32Of(srcSmall, kSmallW, kSmallH, kSmallW * 4 * kSmallH, true));
    }
}

// A new row order on the input alone changes the converter, not the output type: downstream is
// not asked and the frames keep their output rows where they belong.
TEST_F(FormatChangeTest, NewInputRowOrderChangesOnlyTheConverter)
{
    ASSERT_EQ(S_OK, m_pGraph->ConnectInput(KitVideoType(MEDIASUBTYPE_RGB24, 8, 4)));
    ASSERT_EQ(S_OK, m_pGraph->ConnectOutput({KitVideoType(MEDIASUBTYPE_RGB32, 8, 4)}));
    ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
    const std::vector<uint8_t> src = PatternBytes(8 * 3 * 4, 9);
    ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(src)));
    ASSERT_EQ(S_OK, m_pGraph->PushOne(Typed(src, KitVideoType(MEDIASUBTYPE_RGB24, 8, -4))));
    ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(2));
    const std::vector<KitSampleRecord> recs = m_pGraph->Sink()->Samples();
    std::vector<uint8_t> same(8 * 4 * 4), flipped(8 * 4 * 4);
    Rgb24ToRgb32(src.data(), 8, 4, 24, same.data(), 32);
    Rgb24ToRgb32Flip(src.data(), 8, 4, 24, flipped.data(), 32);
    EXPECT_TRUE(recs[0].bytes == same);
    EXPECT_TRUE(recs[1].bytes == flipped);
    EXPECT_FALSE(recs[1].bHasType);
    EXPECT_EQ(0, m_pGraph->Sink()->QueryAcceptCount());
}

// A type the sink's allocator attaches to a buffer: a new row order or layout is honoured for that
// frame and the later ones; one the filter cannot follow fails the frame and nothing is delivered.
TEST_F(FormatChangeTest, TypesDownstreamAttachesToItsBuffers)
{
    const LONG w = 8, h = 4;
    CMediaType noBlock = KitVideoType(MEDIASUBTYPE_RGB32, w, h);
    noBlock.ResetFormatBuffer();
    CMediaType wideStride = KitVideoType(MEDIASUBTYPE_RGB32, 12, h);
    reinterpret_cast<VIDEOINFOHEADER*>(wideStride.pbFormat)->rcTarget = RECT{0, 0, w, h};
    CMediaType tooWide = KitVideoType(MEDIASUBTYPE_RGB32, 16, h);
    reinterpret_cast<VIDEOINFOHEADER*>(tooWide.pbFormat)->rcTarget = RECT{0, 0, w, h};
    struct {
        const char* name;
        CMediaType attached;
        HRESULT hr;
        ConvertFn pfnExpected; // the converter of this and the next frame
    } const cases[] = {
        {"top-down instead of bottom-up", KitVideoType(MEDIASUBTYPE_RGB32, w, -h), S_OK, Yuy2ToRgb32},
        {"RGB24 instead of RGB32", KitVideoType(MEDIASUBTYPE_RGB24, w, h), S_OK, Yuy2ToRgb24Flip},
        {"a wider stride for the same frame", wideStride, S_OK, Yuy2ToRgb32Flip},
        {"no format block", noBlock, VFW_E_TYPE_NOT_ACCEPTED, nullptr},
        {"another frame size", KitVideoType(MEDIASUBTYPE_RGB32, w * 2, h), VFW_E_TYPE_NOT_ACCEPTED, nullptr},
        {"a layout no converter writes", KitVideoType(MEDIASUBTYPE_RGB555, w, h), VFW_E_TYPE_NOT_ACCEPTED, nullptr},
        {"rows the buffer cannot hold", tooWide, VFW_E_BUFFER_OVERFLOW, nullptr},
    };
    const std::vector<uint8_t> src = Yuy2Frame(w, h, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_pGraph.reset(new ConvGraph);
        ASSERT_EQ(S_OK, m_pGraph->ConnectInput(KitVideoType(MEDIASUBTYPE_YUY2, w, h)));
        // Buffers with room for rows of 48 bytes: the stride every frame is written at.
        ASSERT_EQ(S_OK, m_pGraph->ConnectOutput({KitVideoType(MEDIASUBTYPE_RGB32, w, h)}, true, 48 * h, 0,
                                                KitAccept::AnyVideo));
        ASSERT_EQ(S_OK, m_pGraph->Graph().Run());
        m_pGraph->SinkAllocator()->AttachTypeToNextBuffer(c.attached);
        EXPECT_EQ(c.hr, m_pGraph->PushOne(FrameOf(src)));
        if (c.hr != S_OK) {
            EXPECT_TRUE(m_pGraph->Graph().WaitForEvent(EC_ERRORABORT, 1000));
            EXPECT_EQ(VFW_E_RUNTIME_ERROR, m_pGraph->PushOne(FrameOf(src)));
            EXPECT_EQ(0u, m_pGraph->Sink()->SampleCount());
            const KitGuardReport report = m_pGraph->SinkAllocator()->GuardReport();
            EXPECT_EQ(report.cReturned, report.cUntouched);
            continue;
        }
        ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(src)));
        ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(2));
        std::vector<uint8_t> expected(48 * h, CKitAllocator::kGuardValue);
        c.pfnExpected(src.data(), w, h, w * 2, expected.data(), 48);
        const std::vector<KitSampleRecord> recs = m_pGraph->Sink()->Samples();
        EXPECT_TRUE(recs[0].bHasType);
        EXPECT_TRUE(recs[0].mt == c.attached);
        EXPECT_FALSE(recs[1].bHasType);
        for (const KitSampleRecord& rec : recs)
            EXPECT_TRUE(rec.bytes == expected);
        EXPECT_EQ(reinterpret_cast<void*>(c.pfnExpected), reinterpret_cast<void*>(m_pGraph->Filter()->Converter()));
    }
}

} // namespace
