// A small graph for exercising the base classes: a source and a sink built on them, a transform
// filter that records every call the base makes into it, and a graph object that records events.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baseclasses/baseclasses.h"

namespace bctest {

// 16-byte frames of one byte per pixel: enough to see data pass through unchanged.
const LONG kFrameBytes = 16;

// A video type whose format block is just a tag byte, so each type can be told apart.
CMediaType MakeType(const GUID& subtype, BYTE tag);
BYTE TagOf(const AM_MEDIA_TYPE& mt);

// Thread-safe list of what happened, in order.
class CCallLog {
public:
    void Add(const std::string& entry);
    std::vector<std::string> Take();
    std::vector<std::string> Snapshot() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// ---- Graph ----

struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// Lives on the test's stack; its reference count is only checked, never used to delete it.
class CTestGraph : public IFilterGraph, public IMediaEventSink {
public:
    ~CTestGraph();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }

    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin* ppin) override { return ppin ? ppin->Disconnect() : E_POINTER; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }

    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    std::vector<Event> Events() const;
    LONG RefCount() const { return m_cRef; }

private:
    std::atomic<LONG> m_cRef{0};
    std::vector<IBaseFilter*> m_filters;
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

// A sample that offers IMediaSample only, as samples from older allocators do; its buffer and
// properties are set directly by the test.
class CPlainSample : public IMediaSample {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override { return LONG(sizeof(m_buffer)); }
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP IsSyncPoint() override { return m_bSyncPoint ? S_OK : S_FALSE; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsPreroll() override { return m_bPreroll ? S_OK : S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return kFrameBytes; }
    STDMETHODIMP SetActualDataLength(LONG) override { return E_NOTIMPL; }
    // A fresh copy each call, which the caller frees.
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return m_bDiscontinuity ? S_OK : S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

    int m_cRef = 1;
    BYTE m_buffer[kFrameBytes] = {};
    HRESULT m_hrTime = S_OK;  // S_OK, VFW_S_NO_STOP_TIME or VFW_E_SAMPLE_TIME_NOT_SET
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    bool m_bMediaTimes = false;
    LONGLONG m_mStart = 0;
    LONGLONG m_mStop = 0;
    bool m_bSyncPoint = false;
    bool m_bPreroll = false;
    bool m_bDiscontinuity = false;
    const AM_MEDIA_TYPE* m_pType = nullptr;
};

// ---- Seeking upstream ----

// What an upstream pin answers for seeking and position control: every call is logged with its
// arguments ("SetPositions 100 1 200 0"), out values are filled with fixed values and each call
// returns m_hr. Lives as long as the test's source; references are a formality.
class CUpstreamSeeking : public IMediaSeeking, public IMediaPosition {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }

    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP get_Duration(REFTIME* plength) override;
    STDMETHODIMP put_CurrentPosition(REFTIME llTime) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;
    STDMETHODIMP get_StopTime(REFTIME* pllTime) override;
    STDMETHODIMP put_StopTime(REFTIME llTime) override;
    STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override;
    STDMETHODIMP put_PrerollTime(REFTIME llTime) override;
    STDMETHODIMP put_Rate(double dRate) override;
    STDMETHODIMP get_Rate(double* pdRate) override;
    STDMETHODIMP CanSeekForward(LONG* pCanSeekForward) override;
    STDMETHODIMP CanSeekBackward(LONG* pCanSeekBackward) override;

    // Which of the two interfaces QueryInterface hands out.
    bool m_bSeeking = true;
    bool m_bPosition = true;
    HRESULT m_hr = S_OK;
    std::atomic<int> m_cRef{0};
    CCallLog m_log;
};

// ---- Source ----

class CTestSource;

class CTestSourcePin : public CBaseOutputPin {
public:
    CTestSourcePin(CTestSource* pFilter, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

    // Quality messages that came back upstream.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    // Seeking and position control from m_pSeeking when it is set.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    std::vector<CMediaType> m_types;
    CUpstreamSeeking* m_pSeeking = nullptr;
    std::atomic<int> m_cQualityNotifies{0};
};

// What one pushed frame carries.
struct FrameSpec {
    BYTE fill = 0x5A;
    bool bTimes = true;
    bool bStartOnly = false;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    bool bMediaTimes = false;
    LONGLONG mStart = 0;
    LONGLONG mStop = 0;
    bool bSyncPoint = true;
    bool bDiscontinuity = false;
    bool bPreroll = false;
    const AM_MEDIA_TYPE* pType = nullptr;
};

class CTestSource : public CBaseFilter {
public:
    CTestSource();
    ~CTestSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }

    // Delivers one frame downstream from the source's allocator; the result is Receive's.
    HRESULT Push(const FrameSpec& frame);

    // Streaming thread: pushes frames until StopThread. Frames refused because the filter is not
    // running are counted, not fatal.
    void StartThread();
    void StopThread();
    int Pushed() const { return m_cPushed; }
    HRESULT LastFailure() const { return m_hrLastFailure; }

    CTestSourcePin* Pin() { return m_pPin; }

    CCritSec m_csFilter;

private:
    CTestSourcePin* m_pPin;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_cPushed{0};
    std::atomic<HRESULT> m_hrLastFailure{S_OK};
};

// ---- Sink ----

class CTestSink;

struct ReceivedSample {
    std::vector<BYTE> data;
    HRESULT hrTime;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    HRESULT hrMediaTime;
    LONGLONG mStart;
    LONGLONG mStop;
    bool bSyncPoint;
    bool bDiscontinuity;
    bool bPreroll;
    bool bHasType;
};

class CTestSinkPin : public CBaseInputPin {
public:
    CTestSinkPin(CTestSink* pFilter, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Types proposed, and whether any video type is accepted or only those proposed.
    std::vector<CMediaType> m_types;
    bool m_bAcceptOnlyProposed = false;
    bool m_bHasRequirements = false;
    ALLOCATOR_PROPERTIES m_requirements = {};
    IMemAllocator* m_pNotified = nullptr;  // last allocator announced, not referenced
    // Run inside EndOfStream, as a renderer asks upstream for positions there.
    std::function<void()> m_onEndOfStream;

    std::vector<ReceivedSample> Received() const;
    int ReceivedCount() const { return m_cReceived; }

private:
    CTestSink* m_pSink;
    mutable std::mutex m_mutex;
    std::vector<ReceivedSample> m_received;
    std::atomic<int> m_cReceived{0};
};

class CTestSink : public CBaseFilter {
public:
    CTestSink();
    ~CTestSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }

    CTestSinkPin* Pin() { return m_pPin; }
    CCallLog m_log;
    CCritSec m_csFilter;

private:
    CTestSinkPin* m_pPin;
};

// ---- Transform filter under test ----

// The transform's input pin, with a hook run after each deactivation.
class CRecordingInputPin : public CTransformInputPin {
public:
    CRecordingInputPin(CTransformFilter* pFilter, HRESULT* phr) : CTransformInputPin(nullptr, pFilter, phr, L"In") {}
    HRESULT Inactive() override
    {
        const HRESULT hr = CTransformInputPin::Inactive();
        if (m_onInactive)
            m_onInactive();
        return hr;
    }
    std::function<void()> m_onInactive;
};

// Records each call the base classes make into it and answers with configurable results.
class CRecordingTransform : public CTransformFilter {
public:
    explicit CRecordingTransform(HRESULT* phr);
    ~CRecordingTransform() override;

    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT AlterQuality(Quality q) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin) override;
    HRESULT BreakConnect(PIN_DIRECTION dir) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;

    CRecordingInputPin* Input() { return static_cast<CRecordingInputPin*>(m_pInput); }
    CTransformOutputPin* Output() { return m_pOutput; }
    FILTER_STATE CurrentState() const { return State(); }

    // Answers. Tags refused by CheckInputType / CheckTransform (output side).
    std::vector<BYTE> m_refusedInputTags;
    std::vector<BYTE> m_refusedOutputTags;
    std::vector<CMediaType> m_outputTypes;
    // Results of DecideBufferSize, one per call, then S_OK.
    std::vector<HRESULT> m_decideResults;
    HRESULT m_hrStartStreaming = S_OK;
    HRESULT m_hrStopStreaming = S_OK;
    // Run inside StartStreaming and StopStreaming, while the base holds its locks.
    std::function<void()> m_onStreamingChange;
    // Run inside CheckInputType with the type's tag.
    std::function<void(BYTE)> m_onCheckInputType;
    HRESULT m_hrTransform = S_OK;
    HRESULT m_hrAlterQuality = S_FALSE;
    HRESULT m_hrCheckConnect[2] = {S_OK, S_OK};
    HRESULT m_hrCompleteConnect[2] = {S_OK, S_OK};
    // Allocators DecideBufferSize was given, in order, and the properties it saw.
    std::vector<IMemAllocator*> m_decideAllocators;
    std::vector<ALLOCATOR_PROPERTIES> m_decideRequests;
    // Whether the streaming members were consistent whenever Transform ran.
    std::atomic<bool> m_bTransformWhileStopped{false};
    std::atomic<int> m_cTransforms{0};

    CCallLog m_log;

private:
    std::atomic<bool> m_bStreaming{false};
};

// Tags of the types each filter proposes: the source's input type 1; the sink proposes 10
// (RGB32) and 11 (RGB24); the transform proposes 20 (RGB32) and 21 (RGB24).
enum : BYTE { kSourceTag = 1, kSinkTagA = 10, kSinkTagB = 11, kOwnTagA = 20, kOwnTagB = 21 };

// A fresh source, transform and sink joined to a graph, torn down (disconnected, removed,
// released) by the destructor.
struct Rig {
    Rig();
    ~Rig();

    HRESULT ConnectInput();
    HRESULT ConnectOutput(const AM_MEDIA_TYPE* pmt = nullptr);
    HRESULT ConnectAll();
    // Downstream first, as a graph does, so every filter is ready when samples arrive.
    HRESULT PauseAll();
    HRESULT RunAll();
    void StopAll();

    CTestGraph graph;
    CTestSource* pSource;
    CRecordingTransform* pFilter;
    CTestSink* pSink;
};

} // namespace bctest
