// Intelligent connection through the registered module: a YUY2 source and an RGB32-only sink
// meet through the conversion filter exactly while the module is registered.
#include <gtest/gtest.h>

#include <vector>

#include "core/core.h"
#include "module_under_test.h"
#include "temp_registry.h"
#include "testkit/testkit.h"

namespace {

const LONG kWidth = 6, kHeight = 4;

class ModuleGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_module.Loaded());
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        m_pSource = CKitSource::Create({KitVideoType(MEDIASUBTYPE_YUY2, kWidth, kHeight)});
        // Bottom-up RGB32 only: the source cannot feed it directly.
        m_pSink = CKitSink::Create({KitVideoType(MEDIASUBTYPE_RGB32, kWidth, kHeight)});
        ASSERT_EQ(m_graph.AddFilter(m_pSource, L"source"), S_OK);
        ASSERT_EQ(m_graph.AddFilter(m_pSink, L"sink"), S_OK);
    }
    void TearDown() override
    {
        m_graph.Stop();
        m_graph.RemoveFilter(m_pSource);
        m_graph.RemoveFilter(m_pSink);
        m_pSource->Release();
        m_pSink->Release();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    HRESULT Connect(IBaseFilter** ppChosen = nullptr)
    {
        return m_graph.ConnectThroughMapper(m_pSource->OutputPin(), m_pSink->InputPin(), ppChosen);
    }

    CTempRegistry m_registry;
    CModuleUnderTest m_module;
    CKitGraph m_graph;
    CKitSource* m_pSource = nullptr;
    CKitSink* m_pSink = nullptr;
};

TEST_F(ModuleGraph, ConnectsThroughTheFilterOnlyWhileRegistered)
{
    EXPECT_EQ(Connect(), VFW_E_CANNOT_CONNECT) << "nothing registered yet";
    EXPECT_TRUE(m_graph.LastCandidates().empty());

    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    IBaseFilter* pChosen = nullptr;
    ASSERT_EQ(Connect(&pChosen), S_OK);
    ASSERT_NE(pChosen, nullptr);
    CLSID clsid = {};
    EXPECT_EQ(pChosen->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kClsidZorConv);

    // One frame through: the sink receives what the core's converter makes of it. A YUY2 frame is
    // top-down and the RGB32 frame bottom-up, so the rows are flipped.
    std::vector<uint8_t> src(size_t(kWidth) * 2 * kHeight);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 37 + 11);
    KitFrame frame;
    frame.bytes = src;
    ASSERT_EQ(m_graph.Run(), S_OK);
    m_pSource->Queue(frame);
    ASSERT_TRUE(m_pSink->WaitSamples(1));
    ASSERT_EQ(m_graph.Stop(), S_OK);

    InitColourTables();
    std::vector<uint8_t> expected(size_t(kWidth) * 4 * kHeight);
    Yuy2ToRgb32Flip(src.data(), kWidth, kHeight, kWidth * 2, expected.data(), kWidth * 4);
    const std::vector<KitSampleRecord> samples = m_pSink->Samples();
    ASSERT_EQ(samples.size(), 1u);
    ASSERT_GE(samples[0].bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(samples[0].bytes.begin(), samples[0].bytes.begin() + expected.size()), expected);

    // Take the filter out again and unregister: the same request finds nothing.
    ASSERT_EQ(m_graph.DisconnectBoth(m_pSource->OutputPin()), S_OK);
    ASSERT_EQ(m_graph.DisconnectBoth(m_pSink->InputPin()), S_OK);
    ASSERT_EQ(m_graph.RemoveFilter(pChosen), S_OK);
    pChosen->Release();
    EXPECT_EQ(m_module.CanUnloadNow(), S_OK);

    ASSERT_EQ(m_module.UnregisterServer(), S_OK);
    EXPECT_EQ(Connect(), VFW_E_CANNOT_CONNECT);
    EXPECT_TRUE(m_graph.LastCandidates().empty());
    EXPECT_EQ(m_graph.FilterCount(), 2u);
}

} // namespace
