// The per-sample transform called directly with samples of exact sizes: strides derived from the
// buffers, times and media types passed on, and every buffer too small for the selected converter
// refused before either buffer is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core.h"
#include "fake_sample.h"
#include "probe.h"

namespace {

// A converter that only records how it was called.
struct ConvertCall {
    int count;
    const uint8_t* pSrc;
    uint32_t width, height;
    int32_t srcStride;
    uint8_t* pDst;
    int32_t dstStride;
};
ConvertCall g_Call;

void RecordingConverter(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                        uint8_t* pDst, int32_t dstStride)
{
    g_Call = {g_Call.count + 1, pSrc, width, height, srcStride, pDst, dstStride};
}

const BYTE kGuard = 0xEE;

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        m_pFilter = new CConvProbe(&hr);
        ASSERT_EQ(S_OK, hr);
        m_pFilter->AddRef();
        g_Call = {};
    }
    void TearDown() override
    {
        m_pFilter->Release();
        EXPECT_EQ(0, CBaseObject::ObjectsActive());
    }

    // Gives both pins their types as a connection would, then starts streaming.
    HRESULT Start(const CMediaType& mtIn, const CMediaType& mtOut)
    {
        EXPECT_EQ(S_OK, m_pFilter->InputPin()->SetMediaType(&mtIn));
        EXPECT_EQ(S_OK, m_pFilter->OutputPin()->SetMediaType(&mtOut));
        return m_pFilter->StartStreaming();
    }

    CConvProbe* m_pFilter = nullptr;
};

} // namespace

TEST_F(TransformTest, NullSampleIsRefusedBeforeAnythingHappens)
{
    ASSERT_EQ(S_OK, Start(VideoType(MEDIASUBTYPE_YUY2, 4, 2), VideoType(MEDIASUBTYPE_RGB32, 4, 2)));
    std::vector<BYTE> src = PatternBytes(16, 1), dst(32, kGuard);
    CFakeSample in(src.data(), 16, 16), out(dst.data(), 32, 0);
    in.SetTimeResult(S_OK, 10, 20);
    EXPECT_EQ(E_POINTER, m_pFilter->Transform(nullptr, &out));
    EXPECT_EQ(E_POINTER, m_pFilter->Transform(&in, nullptr));
    EXPECT_EQ(E_POINTER, m_pFilter->Transform(nullptr, nullptr));
    EXPECT_EQ(std::vector<BYTE>(32, kGuard), dst);
    EXPECT_EQ(0, out.m_cSetTime);
}

TEST_F(TransformTest, SampleWithoutBufferIsRefused)
{
    ASSERT_EQ(S_OK, Start(VideoType(MEDIASUBTYPE_YUY2, 4, 2), VideoType(MEDIASUBTYPE_RGB32, 4, 2)));
    m_pFilter->SetConverter(RecordingConverter);
    std::vector<BYTE> src = PatternBytes(16, 1), dst(32, kGuard);
    CFakeSample in(src.data(), 16, 16), out(dst.data(), 32, 0);
    CFakeSample inEmpty(nullptr, 16, 16), outEmpty(nullptr, 32, 0);
    EXPECT_EQ(E_POINTER, m_pFilter->Transform(&inEmpty, &out));
    EXPECT_EQ(E_POINTER, m_pFilter->Transform(&in, &outEmpty));
    EXPECT_EQ(0, g_Call.count);
}

TEST_F(TransformTest, NoConverterOutsideAStreamingRun)
{
    std::vector<BYTE> src = PatternBytes(16, 1), dst(32, kGuard);
    CFakeSample in(src.data(), 16, 16), out(dst.data(), 32, 0);
    EXPECT_EQ(E_UNEXPECTED, m_pFilter->Transform(&in, &out));
    ASSERT_EQ(S_OK, Start(VideoType(MEDIASUBTYPE_YUY2, 4, 2), VideoType(MEDIASUBTYPE_RGB32, 4, 2)));
    ASSERT_EQ(S_OK, m_pFilter->StopStreaming());
    EXPECT_EQ(nullptr, m_pFilter->Converter());
    EXPECT_EQ(E_UNEXPECTED, m_pFilter->Transform(&in, &out));
    EXPECT_EQ(std::vector<BYTE>(32, kGuard), dst);
}

// YUY2 640 x 480 into RGB32 640 x 480: a packed source row is 1,280 bytes, a packed destination
// row 2,560 bytes.
TEST_F(TransformTest, StridesAreBufferSizesOverHeight)
{
    struct {
        LONG srcLength, dstSize;
        HRESULT hr;
        int32_t srcStride, dstStride;
    } const cases[] = {
        {614400, 1228800, S_OK, 1280, 2560},
        {614400, 1290240, S_OK, 1280, 2688},         // padded destination rows are honoured
        {614400, 1228801, S_OK, 1280, 2560},         // a remainder short of a row is dropped
        {614400 + 479, 1228800, S_OK, 1280, 2560},
        {645120, 1228800, S_OK, 1344, 2560},         // padded source rows too
        {614399, 1228800, E_INVALIDARG, 0, 0},       // source one byte short of 480 rows
        {0, 1228800, E_INVALIDARG, 0, 0},
        {-1280, 1228800, E_INVALIDARG, 0, 0},
        {614400, 1228799, VFW_E_BUFFER_OVERFLOW, 0, 0},
        {614400, 0, VFW_E_BUFFER_OVERFLOW, 0, 0},
        {614400, -2560, VFW_E_BUFFER_OVERFLOW, 0, 0},
    };
    ASSERT_EQ(S_OK, Start(VideoType(MEDIASUBTYPE_YUY2, 640, 480), VideoType(MEDIASUBTYPE_RGB32, 640, 480)));
    EXPECT_EQ(Yuy2ToRgb32Flip, m_pFilter->Converter());
    m_pFilter->SetConverter(RecordingConverter);
    BYTE src[1], dst[1]; // never touched: the recording converter reads nothing
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "source " << c.srcLength << ", destination " << c.dstSize);
        g_Call = {};
        CFakeSample in(src, c.srcLength, c.srcLength), out(dst, c.dstSize, 0);
        EXPECT_EQ(c.hr, m_pFilter->Transform(&in, &out));
        if (c.hr != S_OK) {
            EXPECT_EQ(0, g_Call.count);
            continue;
        }
        ASSERT_EQ(1, g_Call.count);
        EXPECT_EQ(src, g_Call.pSrc);
        EXPECT_EQ(dst, g_Call.pDst);
        EXPECT_EQ(640u, g_Call.width);
        EXPECT_EQ(480u, g_Call.height);
        EXPECT_EQ(c.srcStride, g_Call.srcStride);
        EXPECT_EQ(c.dstStride, g_Call.dstStride);
        EXPECT_EQ(0, out.m_cSetActualDataLength);
    }
}

TEST_F(TransformTest, TimesPassOnOnlyWhenFullyKnown)
{
    struct {
        HRESULT hrTime;
        bool bPassed;
    } const cases[] = {
        {S_OK, true},
        {VFW_S_NO_STOP_TIME, false}, // only a start time: the output keeps what the base gave it
        {VFW_E_SAMPLE_TIME_NOT_SET, false},
    };
    ASSERT_EQ(S_OK, Start(VideoType(MEDIASUBTYPE_RGB32, 2, 2), VideoType(MEDIASUBTYPE_RGB32, 2, 2)));
    std::vector<BYTE> src = PatternBytes(16, 2), dst(16, kGuard);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.hrTime);
        CFakeSample in(src.data(), 16, 16), out(dst.data(), 16, 0);
        in.SetTimeResult(c.hrTime, 400000, 733333);
        in.SetMediaTimeResult(c.hrTime == S_OK ? S_OK : VFW_E_MEDIA_TIME_NOT_SET, 12, 13);
        EXPECT_EQ(S_OK, m_pFilter->Transform(&in, &out));
        EXPECT_EQ(c.bPassed ? 1 : 0, out.m_cSetTime);
        EXPECT_EQ(c.bPassed ? 1 : 0, out.m_cSetMediaTime);
        if (c.bPassed) {
            EXPECT_EQ(400000, out.m_tSetStart);
            EXPECT_EQ(733333, out.m_tSetStop);
            EXPECT_EQ(12, out.m_tSetMediaStart);
            EXPECT_EQ(13, out.m_tSetMediaStop);
        }
        EXPECT_EQ(0, out.m_cSetMediaType);
        EXPECT_EQ(src, dst); // same layout, same order: a straight copy
    }
}

TEST_F(TransformTest, SampleMediaTypeTravelsOnButGeometryStays)
{
    ASSERT_EQ(S_OK, Start(VideoType(MEDIASUBTYPE_YUY2, 4, 2), VideoType(MEDIASUBTYPE_RGB32, 4, -2)));
    m_pFilter->SetConverter(RecordingConverter);
    const CMediaType carried = VideoType(MEDIASUBTYPE_YUY2, 2, 1);
    std::vector<BYTE> src = PatternBytes(16, 3), dst(32, kGuard);
    CFakeSample in(src.data(), 16, 16), out(dst.data(), 32, 0);
    in.CarryMediaType(carried);
    EXPECT_EQ(S_OK, m_pFilter->Transform(&in, &out));
    ASSERT_EQ(1, out.m_cSetMediaType);
    EXPECT_TRUE(out.m_mtSet == carried);
    ASSERT_EQ(1, g_Call.count);
    EXPECT_EQ(4u, g_Call.width);
    EXPECT_EQ(2u, g_Call.height);
    EXPECT_EQ(4, m_pFilter->Width());
    EXPECT_EQ(RecordingConverter, m_pFilter->Converter());
    EXPECT_EQ(1, in.m_cRefs);
    EXPECT_EQ(1, out.m_cRefs);
}
