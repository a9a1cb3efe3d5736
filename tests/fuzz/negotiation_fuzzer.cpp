// The conversion filter as a DirectShow host drives it, fed whatever an upstream filter may send:
// an arbitrary input type through CheckInputType and the connection, the proposals of
// GetMediaType, an arbitrary output type through CheckTransform and the connection (which calls
// DecideBufferSize), then a run of samples of arbitrary size and length, some carrying a media type
// of their own, mixed with state changes, flushes and end of stream. Samples are pushed by calling
// the input pin's Receive on this thread from a small source pin; the kit's sink takes the output
// in guarded buffers. Nothing here starts a thread, so every run repeats exactly.
//
// Input: the input type, the output type and the sink's choices, then one operation per step
// (see Step). A type is: a selector byte (major type, subtype, format type; a raw GUID follows for
// "other"), a flags byte, lSampleSize (4 bytes), cbFormat (2 bytes, modulo 1200) and the format
// block itself.
#include <cstring>
#include <vector>

#include "filter/conv_filter.h"
#include "tests/fuzz/fuzz_support.h"
#include "testkit/testkit.h"

namespace {

// Frames and buffers beyond this are connected but not streamed: the fuzzer would spend its time
// filling memory, and large frames may leave the calling thread.
constexpr LONG kMaxStreamBytes = 1 << 20;
constexpr int kMaxSteps = 24;

// {7D5C0A51-3E8B-4F1A-9B62-5A1E0C4D7F31}
const GUID CLSID_FuzzSource = {0x7D5C0A51, 0x3E8B, 0x4F1A, {0x9B, 0x62, 0x5A, 0x1E, 0x0C, 0x4D, 0x7F, 0x31}};

GUID TakeGuid(CFuzzBytes& in)
{
    GUID g;
    uint8_t b[16] = {};
    in.Bytes(b, sizeof b);
    std::memcpy(&g, b, sizeof g);
    return g;
}

CMediaType TakeType(CFuzzBytes& in)
{
    static const GUID* const kMajor[] = {&MEDIATYPE_Video, &MEDIATYPE_Audio, &GUID_NULL};
    static const GUID* const kSub[] = {&MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_RGB24,  &MEDIASUBTYPE_RGB32,
                                       &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB565,
                                       &GUID_NULL};
    static const GUID* const kFormat[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &GUID_NULL};
    const uint8_t sel = in.U8();
    const unsigned major = sel & 3, sub = (sel >> 2) & 7, format = (sel >> 5) & 3;
    CMediaType mt;
    const GUID gMajor = major < 3 ? *kMajor[major] : TakeGuid(in);
    const GUID gSub = sub < 7 ? *kSub[sub] : TakeGuid(in);
    const GUID gFormat = format < 3 ? *kFormat[format] : TakeGuid(in);
    mt.SetType(&gMajor);
    mt.SetSubtype(&gSub);
    mt.SetFormatType(&gFormat);
    const uint8_t flags = in.U8();
    mt.SetTemporalCompression(flags & 1);
    const ULONG cbSample = in.U32();
    mt.SetSampleSize(cbSample);
    mt.bFixedSizeSamples = (flags & 2) != 0;
    const ULONG cbFormat = in.U16() % 1200;
    if (cbFormat) {
        std::vector<BYTE> block(cbFormat, 0);
        in.Bytes(block.data(), block.size());
        FUZZ_CHECK(mt.SetFormat(block.data(), cbFormat));
    }
    return mt;
}

LONG AbsHeight(const BITMAPINFOHEADER& bih)
{
    return bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
}

// A sample over a buffer of exactly its size, so that any access past it is reported.
class CFuzzSample final : public IMediaSample {
public:
    CFuzzSample(LONG lSize, LONG lLength) : m_data(size_t(lSize)), m_lLength(lLength) {}
    ~CFuzzSample() { DeleteMediaType(m_pmt); }

    std::vector<BYTE>& Data() { return m_data; }
    void Carry(const AM_MEDIA_TYPE& mt) { m_pmt = CreateMediaType(&mt); }
    void SetTimes(bool bTime, bool bMediaTime)
    {
        m_bTime = bTime;
        m_bMediaTime = bMediaTime;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMediaSample) {
            *ppv = static_cast<IMediaSample*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }
    LONG References() const { return m_cRef; }

    STDMETHODIMP GetPointer(BYTE** pp) override
    {
        if (!pp)
            return E_POINTER;
        *pp = m_data.data();
        return S_OK;
    }
    STDMETHODIMP_(LONG) GetSize() override { return LONG(m_data.size()); }
    STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override
    {
        if (!m_bTime)
            return VFW_E_SAMPLE_TIME_NOT_SET;
        if (pStart)
            *pStart = 400000;
        if (pEnd)
            *pEnd = 733333;
        return S_OK;
    }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    STDMETHODIMP IsSyncPoint() override { return S_OK; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return S_OK; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return m_lLength; }
    STDMETHODIMP SetActualDataLength(LONG l) override
    {
        m_lLength = l;
        return S_OK;
    }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppmt) override
    {
        if (!ppmt)
            return E_POINTER;
        *ppmt = m_pmt ? CreateMediaType(m_pmt) : nullptr;
        return m_pmt ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
    STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override
    {
        if (!m_bMediaTime)
            return VFW_E_MEDIA_TIME_NOT_SET;
        if (pStart)
            *pStart = 12;
        if (pEnd)
            *pEnd = 13;
        return S_OK;
    }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

private:
    std::vector<BYTE> m_data;
    LONG m_lLength;
    LONG m_cRef = 1;
    bool m_bTime = false, m_bMediaTime = false;
    AM_MEDIA_TYPE* m_pmt = nullptr;
};

class CFuzzSource;

// Proposes and accepts exactly one type; its samples come from the caller, not from an allocator.
class CFuzzSourcePin final : public CBaseOutputPin {
public:
    CFuzzSourcePin(CFuzzSource* pFilter, CCritSec* pLock, HRESULT* phr, const CMediaType& mt);
    HRESULT CheckMediaType(const CMediaType* pmt) override { return pmt && *pmt == m_mtOffered ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override
    {
        if (!pmt)
            return E_POINTER;
        if (iPosition != 0)
            return VFW_S_NO_MORE_ITEMS;
        *pmt = m_mtOffered;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override
    {
        pProps->cBuffers = 1;
        pProps->cbBuffer = 1;
        pProps->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual = {};
        return pAlloc->SetProperties(pProps, &actual);
    }

private:
    CMediaType m_mtOffered;
};

class CFuzzSource final : public CBaseFilter {
public:
    explicit CFuzzSource(const CMediaType& mt)
        : CBaseFilter(TEXT("fuzz source"), nullptr, &m_csFilter, CLSID_FuzzSource)
    {
        HRESULT hr = S_OK;
        m_pPin = new CFuzzSourcePin(this, &m_csFilter, &hr, mt);
    }
    ~CFuzzSource() override { delete m_pPin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
    IPin* OutputPin() { return m_pPin; }

private:
    CCritSec m_csFilter;
    CFuzzSourcePin* m_pPin = nullptr;
};

CFuzzSourcePin::CFuzzSourcePin(CFuzzSource* pFilter, CCritSec* pLock, HRESULT* phr, const CMediaType& mt)
    : CBaseOutputPin(TEXT("fuzz source pin"), pFilter, pLock, phr, L"Out"), m_mtOffered(mt)
{
}

// The filter with its negotiation calls in reach of the target.
class CFuzzConvFilter final : public CConvFilter {
public:
    explicit CFuzzConvFilter(HRESULT* phr) : CConvFilter(nullptr, phr) {}
    IPin* In() { return m_pInput; }
    IPin* Out() { return m_pOutput; }
};

struct Streaming {
    CFuzzConvFilter* pFilter;
    IMemInputPin* pReceive;
    CKitSink* pSink;
    CKitGraph* pGraph;
    LONG cbFrameIn;      // bytes of one whole input frame, rows padded as bitmaps pad them
    bool bPaused;        // the last state change to paused or running succeeded
    bool bTypeChanged;   // a sample carried a type of its own: the frame may have changed since
    bool bEnded;         // end of stream or a flush since the last pause
    bool bShortBuffers;  // the sink's buffers may be smaller than its allocator granted
};

// One operation: a sample (size, length, times, maybe a type of its own), a state change, a flush,
// or end of stream.
void Step(CFuzzBytes& in, Streaming& s)
{
    const uint8_t op = in.U8();
    switch (op % 8) {
    default: {
        // Sizes around the whole frame matter most; any other size comes from the input.
        LONG cb;
        switch (in.U8() % 4) {
        case 0: cb = s.cbFrameIn; break;
        case 1: cb = s.cbFrameIn - 1; break;
        case 2: cb = s.cbFrameIn + LONG(in.U8()); break;
        default: cb = LONG(in.U16()); break;
        }
        if (cb < 0 || cb > kMaxStreamBytes)
            cb = 0;
        const uint8_t lengthSel = in.U8();
        const LONG length = lengthSel < 192 ? cb : lengthSel < 224 ? LONG(in.U32()) : cb + 1;
        CFuzzSample sample(cb, length);
        for (size_t i = 0; i < sample.Data().size(); ++i)
            sample.Data()[i] = BYTE(i * 7 + op);
        sample.SetTimes(op & 8, op & 16);
        if (op % 8 == 2) {
            sample.Carry(TakeType(in));
            s.bTypeChanged = true;
        }
        const std::vector<BYTE> before = sample.Data();
        const size_t delivered = s.pSink->SampleCount();
        const HRESULT hr = s.pReceive->Receive(&sample);
        // Upstream data is read only, and nobody keeps a sample it does not own.
        FUZZ_CHECK(sample.Data() == before);
        FUZZ_CHECK(sample.References() == 1);
        // A connection the filter accepted converts every whole frame while it streams.
        if (s.bPaused && !s.bTypeChanged && !s.bEnded && !s.bShortBuffers && s.cbFrameIn > 0 && cb >= s.cbFrameIn &&
            length == cb) {
            FUZZ_CHECK(hr == S_OK);
            FUZZ_CHECK(s.pSink->SampleCount() == delivered + 1);
        }
        if (FAILED(hr))
            FUZZ_CHECK(s.pSink->SampleCount() == delivered);
        break;
    }
    case 3: {
        const uint8_t state = in.U8() % 3;
        const HRESULT hr = state == 0 ? s.pGraph->Stop() : state == 1 ? s.pGraph->Pause() : s.pGraph->Run();
        if (state != 0 && SUCCEEDED(hr)) {
            if (!s.bPaused)
                s.bEnded = false;
            s.bPaused = true;
        } else {
            s.bPaused = false;
        }
        break;
    }
    case 4: {
        IPin* pIn = s.pFilter->In();
        pIn->BeginFlush();
        pIn->EndFlush();
        s.bEnded = true;
        break;
    }
    case 5:
        s.pFilter->In()->EndOfStream();
        s.bEnded = true;
        break;
    }
}

void Run(CFuzzBytes& in)
{
    const CMediaType mtIn = TakeType(in);
    const CMediaType mtOut = TakeType(in);
    const uint8_t choices = in.U8();
    const LONG cbGrant = (choices & 0x10) ? LONG(in.U16()) : 0;
    const LONG cbSample = (choices & 0x20) ? LONG(in.U16()) : 0;

    CKitGraph graph;
    HRESULT hr = S_OK;
    KitPtr<CFuzzConvFilter> pFilter = KitPtr<CFuzzConvFilter>::Share(new CFuzzConvFilter(&hr));
    FUZZ_CHECK(SUCCEEDED(hr));
    // Conversion on this thread alone, where the filter lets its thread count be set.
    KitPtr<IConvFilterThreads> pThreads;
    if (pFilter->QueryInterface(IID_IConvFilterThreads, pThreads.OutVoid()) == S_OK)
        FUZZ_CHECK(pThreads->SetThreadCount(1) == S_OK);
    KitPtr<CFuzzSource> pSource = KitPtr<CFuzzSource>::Share(new CFuzzSource(mtIn));
    std::vector<CMediaType> sinkTypes;
    if (choices & 1)
        sinkTypes.push_back(mtOut);
    KitPtr<CKitSink> pSink(CKitSink::Create(sinkTypes, (choices & 2) ? KitAccept::AnyVideo : KitAccept::Proposed));
    CKitAllocator* pSinkAllocator = nullptr;
    if (!(choices & 4)) {
        pSinkAllocator = pSink->OfferAllocator(cbGrant);
        pSinkAllocator->SetSampleSize(cbSample);
    }
    FUZZ_CHECK(graph.AddFilter(pSource.Get(), L"source") == S_OK);
    FUZZ_CHECK(graph.AddFilter(pFilter.Get(), L"conv") == S_OK);
    FUZZ_CHECK(graph.AddFilter(pSink.Get(), L"sink") == S_OK);

    // What the check accepts is exactly what connects.
    const HRESULT hrCheckIn = pFilter->CheckInputType(&mtIn);
    const HRESULT hrIn = graph.ConnectDirect(pSource->OutputPin(), pFilter->In(), &mtIn);
    FUZZ_CHECK((hrCheckIn == S_OK) == SUCCEEDED(hrIn));
    if (FAILED(hrIn)) {
        FUZZ_CHECK(pFilter->GetMediaType(0, nullptr) == E_UNEXPECTED);
        return;
    }

    // Every proposal keeps the input's frame size and is one the output pin accepts.
    BITMAPINFOHEADER bihIn;
    std::memcpy(&bihIn, mtIn.Format() + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof bihIn);
    for (int i = 0; i < 9; ++i) {
        CMediaType proposal;
        hr = pFilter->GetMediaType(i, &proposal);
        if (hr != S_OK)
            break;
        const BITMAPINFOHEADER* pbih = KitHeaderOf(proposal);
        FUZZ_CHECK(pbih && pbih->biWidth == bihIn.biWidth && AbsHeight(*pbih) == AbsHeight(bihIn));
        FUZZ_CHECK(pFilter->CheckTransform(&mtIn, &proposal) == S_OK);
        FUZZ_CHECK(pFilter->Out()->QueryAccept(&proposal) == S_OK);
    }

    // The fuzzer's own output type when the sink proposes it, else the first the two pins agree on.
    const HRESULT hrCheckOut = pFilter->CheckTransform(&mtIn, &mtOut);
    const HRESULT hrOut = graph.ConnectDirect(pFilter->Out(), pSink->InputPin(), (choices & 8) ? &mtOut : nullptr);
    if (FAILED(hrOut))
        return;
    CMediaType mtConnected = pSink->ConnectionType();
    // A type asked for connects as it is, or, when only partly given, as a type that matches it.
    if ((choices & 8) && !mtOut.IsPartiallySpecified())
        FUZZ_CHECK(hrCheckOut == S_OK && mtConnected == mtOut);
    if (choices & 8)
        FUZZ_CHECK(mtConnected.MatchesPartial(&mtOut));
    FUZZ_CHECK(pFilter->CheckTransform(&mtIn, &mtConnected) == S_OK);

    IMemAllocator* pUsed = pSink->UsedAllocator();
    FUZZ_CHECK(pUsed);
    ALLOCATOR_PROPERTIES props = {};
    FUZZ_CHECK(pUsed->GetProperties(&props) == S_OK);
    const uint64_t cbFrameIn = uint64_t(KitRowBytes(mtIn.subtype, bihIn.biWidth)) * uint64_t(AbsHeight(bihIn));
    if (props.cbBuffer > kMaxStreamBytes || props.cBuffers > 4 || cbFrameIn > uint64_t(kMaxStreamBytes))
        return;

    KitPtr<IMemInputPin> pReceive;
    FUZZ_CHECK(pFilter->In()->QueryInterface(IID_IMemInputPin, pReceive.OutVoid()) == S_OK);
    Streaming s{pFilter.Get(), pReceive.Get(), pSink.Get(), &graph, LONG(cbFrameIn), false, false, false,
                  pUsed == pSinkAllocator && cbSample != 0};
    for (int i = 0; i < kMaxSteps && in.Left() > 0; ++i)
        Step(in, s);
    FUZZ_CHECK(SUCCEEDED(graph.Stop()));
    // Every buffer the filter wrote stayed inside its bounds.
    if (pSinkAllocator && pUsed == pSinkAllocator)
        FUZZ_CHECK(pSinkAllocator->GuardReport().cOverruns == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzBytes in(data, size);
    Run(in);
    // Every filter, pin, enumerator and allocator of the run is gone again.
    FUZZ_CHECK(CBaseObject::ObjectsActive() == 0);
    return 0;
}
