// Every row of the conversion table driven through source -> filter -> sink: the frame the sink
// receives is byte for byte what the row's converter makes of the frame when called directly.
#include <gtest/gtest.h>

#include <memory>

#include "conv_graph.h"
#include "core/core.h"

namespace {

bool IsYuy2(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_YUY2;
}

// Input and output heights whose row orders give the wanted same-orientation flag. A YUY2 frame
// counts as top-down whatever its sign; an RGB frame is bottom-up with a positive height.
bool HeightsFor(const GUID& in, const GUID& out, bool bSame, LONG absHeight, LONG* pInHeight, LONG* pOutHeight)
{
    const bool bInTopDown = IsYuy2(in) || !(IsYuy2(out) && !bSame);
    *pInHeight = IsYuy2(in) ? absHeight : (bInTopDown ? -absHeight : absHeight);
    if (IsYuy2(out)) {
        *pOutHeight = absHeight;
        return bInTopDown == bSame;
    }
    const bool bOutTopDown = bSame ? bInTopDown : !bInTopDown;
    *pOutHeight = bOutTopDown ? -absHeight : absHeight;
    return true;
}

} // namespace

TEST(ParityTest, EveryTableRowThroughTheGraph)
{
    struct Size {
        LONG width, height;
    } const sizes[] = {{2, 1}, {321, 7}, {64, 48}, {7, 3}};
    size_t cRows = 0;
    const ConversionEntry* pTable = GetConversionTable(&cRows);
    ASSERT_EQ(50u, cRows);
    for (size_t row = 0; row < cRows; ++row) {
        const ConversionEntry& e = pTable[row];
        const GUID in = GuidOf(e.subtypeIn), out = GuidOf(e.subtypeOut);
        for (const Size& size : sizes) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " " << KitSubtypeName(in) << " to "
                                              << KitSubtypeName(out) << (e.bSameOrientation ? " same" : " flipped")
                                              << " " << size.width << "x" << size.height);
            LONG inHeight = 0, outHeight = 0;
            if (!HeightsFor(in, out, e.bSameOrientation, size.height, &inHeight, &outHeight)) {
                // YUY2 on both sides is always the same row order; that row cannot be chosen.
                ASSERT_TRUE(IsYuy2(in) && IsYuy2(out) && !e.bSameOrientation);
                continue;
            }
            {
                std::unique_ptr<ConvGraph> pGraph(new ConvGraph);
                ASSERT_TRUE(SUCCEEDED(pGraph->Connect(KitVideoType(in, size.width, inHeight),
                                                      KitVideoType(out, size.width, outHeight))));
                ASSERT_EQ(S_OK, pGraph->Graph().Pause());
                ASSERT_EQ(e.pfnConvert, pGraph->Filter()->Converter());

                const uint32_t srcStride = KitRowBytes(in, size.width);
                const std::vector<uint8_t> src = PatternBytes(size_t(srcStride) * size_t(size.height), uint32_t(row));
                ASSERT_EQ(S_OK, pGraph->PushOne(FrameOf(src)));
                ASSERT_TRUE(pGraph->Sink()->WaitSamples(1));
                const KitSampleRecord rec = pGraph->Sink()->Samples()[0];

                const int32_t dstStride = int32_t(rec.bytes.size() / size_t(size.height));
                ASSERT_EQ(int32_t(KitRowBytes(out, size.width)), dstStride);
                std::vector<uint8_t> expected(rec.bytes.size(), CKitAllocator::kGuardValue);
                e.pfnConvert(src.data(), uint32_t(size.width), uint32_t(size.height), int32_t(srcStride),
                             expected.data(), dstStride);
                EXPECT_TRUE(expected == rec.bytes);
                EXPECT_EQ(0, pGraph->SinkAllocator()->GuardReport().cOverruns);
            }
            EXPECT_EQ(0, CBaseObject::ObjectsActive());
        }
    }
}
