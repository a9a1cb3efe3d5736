// Connecting the conversion filter inside a kit graph: the input types it takes, the output types
// it proposes, the peers it refuses on either pin, and the buffers it asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "conv_graph.h"
#include "filter/bitmap_header.h"

namespace {

using NegotiationTest = ConvGraphTest;

// A FORMAT_VideoInfo type whose block is cut to cbFormat bytes (0: no block at all).
CMediaType CutType(const GUID& subtype, LONG width, LONG height, ULONG cbFormat)
{
    // The cut block is the start of a valid one, so its length is the only thing wrong with it.
    // cbFormat must not exceed the whole block, since that many bytes are copied from it.
    CMediaType whole = KitVideoType(subtype, width, height);
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    // A new CMediaType has no format block, so skipping SetFormat leaves it without one.
    if (cbFormat)
        mt.SetFormat(whole.Format(), cbFormat);
    return mt;
}

// Works on its own copy, so the caller's type is untouched. Only the GUID changes; the block stays
// a VIDEOINFOHEADER whatever the new label says.
CMediaType WithFormatType(CMediaType mt, const GUID& formattype)
{
    mt.SetFormatType(&formattype);
    return mt;
}

// Changes the major type alone; subtype and format block still describe video, so a refusal can
// only come from the major type.
CMediaType WithMajorType(CMediaType mt, const GUID& majortype)
{
    mt.SetType(&majortype);
    return mt;
}

} // namespace

TEST_F(NegotiationTest, InputTypesAcceptedAndRefused)
{
    // For the two big cases the 32-bit row decides, not the input's own: as RGB24, 65536 * 3 *
    // 8192 is 1610612736 bytes and would fit. One row fewer gives 65536 * 4 * 8191 = 2147221504,
    // below 2^31.
    struct {
        const char* name;
        CMediaType mt;
        HRESULT hr;
    } const cases[] = {
        {"YUY2", KitVideoType(MEDIASUBTYPE_YUY2, 640, 480), S_OK},
        {"RGB24", KitVideoType(MEDIASUBTYPE_RGB24, 321, 240), S_OK},
        {"RGB32 top-down", KitVideoType(MEDIASUBTYPE_RGB32, 640, -480), S_OK},
        {"ARGB32", KitVideoType(MEDIASUBTYPE_ARGB32, 8, 8), S_OK},
        {"RGB555", KitVideoType(MEDIASUBTYPE_RGB555, 8, 8), S_OK},
        {"RGB565", KitVideoType(MEDIASUBTYPE_RGB565, 8, 8), E_INVALIDARG},
        {"audio major type", WithMajorType(KitVideoType(MEDIASUBTYPE_YUY2, 8, 8), MEDIATYPE_Audio), E_INVALIDARG},
        {"VideoInfo2", WithFormatType(KitVideoType(MEDIASUBTYPE_YUY2, 8, 8), FORMAT_VideoInfo2), E_INVALIDARG},
        {"no format block", CutType(MEDIASUBTYPE_YUY2, 8, 8, 0), E_INVALIDARG},
        {"block one byte short", CutType(MEDIASUBTYPE_YUY2, 8, 8, sizeof(VIDEOINFOHEADER) - 1), E_INVALIDARG},
        {"width 0", KitVideoType(MEDIASUBTYPE_RGB32, 0, 8), E_INVALIDARG},
        {"negative width", KitVideoType(MEDIASUBTYPE_RGB32, -8, 8), E_INVALIDARG},
        {"height 0", KitVideoType(MEDIASUBTYPE_RGB32, 8, 0), E_INVALIDARG},
        // 32-bit rows of 65,536 pixels times 8,192 rows: 2^31 bytes, one past what a buffer can hold.
        {"frame beyond 31 bits", KitVideoType(MEDIASUBTYPE_RGB24, 65536, 8192, 0), E_INVALIDARG},
        {"largest frame", KitVideoType(MEDIASUBTYPE_RGB24, 65536, 8191, 0), S_OK},
    };
    // The cases share one graph, and refused types follow accepted ones, so ConnectInput has to
    // drop the previous connection for the last check to hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hr, m_pGraph->Filter()->CheckInputType(&c.mt));
        // The real connection is compared by success alone, because the connecting pin may report
        // a refusal with a code of its own.
        const HRESULT hrConnect = m_pGraph->ConnectInput(c.mt);
        EXPECT_EQ(c.hr == S_OK, SUCCEEDED(hrConnect)) << std::hex << hrConnect;
        KitPtr<IPin> pPeer;
        EXPECT_EQ(c.hr == S_OK, m_pGraph->FilterIn()->ConnectedTo(pPeer.Out()) == S_OK);
    }
}

// The seven proposals for a connected input, read through the output pin's type enumerator.
TEST_F(NegotiationTest, SevenProposedOutputTypes)
{
    // Holds the fields that differ between proposals; the width is given once per case, and the
    // rest of the header is the same for all.
    struct Proposal {
        const GUID* pSubtype;
        WORD biBitCount;
        LONG biHeight;
        DWORD biCompression;
        DWORD biSizeImage;
    };
    const DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
    // The order is part of the expectation: YUY2 first, then the three RGB types top-down, then
    // the same three bottom-up. Sizes are row bytes times rows: for 640x480, 1280 * 480 = 614400
    // for YUY2, 2560 * 480 = 1228800 for 32-bit and 1920 * 480 = 921600 for RGB24.
    struct {
        const char* name;
        CMediaType mtIn;
        LONG width;
        Proposal proposals[7];
    } const cases[] = {
        {"YUY2 640x480",
         KitVideoType(MEDIASUBTYPE_YUY2, 640, 480),
         640,
         {{&MEDIASUBTYPE_YUY2, 16, 480, kYuy2, 614400},
          {&MEDIASUBTYPE_RGB32, 32, -480, BI_RGB, 1228800},
          {&MEDIASUBTYPE_ARGB32, 32, -480, BI_RGB, 1228800},
          {&MEDIASUBTYPE_RGB24, 24, -480, BI_RGB, 921600},
          {&MEDIASUBTYPE_RGB32, 32, 480, BI_RGB, 1228800},
          {&MEDIASUBTYPE_ARGB32, 32, 480, BI_RGB, 1228800},
          {&MEDIASUBTYPE_RGB24, 24, 480, BI_RGB, 921600}}},
        // The sign of the input's height does not matter.
        {"YUY2 640x-480",
         KitVideoType(MEDIASUBTYPE_YUY2, 640, -480),
         640,
         {{&MEDIASUBTYPE_YUY2, 16, 480, kYuy2, 614400},
          {&MEDIASUBTYPE_RGB32, 32, -480, BI_RGB, 1228800},
          {&MEDIASUBTYPE_ARGB32, 32, -480, BI_RGB, 1228800},
          {&MEDIASUBTYPE_RGB24, 24, -480, BI_RGB, 921600},
          {&MEDIASUBTYPE_RGB32, 32, 480, BI_RGB, 1228800},
          {&MEDIASUBTYPE_ARGB32, 32, 480, BI_RGB, 1228800},
          {&MEDIASUBTYPE_RGB24, 24, 480, BI_RGB, 921600}}},
        // Odd width: YUY2 rows of 644 bytes, RGB24 rows of 964 (963 rounded up to four).
        {"RGB24 321x240",
         KitVideoType(MEDIASUBTYPE_RGB24, 321, 240),
         321,
         {{&MEDIASUBTYPE_YUY2, 16, 240, kYuy2, 154560},
          {&MEDIASUBTYPE_RGB32, 32, -240, BI_RGB, 308160},
          {&MEDIASUBTYPE_ARGB32, 32, -240, BI_RGB, 308160},
          {&MEDIASUBTYPE_RGB24, 24, -240, BI_RGB, 231360},
          {&MEDIASUBTYPE_RGB32, 32, 240, BI_RGB, 308160},
          {&MEDIASUBTYPE_ARGB32, 32, 240, BI_RGB, 308160},
          {&MEDIASUBTYPE_RGB24, 24, 240, BI_RGB, 231360}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(c.mtIn)));
        KitPtr<IEnumMediaTypes> pEnum;
        // A new enumerator for each case, because the proposals follow the input type just
        // connected.
        ASSERT_EQ(S_OK, m_pGraph->FilterOut()->EnumMediaTypes(pEnum.Out()));
        for (int pos = 0; pos < 7; ++pos) {
            SCOPED_TRACE(pos);
            const Proposal& p = c.proposals[pos];
            AM_MEDIA_TYPE* pmt = nullptr;
            ULONG cFetched = 0;
            ASSERT_EQ(S_OK, pEnum->Next(1, &pmt, &cFetched));
            ASSERT_NE(nullptr, pmt);
            // The copy has its own format block, so the enumerator's type can be freed at once;
            // the assertions below may then return early without leaking it.
            CMediaType mt(*pmt);
            DeleteMediaType(pmt);
            EXPECT_TRUE(mt.majortype == MEDIATYPE_Video);
            EXPECT_TRUE(mt.subtype == *p.pSubtype) << KitSubtypeName(mt.subtype);
            EXPECT_TRUE(mt.formattype == FORMAT_VideoInfo);
            EXPECT_TRUE(mt.bFixedSizeSamples);
            EXPECT_FALSE(mt.bTemporalCompression);
            EXPECT_EQ(p.biSizeImage, mt.lSampleSize);
            // Fatal, because the memcmp below reads this many bytes from the format block.
            ASSERT_EQ(sizeof(VIDEOINFOHEADER), mt.cbFormat);
            VIDEOINFOHEADER expected;
            std::memset(&expected, 0, sizeof(expected));
            expected.bmiHeader.biSize = 40;
            expected.bmiHeader.biWidth = c.width;
            expected.bmiHeader.biHeight = p.biHeight;
            expected.bmiHeader.biPlanes = 1;
            expected.bmiHeader.biBitCount = p.biBitCount;
            expected.bmiHeader.biCompression = p.biCompression;
            expected.bmiHeader.biSizeImage = p.biSizeImage;
            // Everything else, rectangles and frame rate included, is zero.
            EXPECT_EQ(0, std::memcmp(&expected, mt.pbFormat, sizeof(expected)));
        }
        AM_MEDIA_TYPE* pmt = nullptr;
        ULONG cFetched = 0;
        // An eighth request finds nothing, which shows that the list ends after seven.
        EXPECT_EQ(S_FALSE, pEnum->Next(1, &pmt, &cFetched));
        EXPECT_EQ(0u, cFetched);
    }
}

TEST_F(NegotiationTest, ProposalsOutsideTheListAndBeforeConnection)
{
    CMediaType mt;
    // The proposals are built from the input type, so there are none to give until the input pin
    // is connected.
    EXPECT_EQ(E_UNEXPECTED, m_pGraph->Filter()->GetMediaType(0, &mt));
    ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(KitVideoType(MEDIASUBTYPE_YUY2, 64, 48))));
    // 7 is the first position past the list. Negative positions get the same answer as those past
    // the end, not an argument error.
    for (int pos : {7, 8, -1, -1000}) {
        SCOPED_TRACE(pos);
        CMediaType none;
        EXPECT_EQ(VFW_S_NO_MORE_ITEMS, m_pGraph->Filter()->GetMediaType(pos, &none));
    }
    // Position 0 is valid and the input is connected by now, so the null pointer is the only
    // reason left to fail.
    EXPECT_EQ(E_POINTER, m_pGraph->Filter()->GetMediaType(0, nullptr));
}

// Neither pin connects to a filter of these classes, whatever else would match.
TEST_F(NegotiationTest, RefusedPeersOnEitherPin)
{
    // An arbitrary class id that is not among the refused ones. It is the control case: the same
    // types connect, so the refusals above it are due to the class.
    const GUID kOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct {
        const char* name;
        GUID clsid;
        bool bRefused;
    } const cases[] = {
        {"AVI decompressor", CLSID_AVIDec, true},
        {"colour space converter", CLSID_Colour, true},
        {"another instance of this filter", CLSID_ZorConvFilter, true},
        {"04FE9017", {0x04FE9017, 0xF873, 0x410E, {0x87, 0x1E, 0xAB, 0x91, 0x66, 0x1A, 0x4E, 0xF7}}, true},
        {"9852A670", {0x9852A670, 0xF845, 0x491B, {0x9B, 0xE6, 0xEB, 0xD8, 0x41, 0xB8, 0xA6, 0x13}}, true},
        {"any other class", kOther, false},
    };
    const CMediaType mtIn = KitVideoType(MEDIASUBTYPE_YUY2, 64, 48);
    const CMediaType mtOut = KitVideoType(MEDIASUBTYPE_RGB32, 64, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Upstream of the filter.
        HRESULT hr = m_pGraph->ConnectInput(mtIn, c.clsid);
        EXPECT_EQ(c.bRefused, FAILED(hr)) << std::hex << hr;
        KitPtr<IPin> pPeer;
        // A refused peer must also leave the pin unconnected, not just return an error.
        EXPECT_EQ(!c.bRefused, m_pGraph->FilterIn()->ConnectedTo(pPeer.Out()) == S_OK);
        // Downstream of it, with an acceptable source upstream.
        ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(mtIn)));
        // The types are the same in every case and the source upstream is an acceptable one, so
        // only the sink's class id can change the result.
        hr = m_pGraph->ConnectOutput({mtOut}, true, 0, 0, KitAccept::Proposed, c.clsid);
        EXPECT_EQ(c.bRefused, FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(!c.bRefused, m_pGraph->FilterOut()->ConnectedTo(pPeer.Out()) == S_OK);
    }
}

// CheckConnect takes one reference to the peer's filter through its pin information and gives it
// back, whether it refuses the peer or not.
TEST_F(NegotiationTest, PeerCheckReleasesTheFilterReference)
{
    // One class that is accepted and one that is refused, to cover both ways out of the check.
    for (const GUID& clsid : {CLSID_KitSource, CLSID_AVIDec}) {
        KitPtr<CKitSource> pPeer(CKitSource::Create({}, clsid));
        // AddRef returns the new count, so one less is the count before the call; the Release that
        // follows restores it.
        const ULONG cBefore = pPeer->AddRef() - 1;
        pPeer->Release();
        // The results are ignored because only the reference count matters here. The peer's output
        // pin serves for both directions, since the check is about the filter that owns the pin.
        m_pGraph->Filter()->CheckConnect(PINDIR_INPUT, pPeer->OutputPin());
        m_pGraph->Filter()->CheckConnect(PINDIR_OUTPUT, pPeer->OutputPin());
        const ULONG cAfter = pPeer->AddRef() - 1;
        pPeer->Release();
        // A reference kept by either call would make the second count higher, and one released too
        // often would make it lower.
        EXPECT_EQ(cBefore, cAfter);
    }
}

// What the filter asks of the downstream allocator, and what it accepts back.
TEST_F(NegotiationTest, BufferRequestFollowsTheFrame)
{
    // cbGrant is the buffer size the sink's allocator is told to grant, 0 meaning no override.
    // cbExpected 0 marks the case where that allocator is not used. The request is the larger of
    // the frame and biSizeImage: an RGB24 frame is 1920 * 480 = 921600, so 1000 is raised to that
    // while 1000000 stands. With output height 0 the input's 480 rows count: 2560 * 480 = 1228800.
    struct {
        const char* name;
        CMediaType mtOut;
        LONG cbGrant;
        bool bConnects;
        LONG cbExpected;
    } const cases[] = {
        {"RGB32 640x480", KitVideoType(MEDIASUBTYPE_RGB32, 640, 480), 0, true, 1228800},
        {"biSizeImage 0", KitVideoType(MEDIASUBTYPE_RGB32, 640, -480, 0), 0, true, 1228800},
        {"biSizeImage too small", KitVideoType(MEDIASUBTYPE_RGB24, 640, 480, 1000), 0, true, 921600},
        {"biSizeImage larger than the frame", KitVideoType(MEDIASUBTYPE_RGB24, 640, 480, 1000000), 0, true, 1000000},
        {"output height 0", KitVideoType(MEDIASUBTYPE_RGB32, 640, 0), 0, true, 1228800},
        {"padded rows granted", KitVideoType(MEDIASUBTYPE_RGB32, 640, -480), 1290240, true, 1290240},
        // A smaller grant fails the sink's allocator; the memory allocator then serves the request.
        {"short grant", KitVideoType(MEDIASUBTYPE_RGB32, 640, -480), 1228799, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(KitVideoType(MEDIASUBTYPE_YUY2, 640, 480))));
        const HRESULT hr = m_pGraph->ConnectOutput({c.mtOut}, true, c.cbGrant);
        ASSERT_EQ(c.bConnects, SUCCEEDED(hr)) << std::hex << hr;
        if (!c.bConnects)
            continue;
        CKitAllocator* pOwn = m_pGraph->SinkAllocator();
        // The cast gives the interface pointer the sink recorded, so that the two addresses can be
        // compared.
        const bool bOwnUsed = m_pGraph->Sink()->UsedAllocator() == static_cast<IMemAllocator*>(pOwn);
        EXPECT_EQ(c.cbExpected != 0, bOwnUsed);
        if (!bOwnUsed) {
            ASSERT_NE(nullptr, m_pGraph->Sink()->UsedAllocator());
            ALLOCATOR_PROPERTIES props = {};
            ASSERT_EQ(S_OK, m_pGraph->Sink()->UsedAllocator()->GetProperties(&props));
            // The replacement allocator must still provide the full frame of 640 * 4 * 480 bytes,
            // one more than the short grant.
            EXPECT_EQ(1228800, props.cbBuffer);
            continue;
        }
        // More than the frame needs is accepted as granted: 1290240 is 480 rows of 2688 bytes,
        // against the 2560 that were asked for.
        const ALLOCATOR_PROPERTIES props = pOwn->Granted();
        EXPECT_EQ(1, props.cBuffers);
        EXPECT_EQ(c.cbExpected, props.cbBuffer);
        EXPECT_EQ(1, props.cbAlign);
        EXPECT_EQ(0, props.cbPrefix);
    }
}

// An output type without a readable bitmap header has no frame size to ask for: the connection
// cannot complete with it, and streaming never starts with it.
TEST_F(NegotiationTest, OutputTypeWithoutReadableHeader)
{
    struct {
        const char* name;
        CMediaType mtOut;
    } const cases[] = {
        {"no format block", CutType(MEDIASUBTYPE_RGB32, 64, 48, 0)},
        {"block one byte short", CutType(MEDIASUBTYPE_RGB32, 64, 48, sizeof(VIDEOINFOHEADER) - 1)},
        {"unknown format type", WithFormatType(KitVideoType(MEDIASUBTYPE_RGB32, 64, 48), FORMAT_None)},
    };
    const CMediaType mtIn = KitVideoType(MEDIASUBTYPE_YUY2, 64, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the input connected, since without it DecideBufferSize would fail with
        // E_UNEXPECTED before looking at the output type.
        ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(mtIn)));
        EXPECT_TRUE(FAILED(m_pGraph->ConnectOutput({c.mtOut})));

        // The same type set on the pin directly, as a connection would have left it.
        CKitAllocator* pAlloc = CKitAllocator::Create();
        ALLOCATOR_PROPERTIES props = {};
        // Setting the type on the pin goes round the connection's checks, so the filter's own
        // handling of the type is reached.
        ASSERT_EQ(S_OK, m_pGraph->Filter()->OutputPin()->SetMediaType(&c.mtOut));
        EXPECT_EQ(E_FAIL, m_pGraph->Filter()->DecideBufferSize(pAlloc, &props));
        pAlloc->Release();

        // A run before left a header behind; it is not reused.
        ASSERT_EQ(S_OK, m_pGraph->Filter()->OutputPin()->SetMediaType(&mtIn));
        ASSERT_EQ(S_OK, m_pGraph->Filter()->StartStreaming());
        ASSERT_EQ(S_OK, m_pGraph->Filter()->StopStreaming());
        ASSERT_EQ(S_OK, m_pGraph->Filter()->OutputPin()->SetMediaType(&c.mtOut));
        EXPECT_EQ(E_FAIL, m_pGraph->Filter()->StartStreaming());
        // A failed start must also clear the converter chosen by the run before, or frames could
        // be converted for a format that no longer applies.
        EXPECT_EQ(nullptr, m_pGraph->Filter()->Converter());
        // An empty type replaces the bad one, so that it is not left on the pin for the next case.
        CMediaType none;
        m_pGraph->Filter()->OutputPin()->SetMediaType(&none);
    }
}

TEST_F(NegotiationTest, BufferDecisionArguments)
{
    CKitAllocator* pAlloc = CKitAllocator::Create();
    ALLOCATOR_PROPERTIES props = {};
    // Both arguments are valid here, so the missing input connection alone causes the error. The
    // null checks come after connecting for the same reason: each call has one thing wrong.
    EXPECT_EQ(E_UNEXPECTED, m_pGraph->Filter()->DecideBufferSize(pAlloc, &props));
    ASSERT_TRUE(SUCCEEDED(m_pGraph->ConnectInput(KitVideoType(MEDIASUBTYPE_YUY2, 64, 48))));
    EXPECT_EQ(E_POINTER, m_pGraph->Filter()->DecideBufferSize(nullptr, &props));
    EXPECT_EQ(E_POINTER, m_pGraph->Filter()->DecideBufferSize(pAlloc, nullptr));
    pAlloc->Release();
}

namespace {

// A source whose filter cannot tell its class id.
class CNamelessSource : public CKitSource {
public:
    // The base is given a class id that the filter refuses, so acceptance cannot come from a
    // harmless id.
    explicit CNamelessSource(const std::vector<CMediaType>& types, HRESULT* phr)
        : CKitSource(types, CLSID_AVIDec, phr)
    {
    }
    STDMETHODIMP GetClassID(CLSID* pClsID) override
    {
        // The id is filled in although the call fails. A check that read it without looking at the
        // result would refuse this peer, and the test would catch that.
        if (pClsID)
            *pClsID = CLSID_AVIDec; // what it would say, were it able to
        return E_FAIL;
    }
};

} // namespace

// A peer that cannot report its filter's class id is given the benefit of the doubt.
TEST_F(NegotiationTest, PeerWithoutClassIdIsAccepted)
{
    HRESULT hr = S_OK;
    KitPtr<CNamelessSource> pSource =
        KitPtr<CNamelessSource>::Share(new CNamelessSource({KitVideoType(MEDIASUBTYPE_YUY2, 64, 48)}, &hr));
    // The check is called directly first, then through a real connection, where the rest of the
    // negotiation has to succeed as well.
    EXPECT_EQ(S_OK, m_pGraph->Filter()->CheckConnect(PINDIR_INPUT, pSource->OutputPin()));
    CKitGraph graph;
    ASSERT_EQ(S_OK, graph.AddFilter(pSource.Get(), L"nameless"));
    EXPECT_EQ(S_OK, graph.ConnectDirect(pSource->OutputPin(), m_pGraph->FilterIn(), nullptr));
    // The filter's input pin belongs to the fixture's graph and outlives this test's source, so
    // the connection is broken before the source and the local graph go out of scope.
    graph.DisconnectBoth(pSource->OutputPin());
}
