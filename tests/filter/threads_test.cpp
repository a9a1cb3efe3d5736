// The filter's frame threads: the thread-count interface and its state rules, the workers running
// exactly while the filter streams, and every converter of the table giving the same frame on
// several threads as on one, through Transform and through a graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "conv_graph.h"
#include "core/core.h"
#include "fake_sample.h"
#include "filter/frame_threads.h"
#include "probe_test.h"

namespace {

using ThreadsGraphTest = ConvGraphTest;

// The filter's interface, with a reference the caller releases.
IConvFilterThreads* ThreadsOf(IBaseFilter* pFilter)
{
    IConvFilterThreads* p = nullptr;
    EXPECT_EQ(S_OK, pFilter->QueryInterface(IID_IConvFilterThreads, reinterpret_cast<void**>(&p)));
    return p;
}

// What automatic gives on this machine, the streaming thread included.
uint32_t AutomaticThreads()
{
    return uint32_t(std::min(AvailableProcessors(), CFrameThreads::kAutomaticCap));
}

} // namespace

TEST_F(ThreadsGraphTest, TheInterfaceBelongsToTheFilter)
{
    IConvFilterThreads* pThreads = ThreadsOf(m_pGraph->Filter());
    ASSERT_NE(nullptr, pThreads);
    // Back to the filter's own interfaces through it, and the same object's identity.
    IBaseFilter* pBase = nullptr;
    ASSERT_EQ(S_OK, pThreads->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pBase)));
    EXPECT_EQ(static_cast<IBaseFilter*>(m_pGraph->Filter()), pBase);
    IUnknown *pUnk1 = nullptr, *pUnk2 = nullptr;
    ASSERT_EQ(S_OK, pThreads->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk1)));
    ASSERT_EQ(S_OK, pBase->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk2)));
    EXPECT_EQ(pUnk1, pUnk2);
    pUnk1->Release();
    pUnk2->Release();
    pBase->Release();
    pThreads->Release();
    IUnknown* pNone = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_POINTER, m_pGraph->Filter()->NonDelegatingQueryInterface(IID_IConvFilterThreads, nullptr));
    EXPECT_EQ(E_NOINTERFACE, m_pGraph->Filter()->QueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&pNone)));
    EXPECT_EQ(nullptr, pNone);
}

TEST_F(ThreadsGraphTest, TheCountChangesOnlyWhileStopped)
{
    ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 64, 48),
                                            KitVideoType(MEDIASUBTYPE_RGB32, 64, 48))));
    IConvFilterThreads* pThreads = ThreadsOf(m_pGraph->Filter());
    ASSERT_NE(nullptr, pThreads);
    LONG lThreads = -7;
    ASSERT_EQ(S_OK, pThreads->GetThreadCount(&lThreads));
    EXPECT_EQ(0, lThreads); // automatic until told otherwise
    EXPECT_EQ(E_POINTER, pThreads->GetThreadCount(nullptr));

    // Each call, then the count read back: a refused value leaves the last good one.
    struct {
        LONG lSet;
        HRESULT hr;
        LONG lAfter;
    } const calls[] = {
        {1, S_OK, 1},           {CFrameThreads::kMaxThreads, S_OK, CFrameThreads::kMaxThreads},
        {0, S_OK, 0},           {-1, E_INVALIDARG, 0},
        {CFrameThreads::kMaxThreads + 1, E_INVALIDARG, 0},
        {LONG(0x80000000u), E_INVALIDARG, 0},
        {3, S_OK, 3},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.lSet);
        EXPECT_EQ(c.hr, pThreads->SetThreadCount(c.lSet));
        ASSERT_EQ(S_OK, pThreads->GetThreadCount(&lThreads));
        EXPECT_EQ(c.lAfter, lThreads);
    }

    // Paused or running the count stands, whatever is asked; the reading still works.
    for (const char* state : {"paused", "running"}) {
        SCOPED_TRACE(state);
        ASSERT_EQ(S_OK, std::strcmp(state, "paused") == 0 ? m_pGraph->Graph().Pause() : m_pGraph->Graph().Run());
        for (LONG l : {LONG(0), LONG(1), LONG(3), LONG(-1)})
            EXPECT_EQ(VFW_E_NOT_STOPPED, pThreads->SetThreadCount(l)) << l;
        ASSERT_EQ(S_OK, pThreads->GetThreadCount(&lThreads));
        EXPECT_EQ(3, lThreads);
    }
    ASSERT_EQ(S_OK, m_pGraph->Graph().Stop());
    EXPECT_EQ(S_OK, pThreads->SetThreadCount(2));
    ASSERT_EQ(S_OK, pThreads->GetThreadCount(&lThreads));
    EXPECT_EQ(2, lThreads);
    pThreads->Release();
}

// The workers start with streaming and stop with it, for the count set when streaming started,
// across pause, run and stop in every order; frames pushed meanwhile come out as one thread makes
// them.
TEST_F(ThreadsGraphTest, WorkersRunExactlyWhileStreaming)
{
    const LONG kW = 321, kH = 24;
    ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, kW, kH),
                                            KitVideoType(MEDIASUBTYPE_RGB32, kW, kH))));
    CConvProbe* pFilter = m_pGraph->Filter();
    pFilter->SplitEveryFrame();
    IConvFilterThreads* pThreads = ThreadsOf(pFilter);
    ASSERT_NE(nullptr, pThreads);

    const std::vector<uint8_t> src = PatternBytes(size_t(KitRowBytes(MEDIASUBTYPE_YUY2, kW)) * kH, 5);
    const uint32_t dstStride = KitRowBytes(MEDIASUBTYPE_RGB32, kW);
    std::vector<uint8_t> expected(size_t(dstStride) * kH, CKitAllocator::kGuardValue);
    Yuy2ToRgb32Flip(src.data(), kW, kH, int32_t(KitRowBytes(MEDIASUBTYPE_YUY2, kW)), expected.data(),
                    int32_t(dstStride));

    for (LONG lSetting : {LONG(4), LONG(1), LONG(0), LONG(2)}) {
        SCOPED_TRACE(::testing::Message() << "thread count " << lSetting);
        ASSERT_EQ(S_OK, pThreads->SetThreadCount(lSetting));
        const uint32_t workers = (lSetting ? uint32_t(lSetting) : AutomaticThreads()) - 1;
        struct {
            const char* step;
            bool bStreaming;
        } const steps[] = {
            {"pause", true}, {"run", true}, {"pause", true}, {"stop", false}, {"run", true}, {"stop", false},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.step);
            const HRESULT hr = std::strcmp(s.step, "pause") == 0 ? m_pGraph->Graph().Pause()
                               : std::strcmp(s.step, "run") == 0 ? m_pGraph->Graph().Run()
                                                                  : m_pGraph->Graph().Stop();
            ASSERT_EQ(S_OK, hr);
            EXPECT_EQ(s.bStreaming ? workers : 0u, pFilter->Workers());
            if (!s.bStreaming)
                continue;
            m_pGraph->Sink()->ClearSamples();
            ASSERT_EQ(S_OK, m_pGraph->PushOne(FrameOf(src)));
            ASSERT_TRUE(m_pGraph->Sink()->WaitSamples(1));
            EXPECT_TRUE(m_pGraph->Sink()->Samples()[0].bytes == expected);
        }
    }
    pThreads->Release();
}

// A pause that finds no converter starts no worker.
TEST_F(ThreadsGraphTest, AFailedPauseStartsNoWorkers)
{
    ASSERT_TRUE(SUCCEEDED(m_pGraph->Connect(KitVideoType(MEDIASUBTYPE_YUY2, 640, 480),
                                            KitVideoType(MEDIASUBTYPE_RGB555, 640, 480))));
    IConvFilterThreads* pThreads = ThreadsOf(m_pGraph->Filter());
    ASSERT_NE(nullptr, pThreads);
    ASSERT_EQ(S_OK, pThreads->SetThreadCount(4));
    EXPECT_EQ(E_FAIL, m_pGraph->Graph().Pause());
    EXPECT_EQ(0u, m_pGraph->Filter()->Workers());
    pThreads->Release();
}

namespace {

class ThreadsTransformTest : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        m_pFilter->SplitEveryFrame();
    }

    // Starts streaming as ProbeTest::Start does, with `threads`.
    HRESULT Start(const CMediaType& mtIn, const CMediaType& mtOut, LONG lThreads)
    {
        EXPECT_EQ(S_OK, m_pFilter->SetThreadCount(lThreads));
        return ProbeTest::Start(mtIn, mtOut);
    }
};

} // namespace

// Every row of the table, at odd widths, heights below the thread count and one row, with padded
// rows on both sides: the frame the filter's threads make is byte for byte the one a single call
// makes, padding included.
TEST(FrameThreads, EveryConverterGivesTheOneThreadFrame)
{
    InitColourTables();
    SelectRowCopy();
    struct {
        uint32_t width, height, srcPad, dstPad;
    } const frames[] = {{1, 1, 0, 0}, {3, 2, 4, 8}, {17, 3, 0, 4}, {321, 7, 12, 0}, {64, 16, 0, 0}, {130, 9, 2, 2}};
    size_t cRows = 0;
    const ConversionEntry* pTable = GetConversionTable(&cRows);
    for (LONG lThreads : {LONG(2), LONG(3), LONG(8)}) {
        CFrameThreads threads;
        ASSERT_EQ(S_OK, threads.SetCount(lThreads));
        threads.SetMinBandBytes(1);
        threads.Start();
        ASSERT_EQ(uint32_t(lThreads - 1), threads.Workers());
        for (size_t row = 0; row < cRows; ++row) {
            const ConversionEntry& e = pTable[row];
            const uint32_t bppIn = SubtypeBytesPerPixel(e.subtypeIn), bppOut = SubtypeBytesPerPixel(e.subtypeOut);
            for (const auto& f : frames) {
                SCOPED_TRACE(::testing::Message() << lThreads << " threads, row " << row << " "
                                                  << ConverterName(e.pfnConvert) << " " << f.width << "x" << f.height
                                                  << " +" << f.srcPad << "/" << f.dstPad);
                const int32_t srcStride = int32_t(f.width * bppIn + f.srcPad);
                const int32_t dstStride = int32_t(f.width * bppOut + f.dstPad);
                const std::vector<BYTE> src = PatternBytes(size_t(srcStride) * f.height, uint32_t(row * 7 + f.width));
                std::vector<BYTE> one = PatternBytes(size_t(dstStride) * f.height, 99), many = one;
                e.pfnConvert(src.data(), f.width, f.height, srcStride, one.data(), dstStride);
                threads.Convert(e.pfnConvert, src.data(), f.width, f.height, srcStride, many.data(), dstStride);
                ASSERT_TRUE(one == many);
            }
        }
        threads.Stop();
        EXPECT_EQ(0u, threads.Workers());
    }
}

// Through Transform, with the strides taken from the samples: each layout pair in both row orders
// on three threads, with padded rows and an odd width.
TEST_F(ThreadsTransformTest, TransformSplitsAsOneThreadWould)
{
    const LONG kW = 33, kH = 5;
    const uint32_t kSrcPad = 4, kDstPad = 12;
    size_t cRows = 0;
    const ConversionEntry* pTable = GetConversionTable(&cRows);
    for (size_t row = 0; row < cRows; ++row) {
        const GUID in = GuidOf(pTable[row].subtypeIn), out = GuidOf(pTable[row].subtypeOut);
        const bool bYuy2In = in == MEDIASUBTYPE_YUY2, bYuy2Out = out == MEDIASUBTYPE_YUY2;
        if (bYuy2In && bYuy2Out && !pTable[row].bSameOrientation)
            continue; // YUY2 on both sides always has the same row order
        SCOPED_TRACE(::testing::Message() << "row " << row << " " << ConverterName(pTable[row].pfnConvert));
        // Top-down input unless RGB into YUY2 needs the other order; output to match.
        const bool bInTopDown = bYuy2In || !(bYuy2Out && !pTable[row].bSameOrientation);
        const bool bOutTopDown = pTable[row].bSameOrientation ? bInTopDown : !bInTopDown;
        const size_t cbSrc = (size_t(KitRowBytes(in, kW)) + kSrcPad) * kH;
        const size_t cbDst = (size_t(KitRowBytes(out, kW)) + kDstPad) * kH;
        const std::vector<BYTE> src = PatternBytes(cbSrc, uint32_t(row));
        std::vector<BYTE> one = PatternBytes(cbDst, 98), many = one;
        pTable[row].pfnConvert(src.data(), kW, kH, int32_t(cbSrc / kH), one.data(), int32_t(cbDst / kH));

        ASSERT_EQ(S_OK, Start(KitVideoType(in, kW, bInTopDown ? -kH : kH), KitVideoType(out, kW, bOutTopDown ? -kH : kH), 3));
        ASSERT_EQ(pTable[row].pfnConvert, m_pFilter->Converter());
        CFakeSample inSample(const_cast<BYTE*>(src.data()), LONG(cbSrc), LONG(cbSrc));
        CFakeSample outSample(many.data(), LONG(cbDst), 0);
        ASSERT_EQ(S_OK, m_pFilter->Transform(&inSample, &outSample));
        ASSERT_EQ(S_OK, m_pFilter->StopStreaming());
        ASSERT_TRUE(one == many);
    }
}

// A converter the table does not hold is called once for the whole frame, however many threads.
TEST_F(ThreadsTransformTest, AConverterOutsideTheTableIsNeverSplit)
{
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_RGB32, 64, 32), KitVideoType(MEDIASUBTYPE_RGB32, 64, 32), 4));
    static int s_cCalls;
    static uint32_t s_height;
    s_cCalls = 0;
    m_pFilter->SetConverter([](const uint8_t*, uint32_t, uint32_t height, int32_t, uint8_t*, int32_t) {
        ++s_cCalls;
        s_height = height;
    });
    std::vector<BYTE> src = PatternBytes(64 * 4 * 32, 1), dst(64 * 4 * 32);
    CFakeSample in(src.data(), LONG(src.size()), LONG(src.size())), out(dst.data(), LONG(dst.size()), 0);
    ASSERT_EQ(S_OK, m_pFilter->Transform(&in, &out));
    EXPECT_EQ(1, s_cCalls);
    EXPECT_EQ(32u, s_height);
    ASSERT_EQ(S_OK, m_pFilter->StopStreaming());
}

// A filter released while it still streams (its owner never stopped it) takes its workers with it.
TEST_F(ThreadsTransformTest, ReleasingAStreamingFilterStopsItsWorkers)
{
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_YUY2, 64, 32), KitVideoType(MEDIASUBTYPE_RGB32, 64, 32), 6));
    EXPECT_EQ(5u, m_pFilter->Workers());
    // TearDown releases the last reference; the workers are joined there, leaving no object alive.
}
