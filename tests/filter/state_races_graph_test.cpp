// State changes racing the other threads of a graph: a type enumeration against a disconnection of
// the input.
#include <thread>

#include "conv_graph.h"

namespace {

using StateRaceTest = ConvGraphTest;

// The output pin's types are made from the input connection's format block; an enumerator used on
// another thread must not read that block while a disconnection frees it.
TEST_F(StateRaceTest, OutputTypesEnumeratedWhileTheInputReconnects)
{
    const CMediaType mtIn = KitVideoType(MEDIASUBTYPE_YUY2, 64, 4);
    ASSERT_EQ(S_OK, m_pGraph->ConnectInput(mtIn));
    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(S_OK, m_pGraph->FilterOut()->EnumMediaTypes(&pEnum));

    const int kCycles = 1500;
    std::atomic<bool> bDone{false};
    std::thread enumerator([&] {
        while (!bDone) {
            pEnum->Reset();
            AM_MEDIA_TYPE* pTypes[3] = {};
            ULONG cFetched = 0;
            pEnum->Next(3, pTypes, &cFetched);
            for (ULONG i = 0; i < cFetched; ++i) {
                // Whatever came out is a whole type of the input's size.
                const BITMAPINFOHEADER* pbih = KitHeaderOf(*pTypes[i]);
                EXPECT_TRUE(pbih && pbih->biWidth == 64);
                DeleteMediaType(pTypes[i]);
            }
            pEnum->Skip(2);
        }
    });
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(S_OK, m_pGraph->Graph().DisconnectBoth(m_pGraph->FilterIn()));
        ASSERT_EQ(S_OK, m_pGraph->Graph().ConnectDirect(m_pGraph->Source()->OutputPin(), m_pGraph->FilterIn(), nullptr));
    }
    bDone = true;
    enumerator.join();
    pEnum->Release();
}

} // namespace
