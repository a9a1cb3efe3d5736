// The per-sample transform called directly with samples of exact sizes: strides derived from the
// buffers, times and media types passed on, and every buffer too small for the selected converter
// refused before either buffer is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core.h"
#include "fake_sample.h"
#include "probe_test.h"
#include "testkit/kit_types.h"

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

class TransformTest : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        g_Call = {};
    }
};

} // namespace

TEST_F(TransformTest, NullSampleIsRefusedBeforeAnythingHappens)
{
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_YUY2, 4, 2), KitVideoType(MEDIASUBTYPE_RGB32, 4, 2)));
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
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_YUY2, 4, 2), KitVideoType(MEDIASUBTYPE_RGB32, 4, 2)));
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
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_YUY2, 4, 2), KitVideoType(MEDIASUBTYPE_RGB32, 4, 2)));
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
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_YUY2, 640, 480), KitVideoType(MEDIASUBTYPE_RGB32, 640, 480)));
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
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_RGB32, 2, 2), KitVideoType(MEDIASUBTYPE_RGB32, 2, 2)));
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

// A type on the input sample describes the input: it never reaches the output sample, and Transform
// itself converts with the format in force (format changes are taken before Transform is called).
TEST_F(TransformTest, InputSampleTypeStaysOffTheOutputSample)
{
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_YUY2, 4, 2), KitVideoType(MEDIASUBTYPE_RGB32, 4, -2)));
    m_pFilter->SetConverter(RecordingConverter);
    const CMediaType carried = KitVideoType(MEDIASUBTYPE_YUY2, 2, 1);
    std::vector<BYTE> src = PatternBytes(16, 3), dst(32, kGuard);
    CFakeSample in(src.data(), 16, 16), out(dst.data(), 32, 0);
    in.CarryMediaType(carried);
    EXPECT_EQ(S_OK, m_pFilter->Transform(&in, &out));
    EXPECT_EQ(0, out.m_cSetMediaType);
    ASSERT_EQ(1, g_Call.count);
    EXPECT_EQ(4u, g_Call.width);
    EXPECT_EQ(2u, g_Call.height);
    EXPECT_EQ(4, m_pFilter->Width());
    EXPECT_EQ(RecordingConverter, m_pFilter->Converter());
    EXPECT_EQ(1, in.m_cRefs);
    EXPECT_EQ(1, out.m_cRefs);
}

namespace {

// Bytes of each row the converter for a pair of layouts reads (in) and writes (out): whole pixel
// pairs when YUY2 is on either side, every pixel otherwise.
void TouchedRowBytes(const GUID& in, const GUID& out, uint32_t width, uint32_t* pIn, uint32_t* pOut)
{
    const uint32_t pixels = (in == MEDIASUBTYPE_YUY2 || out == MEDIASUBTYPE_YUY2) ? width / 2 * 2 : width;
    *pIn = pixels * (KitBitCount(in) / 8);
    *pOut = pixels * (KitBitCount(out) / 8);
}

} // namespace

// Every converter of the table, on buffers that end exactly where the sample says they end (so a
// sanitizer sees any access past them), at and just below the smallest sizes it may be given.
TEST_F(TransformTest, EveryConverterStaysInsideExactBuffers)
{
    size_t cRows = 0;
    const ConversionEntry* pTable = GetConversionTable(&cRows);
    const uint32_t widths[] = {1, 2, 3, 5, 8, 17, 33};
    const uint32_t heights[] = {1, 3};
    for (size_t row = 0; row < cRows; ++row) {
        const GUID in = GuidOf(pTable[row].subtypeIn), out = GuidOf(pTable[row].subtypeOut);
        const bool bYuy2In = in == MEDIASUBTYPE_YUY2, bYuy2Out = out == MEDIASUBTYPE_YUY2;
        if (bYuy2In && bYuy2Out && !pTable[row].bSameOrientation)
            continue; // YUY2 on both sides always has the same row order
        for (uint32_t width : widths) {
            for (uint32_t height : heights) {
                SCOPED_TRACE(::testing::Message() << "row " << row << " " << width << "x" << height);
                // Top-down input unless RGB into YUY2 needs the other order; output to match.
                const bool bInTopDown = bYuy2In || !(bYuy2Out && !pTable[row].bSameOrientation);
                const bool bOutTopDown = pTable[row].bSameOrientation ? bInTopDown : !bInTopDown;
                const LONG hIn = bInTopDown ? -LONG(height) : LONG(height);
                const LONG hOut = bOutTopDown ? -LONG(height) : LONG(height);
                ASSERT_EQ(S_OK, Start(KitVideoType(in, LONG(width), hIn), KitVideoType(out, LONG(width), hOut)));
                ASSERT_EQ(pTable[row].pfnConvert, m_pFilter->Converter());

                uint32_t cbIn = 0, cbOut = 0;
                TouchedRowBytes(in, out, width, &cbIn, &cbOut);
                struct {
                    uint32_t srcLength, dstSize;
                    HRESULT hr;
                } const sizes[] = {
                    {cbIn * height, cbOut * height, S_OK},
                    {cbIn * height + height - 1, cbOut * height + height - 1, S_OK},
                    {cbIn * height - 1, cbOut * height, E_INVALIDARG},
                    {cbIn * height, cbOut * height - 1, VFW_E_BUFFER_OVERFLOW},
                };
                for (const auto& s : sizes) {
                    if ((cbIn == 0 && s.hr == E_INVALIDARG) || (cbOut == 0 && s.hr == VFW_E_BUFFER_OVERFLOW))
                        continue; // nothing is touched, so nothing can be too small
                    SCOPED_TRACE(::testing::Message() << "source " << s.srcLength << ", destination " << s.dstSize);
                    std::vector<BYTE> src = PatternBytes(s.srcLength ? s.srcLength : 1, uint32_t(row));
                    std::vector<BYTE> dst(s.dstSize ? s.dstSize : 1, kGuard);
                    CFakeSample inSample(src.data(), LONG(s.srcLength), LONG(s.srcLength));
                    CFakeSample outSample(dst.data(), LONG(s.dstSize), 0);
                    EXPECT_EQ(s.hr, m_pFilter->Transform(&inSample, &outSample));
                    if (s.hr != S_OK) {
                        EXPECT_EQ(std::vector<BYTE>(dst.size(), kGuard), dst);
                    }
                }
                ASSERT_EQ(S_OK, m_pFilter->StopStreaming());
            }
        }
    }
}

// A sample that claims more data than its buffer holds is read only up to its size: the source
// stride comes from the size, and the converter stays inside a buffer that ends exactly there.
TEST_F(TransformTest, ActualLengthBeyondTheSizeIsReadOnlyUpToTheSize)
{
    const LONG w = 16, h = 4, cbSrc = w * 2 * h;
    ASSERT_EQ(S_OK, Start(KitVideoType(MEDIASUBTYPE_YUY2, w, h), KitVideoType(MEDIASUBTYPE_RGB32, w, -h)));
    ASSERT_EQ(Yuy2ToRgb32, m_pFilter->Converter());
    std::vector<BYTE> src = PatternBytes(size_t(cbSrc), 8);
    std::vector<BYTE> dst(size_t(w) * 4 * h, kGuard), want(dst.size());
    Yuy2ToRgb32(src.data(), w, h, w * 2, want.data(), w * 4);
    for (LONG lLength : {cbSrc + 1, cbSrc + w * 2 * h, LONG(0x7FFFFFFF)}) {
        SCOPED_TRACE(lLength);
        CFakeSample in(src.data(), cbSrc, lLength), out(dst.data(), LONG(dst.size()), 0);
        EXPECT_EQ(S_OK, m_pFilter->Transform(&in, &out));
        EXPECT_EQ(want, dst);
    }
    m_pFilter->SetConverter(RecordingConverter);
    CFakeSample in(src.data(), cbSrc, cbSrc * 3), out(dst.data(), LONG(dst.size()), 0);
    EXPECT_EQ(S_OK, m_pFilter->Transform(&in, &out));
    EXPECT_EQ(w * 2, g_Call.srcStride);
}
