// The conversion filter found the way a graph builder finds it: registered by its module, picked by
// the filter mapper for a YUY2 source and an RGB sink, created through COM and connected between
// them, skipping candidates that cannot be created or cannot connect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/core.h"
#include "filter/filter_ids.h"
#include "probe.h"
#include "testkit/testkit.h"

namespace {

// {7D3C1A90-55E2-4B8F-A1C4-2E6B9F0D8A11}: registered with the mapper, served by no module.
const CLSID kUncreatable = {0x7D3C1A90, 0x55E2, 0x4B8F, {0xA1, 0xC4, 0x2E, 0x6B, 0x9F, 0x0D, 0x8A, 0x11}};

// Fixture whose tests share one registry file but register the module anew. SetUp starts COM,
// loads the module and registers it; TearDown undoes these in reverse, so a test must have
// released its graph, filters and pins by the time its body ends.
class MapperGraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps two runs of this binary at the same time from sharing a registry.
        s_registry = "/tmp/zorconv-mapper-graph-" + std::to_string(getpid()) + ".reg";
        // A file left by an earlier process with the same id would bring its entries along; the
        // result is ignored because usually there is none.
        std::remove(s_registry.c_str());
        setenv("ZORCONV_REGISTRY", s_registry.c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The registry and the lock files the runtime keeps beside it.
        for (const char* suffix : {"", ".lock", ".mapper-lock"})
            std::remove((s_registry + suffix).c_str());
    }

    void SetUp() override
    {
        // CoInitialize returns S_FALSE when the thread is already initialised, which still needs
        // its CoUninitialize, so any success code passes.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        m_hModule = LoadLibraryA(ZORCONV_MODULE_PATH);
        ASSERT_NE(nullptr, m_hModule) << ZORCONV_MODULE_PATH;
        auto pfnRegister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllRegisterServer")));
        ASSERT_NE(nullptr, pfnRegister);
        ASSERT_EQ(S_OK, pfnRegister());
    }
    void TearDown() override
    {
        auto pfnUnregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllUnregisterServer")));
        // gtest runs TearDown even after a failed assertion in SetUp, so the entry point may not
        // have been found.
        if (pfnUnregister) {
            EXPECT_EQ(S_OK, pfnUnregister());
        }
        // This gives back the test's own load of the module; COM may hold another from creating
        // the filter, which CoFreeUnusedLibraries can drop while COM is still initialised.
        FreeLibrary(m_hModule);
        CoFreeUnusedLibraries();
        CoUninitialize();
        EXPECT_EQ(0, CBaseObject::ObjectsActive());
    }

    // A mapper entry above the conversion filter's merit whose class no module serves.
    static void RegisterUncreatable()
    {
        KitPtr<IFilterMapper> pMapper;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                         pMapper.OutVoid()));
        ASSERT_EQ(S_OK, pMapper->RegisterFilter(kUncreatable, L"Uncreatable", MERIT_PREFERRED));
        // The four flags are rendered, output, zero instances allowed and many instances allowed;
        // the second is what makes "In" an input and "Out" an output.
        ASSERT_EQ(S_OK, pMapper->RegisterPin(kUncreatable, L"In", FALSE, FALSE, FALSE, FALSE, CLSID_NULL, nullptr));
        ASSERT_EQ(S_OK, pMapper->RegisterPin(kUncreatable, L"Out", FALSE, TRUE, FALSE, FALSE, CLSID_NULL, nullptr));
        // MEDIASUBTYPE_NULL acts as a wildcard, so the entry matches YUY2 upstream and RGB32
        // downstream and is listed beside the conversion filter.
        ASSERT_EQ(S_OK, pMapper->RegisterPinType(kUncreatable, L"In", MEDIATYPE_Video, MEDIASUBTYPE_NULL));
        ASSERT_EQ(S_OK, pMapper->RegisterPinType(kUncreatable, L"Out", MEDIATYPE_Video, MEDIASUBTYPE_NULL));
    }
    // The registry outlives a single test, so an entry left in it would turn up among the
    // candidates of later ones.
    static void UnregisterUncreatable()
    {
        KitPtr<IFilterMapper> pMapper;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                         pMapper.OutVoid()));
        EXPECT_EQ(S_OK, pMapper->UnregisterFilter(kUncreatable));
    }

    static std::string s_registry;
    HMODULE m_hModule = nullptr;
};

std::string MapperGraphTest::s_registry;

// Finds a class id wherever it stands in the list, for tests that do not depend on merit order.
bool ContainsClsid(const std::vector<CLSID>& ids, const CLSID& clsid)
{
    for (const CLSID& id : ids)
        if (id == clsid)
            return true;
    return false;
}

} // namespace

TEST_F(MapperGraphTest, ConversionFilterIsFoundConnectedAndStreams)
{
    RegisterUncreatable();
    {
        // The inner scope releases the graph and its filters before the extra entry is
        // unregistered.
        CKitGraph graph;
        KitPtr<CKitSource> pSource(CKitSource::Create({KitVideoType(MEDIASUBTYPE_YUY2, 64, 48)}));
        // The negative height makes the sink's frame top-down, the row order a YUY2 frame has, so
        // the expected frame below needs no flip.
        KitPtr<CKitSink> pSink(CKitSink::Create({KitVideoType(MEDIASUBTYPE_RGB32, 64, -48)}));
        pSink->OfferAllocator();
        ASSERT_EQ(S_OK, graph.AddFilter(pSource.Get(), L"source"));
        ASSERT_EQ(S_OK, graph.AddFilter(pSink.Get(), L"sink"));

        KitPtr<IBaseFilter> pChosen;
        ASSERT_EQ(S_OK, graph.ConnectThroughMapper(pSource->OutputPin(), pSink->InputPin(), pChosen.Out()));
        ASSERT_TRUE(pChosen);
        CLSID clsid = {};
        EXPECT_EQ(S_OK, pChosen->GetClassID(&clsid));
        EXPECT_TRUE(clsid == CLSID_ZorConvFilter);
        // Source, sink and the one filter put between them; the failed candidate added nothing.
        EXPECT_EQ(3u, graph.FilterCount());
        // Highest merit first: the entry that cannot be created was tried, and skipped.
        const std::vector<CLSID> tried = graph.LastCandidates();
        ASSERT_EQ(2u, tried.size());
        EXPECT_TRUE(tried[0] == kUncreatable);
        EXPECT_TRUE(tried[1] == CLSID_ZorConvFilter);

        ASSERT_EQ(S_OK, graph.Run());
        // Two bytes per pixel: 64 * 2 * 48 = 6144 bytes in rows of 128. The RGB32 frame has rows
        // of 64 * 4 = 256 bytes.
        const std::vector<BYTE> src = PatternBytes(64 * 2 * 48, 9);
        KitFrame frame;
        frame.bytes = src;
        pSource->Queue(frame);
        pSource->QueueEndOfStream();
        // The sample is looked at only after completion, when the end of stream queued behind it
        // has passed through.
        ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE));
        ASSERT_EQ(1u, pSink->SampleCount());
        // Starting from the allocator's guard value lets bytes the converter leaves unwritten
        // compare equal to untouched bytes in the sink's buffer.
        std::vector<uint8_t> expected(64 * 4 * 48, CKitAllocator::kGuardValue);
        Yuy2ToRgb32(src.data(), 64, 48, 128, expected.data(), 256);
        EXPECT_TRUE(expected == pSink->Samples()[0].bytes);
        EXPECT_EQ(S_OK, graph.Stop());
    }
    UnregisterUncreatable();
}

// A candidate that is created but cannot connect on either side is removed again, its upstream
// connection broken: the mapper matches subtypes, the filter refuses the format types.
TEST_F(MapperGraphTest, CandidateThatCannotConnectIsRemoved)
{
    // Only the format type GUID changes. Major type and subtype still match the registered pins,
    // so the mapper goes on offering the filter.
    CMediaType yuy2Info2 = KitVideoType(MEDIASUBTYPE_YUY2, 64, 48);
    yuy2Info2.SetFormatType(&FORMAT_VideoInfo2);
    CMediaType rgbNoFormat = KitVideoType(MEDIASUBTYPE_RGB32, 64, -48);
    rgbNoFormat.SetFormatType(&FORMAT_None);
    struct {
        const char* name;
        CMediaType mtSource, mtSink;
    } const cases[] = {
        {"input refused", yuy2Info2, KitVideoType(MEDIASUBTYPE_RGB32, 64, -48)},
        {"output refused", KitVideoType(MEDIASUBTYPE_YUY2, 64, 48), rgbNoFormat},
    };
    // The first case fails at the source's pin. The second connects upstream and fails at the
    // sink, so that first connection has to be undone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKitGraph graph;
        KitPtr<CKitSource> pSource(CKitSource::Create({c.mtSource}));
        KitPtr<CKitSink> pSink(CKitSink::Create({c.mtSink}));
        ASSERT_EQ(S_OK, graph.AddFilter(pSource.Get(), L"source"));
        ASSERT_EQ(S_OK, graph.AddFilter(pSink.Get(), L"sink"));
        KitPtr<IBaseFilter> pChosen;
        EXPECT_EQ(VFW_E_CANNOT_CONNECT,
                  graph.ConnectThroughMapper(pSource->OutputPin(), pSink->InputPin(), pChosen.Out()));
        EXPECT_FALSE(pChosen);
        // Without this check, a mapper that found no candidate at all would pass the test too.
        EXPECT_TRUE(ContainsClsid(graph.LastCandidates(), CLSID_ZorConvFilter));
        EXPECT_EQ(2u, graph.FilterCount());
        KitPtr<IPin> pPeer;
        EXPECT_NE(S_OK, pSource->OutputPin()->ConnectedTo(pPeer.Out()));
        EXPECT_NE(S_OK, pSink->InputPin()->ConnectedTo(pPeer.Out()));
    }
}

TEST_F(MapperGraphTest, NoMapperNoConnection)
{
    // Set after SetUp has registered the module, so that only the graph's own lookup runs without
    // a mapper.
    setenv("ZORCONV_NO_FILTERMAPPER2", "1", 1);
    CKitGraph graph;
    KitPtr<CKitSource> pSource(CKitSource::Create({KitVideoType(MEDIASUBTYPE_YUY2, 64, 48)}));
    KitPtr<CKitSink> pSink(CKitSink::Create({KitVideoType(MEDIASUBTYPE_RGB32, 64, -48)}));
    graph.AddFilter(pSource.Get(), L"source");
    graph.AddFilter(pSink.Get(), L"sink");
    // EXPECT lets the test go on to unsetenv after a mismatch; ASSERT would return here and leave
    // the variable set for TearDown and later tests.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, graph.ConnectThroughMapper(pSource->OutputPin(), pSink->InputPin()));
    unsetenv("ZORCONV_NO_FILTERMAPPER2");
    EXPECT_EQ(2u, graph.FilterCount());
}
