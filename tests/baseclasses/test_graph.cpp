/*
 * Provides a small DirectShow chain for driving the base classes: a source, a recording transform
 * and a sink, joined by a bare graph object. A frame starts in CTestSource::Push, passes through
 * the base classes into CRecordingTransform::Transform and ends as a copied record in
 * CTestSinkPin::Receive. Tests steer the outcome through public members such as type lists, result
 * codes and hooks, then read back what happened from logs, counters and recorded samples. Rig ties
 * the parts together: types are set before pins connect, pins connect before the filters start,
 * and filters stop before anything is taken apart.
 */
#include "test_graph.h"

#include <algorithm>
#include <string>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bctest {

namespace {

// {6F0C3A5E-2B7D-4E51-9C1A-55D3E2A10B01} and neighbours: class ids of the test filters.
const GUID CLSID_TestSource = {0x6F0C3A5E, 0x2B7D, 0x4E51, {0x9C, 0x1A, 0x55, 0xD3, 0xE2, 0xA1, 0x0B, 0x01}};
const GUID CLSID_TestSink = {0x6F0C3A5E, 0x2B7D, 0x4E51, {0x9C, 0x1A, 0x55, 0xD3, 0xE2, 0xA1, 0x0B, 0x02}};
const GUID CLSID_RecordingTransform = {0x6F0C3A5E, 0x2B7D, 0x4E51, {0x9C, 0x1A, 0x55, 0xD3, 0xE2, 0xA1, 0x0B, 0x03}};

const char* DirName(PIN_DIRECTION dir)
{
    return dir == PINDIR_INPUT ? "in" : "out";
}

// Gives log entries a readable type, so tag 1 on the input side appears as "SetMediaType(in,1)"
// and a missing type as "null".
std::string TagText(const CMediaType* pmt)
{
    return pmt ? std::to_string(int(TagOf(*pmt))) : std::string("null");
}

} // namespace

// The format block is four bytes with the tag first, although the format type says
// FORMAT_VideoInfo, so it must not be read as a VIDEOINFOHEADER. Media type comparison includes
// the format block, which keeps RGB32 with tag 10 different from RGB32 with tag 20.
CMediaType MakeType(const GUID& subtype, BYTE tag)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetSampleSize(kFrameBytes);
    BYTE format[4] = {tag, 0, 0, 0};
    mt.SetFormat(format, sizeof(format));
    return mt;
}

BYTE TagOf(const AM_MEDIA_TYPE& mt)
{
    // A type without a format block reads as 0, so 0 cannot serve as a distinguishable tag.
    return mt.pbFormat && mt.cbFormat > 0 ? mt.pbFormat[0] : 0;
}

void CCallLog::Add(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
}

std::vector<std::string> CCallLog::Take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> entries;
    // Swapping under the lock returns and empties the log in one step, so an entry added by
    // another thread lands either in this result or in the next one.
    entries.swap(m_entries);
    return entries;
}

std::vector<std::string> CCallLog::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

// ---- Graph ----

CTestGraph::~CTestGraph()
{
    // Filters still listed leave the graph before its reference is dropped, because that Release
    // may destroy the filter.
    for (IBaseFilter* pFilter : m_filters) {
        pFilter->JoinFilterGraph(nullptr, nullptr);
        pFilter->Release();
    }
}

STDMETHODIMP CTestGraph::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Both bases derive from IUnknown. Answering IUnknown through IFilterGraph in every case keeps
    // the single identity pointer that COM requires.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph)
        *ppv = static_cast<IFilterGraph*>(this);
    else if (riid == IID_IMediaEventSink)
        *ppv = static_cast<IMediaEventSink*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP CTestGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (!pFilter)
        return E_POINTER;
    // Joining comes first, so a filter that refuses is neither referenced nor listed and needs no
    // undoing.
    const HRESULT hr = pFilter->JoinFilterGraph(this, pName);
    if (FAILED(hr))
        return hr;
    pFilter->AddRef();
    m_filters.push_back(pFilter);
    return S_OK;
}

STDMETHODIMP CTestGraph::RemoveFilter(IBaseFilter* pFilter)
{
    // The search compares raw pointers, so the caller must pass the same IBaseFilter pointer it
    // gave to AddFilter.
    auto it = std::find(m_filters.begin(), m_filters.end(), pFilter);
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    // The graph's reference goes last, since it may be the one keeping the filter alive during
    // JoinFilterGraph.
    pFilter->JoinFilterGraph(nullptr, nullptr);
    m_filters.erase(it);
    pFilter->Release();
    return S_OK;
}

STDMETHODIMP CTestGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt)
{
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    // The output pin leads the negotiation. A null pmt leaves the choice of type to the two pins.
    return ppinOut->Connect(ppinIn, pmt);
}

STDMETHODIMP CTestGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    // Events can arrive from streaming threads while a test copies the list through Events. The
    // parameters are stored as raw values and are not interpreted or freed.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({EventCode, EventParam1, EventParam2});
    return S_OK;
}

std::vector<Event> CTestGraph::Events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

// ---- Plain sample ----

STDMETHODIMP CPlainSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // A request for IMediaSample2 fails here, which makes the caller read the properties through
    // the individual getters.
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CPlainSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_buffer;
    return S_OK;
}

// m_hrTime selects the answer. A failure leaves both outputs untouched, and any success code other
// than S_OK replaces the stop time with start + 1, so a start of 500 yields 500 and 501.
STDMETHODIMP CPlainSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (FAILED(m_hrTime))
        return m_hrTime;
    *pTimeStart = m_tStart;
    *pTimeEnd = m_hrTime == S_OK ? m_tStop : m_tStart + 1;
    return m_hrTime;
}

STDMETHODIMP CPlainSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = m_pType ? CreateMediaType(m_pType) : nullptr;
    // S_FALSE with a null pointer means the sample carries no type change, so callers must test
    // for S_OK and not merely for success.
    return m_pType ? S_OK : S_FALSE;
}

STDMETHODIMP CPlainSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (!m_bMediaTimes)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_mStart;
    *pTimeEnd = m_mStop;
    return S_OK;
}

// ---- Seeking upstream ----

namespace {

std::string GuidName(const GUID* pFormat)
{
    if (!pFormat)
        return "null";
    if (*pFormat == TIME_FORMAT_MEDIA_TIME)
        return "media";
    if (*pFormat == TIME_FORMAT_FRAME)
        return "frame";
    return "other";
}

// The %g format drops trailing zeros, so 2.0 is logged as "2" and 1.5 as "1.5", which keeps
// expected log strings short.
std::string Num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

STDMETHODIMP CUpstreamSeeking::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered through IMediaSeeking even when m_bSeeking is false, so identity does
    // not change with the switches. IDispatch follows m_bPosition because IMediaPosition derives
    // from it.
    if (riid == IID_IUnknown || (m_bSeeking && riid == IID_IMediaSeeking))
        *ppv = static_cast<IMediaSeeking*>(this);
    else if (m_bPosition && (riid == IID_IMediaPosition || riid == IID_IDispatch))
        *ppv = static_cast<IMediaPosition*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP CUpstreamSeeking::GetCapabilities(DWORD* p)
{
    m_log.Add("GetCapabilities");
    *p = 0x37;
    // The out value has been written even if m_hr is a failure. The other getters of this class
    // behave the same way.
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::CheckCapabilities(DWORD* p)
{
    // The request is logged before it is masked: an input of 0x0F is logged as 15 and comes back
    // as 0x07.
    m_log.Add("CheckCapabilities " + std::to_string(*p));
    *p &= 0x37;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::IsFormatSupported(const GUID* pFormat)
{
    m_log.Add("IsFormatSupported " + GuidName(pFormat));
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::QueryPreferredFormat(GUID* pFormat)
{
    m_log.Add("QueryPreferredFormat");
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetTimeFormat(GUID* pFormat)
{
    // The answer differs from the one in QueryPreferredFormat, so a caller that mixes up the two
    // methods gets a visibly different format.
    m_log.Add("GetTimeFormat");
    *pFormat = TIME_FORMAT_FRAME;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::IsUsingTimeFormat(const GUID* pFormat)
{
    m_log.Add("IsUsingTimeFormat " + GuidName(pFormat));
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::SetTimeFormat(const GUID* pFormat)
{
    m_log.Add("SetTimeFormat " + GuidName(pFormat));
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetDuration(LONGLONG* p)
{
    // Read in 100 ns units the value is 4 seconds, matching get_Duration. The stop position of
    // 30000000 matches the 3.0 of get_StopTime in the same way.
    m_log.Add("GetDuration");
    *p = 40000000;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetStopPosition(LONGLONG* p)
{
    m_log.Add("GetStopPosition");
    *p = 30000000;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetCurrentPosition(LONGLONG* p)
{
    m_log.Add("GetCurrentPosition");
    *p = 1234;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                 const GUID* pSourceFormat)
{
    // Converting 100 from frames to media time logs "ConvertTimeFormat media 100 frame" and
    // returns 200. The doubling shows that the result came from here.
    m_log.Add("ConvertTimeFormat " + GuidName(pTargetFormat) + " " + std::to_string(Source) + " " +
              GuidName(pSourceFormat));
    *pTarget = Source * 2;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                            DWORD dwStopFlags)
{
    // Logging precedes the overwrite below, so the entry holds the position the caller sent. With
    // a current position of 100, flags 9 and no stop, the entry is "SetPositions 100 9 null 0" and
    // the caller gets 777 back, because 9 includes AM_SEEKING_ReturnTime. The stop value is never
    // changed.
    m_log.Add("SetPositions " + (pCurrent ? std::to_string(*pCurrent) : "null") + " " +
              std::to_string(dwCurrentFlags) + " " + (pStop ? std::to_string(*pStop) : "null") + " " +
              std::to_string(dwStopFlags));
    if (pCurrent && (dwCurrentFlags & AM_SEEKING_ReturnTime))
        *pCurrent = 777;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    m_log.Add("GetPositions");
    *pCurrent = 11;
    *pStop = 22;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    m_log.Add("GetAvailable");
    *pEarliest = 0;
    *pLatest = 40000000;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::SetRate(double dRate)
{
    m_log.Add("SetRate " + Num(dRate));
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetRate(double* p)
{
    m_log.Add("GetRate");
    *p = 1.5;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetPreroll(LONGLONG* p)
{
    m_log.Add("GetPreroll");
    *p = 5;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::GetTypeInfoCount(UINT* p)
{
    m_log.Add("GetTypeInfoCount");
    *p = 1;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::get_Duration(REFTIME* p)
{
    m_log.Add("get_Duration");
    *p = 4.0;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::put_CurrentPosition(REFTIME t)
{
    m_log.Add("put_CurrentPosition " + Num(t));
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::get_CurrentPosition(REFTIME* p)
{
    m_log.Add("get_CurrentPosition");
    *p = 0.25;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::get_StopTime(REFTIME* p)
{
    m_log.Add("get_StopTime");
    *p = 3.0;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::put_StopTime(REFTIME t)
{
    m_log.Add("put_StopTime " + Num(t));
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::get_PrerollTime(REFTIME* p)
{
    m_log.Add("get_PrerollTime");
    *p = 0.5;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::put_PrerollTime(REFTIME t)
{
    m_log.Add("put_PrerollTime " + Num(t));
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::put_Rate(double r)
{
    m_log.Add("put_Rate " + Num(r));
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::get_Rate(double* p)
{
    // GetRate answers 1.5 and this method 2.0, so a test can tell which of the two interfaces
    // supplied a rate.
    m_log.Add("get_Rate");
    *p = 2.0;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::CanSeekForward(LONG* p)
{
    // Automation booleans use -1 for true, while the 0 in CanSeekBackward is false.
    m_log.Add("CanSeekForward");
    *p = -1;
    return m_hr;
}

STDMETHODIMP CUpstreamSeeking::CanSeekBackward(LONG* p)
{
    m_log.Add("CanSeekBackward");
    *p = 0;
    return m_hr;
}

// ---- Source ----

CTestSourcePin::CTestSourcePin(CTestSource* pFilter, HRESULT* phr)
    : CBaseOutputPin(nullptr, pFilter, &pFilter->m_csFilter, phr, L"Source")
{
}

HRESULT CTestSourcePin::CheckMediaType(const CMediaType* pmt)
{
    // The whole type must match, tag included, so the right subtype with another tag is refused.
    for (const CMediaType& mt : m_types) {
        if (mt == *pmt)
            return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    // Negative positions are caught before the cast, which would turn -1 into a huge index and
    // report the end of the list instead of a bad argument. The end of the list is itself a
    // success code, so callers must compare with S_OK.
    if (iPosition < 0)
        return E_INVALIDARG;
    if (size_t(iPosition) >= m_types.size())
        return VFW_S_NO_MORE_ITEMS;
    *pMediaType = m_types[size_t(iPosition)];
    return S_OK;
}

HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    pProps->cBuffers = 2;
    pProps->cbBuffer = kFrameBytes;
    pProps->cbPrefix = 0;
    // An alignment already requested is kept. Zero or less becomes 1, the smallest valid
    // alignment.
    if (pProps->cbAlign <= 0)
        pProps->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(pProps, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed while granting less than requested, so the actual values decide.
    // One buffer is enough although two were requested, but each must hold a full frame.
    return actual.cbBuffer >= kFrameBytes && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

STDMETHODIMP CTestSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // IUnknown is not forwarded, so the pin keeps its own identity. A refusal from m_pSeeking is
    // final, and the base is not asked afterwards.
    if (m_pSeeking && ppv && (riid == IID_IMediaSeeking || riid == IID_IMediaPosition)) {
        // The upstream object's own answer: it may offer either interface, or neither.
        return m_pSeeking->QueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTestSourcePin::Notify(IBaseFilter* pSender, Quality q)
{
    // The message ends here as handled. The counter is atomic because quality messages may arrive
    // on a streaming thread.
    ++m_cQualityNotifies;
    return S_OK;
}

// m_csFilter is constructed after the base, so the base constructor may store its address but must
// not lock it. The pin is created in the body, when the lock exists.
CTestSource::CTestSource() : CBaseFilter(nullptr, nullptr, &m_csFilter, CLSID_TestSource), m_pPin(nullptr)
{
    HRESULT hr = S_OK;
    m_pPin = new CTestSourcePin(this, &hr);
}

CTestSource::~CTestSource()
{
    // The thread delivers through m_pPin, so it must end before the pin is deleted. Destroying a
    // std::thread that is still joinable would also terminate the process.
    StopThread();
    delete m_pPin;
}

HRESULT CTestSource::Push(const FrameSpec& frame)
{
    IMediaSample* pSample = nullptr;
    // This can block until a buffer returns to the allocator, and it fails when the allocator is
    // decommitted, as after a stop.
    HRESULT hr = m_pPin->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    std::memset(pData, frame.fill, kFrameBytes);
    pSample->SetActualDataLength(kFrameBytes);
    // SetTime takes non-const pointers, so the values of the const frame are copied to locals.
    // Times, flags and type are then each set or cleared explicitly, and nothing depends on what a
    // recycled sample held before.
    REFERENCE_TIME tStart = frame.tStart, tStop = frame.tStop;
    if (frame.bTimes)
        pSample->SetTime(&tStart, frame.bStartOnly ? nullptr : &tStop);
    else
        pSample->SetTime(nullptr, nullptr);
    LONGLONG mStart = frame.mStart, mStop = frame.mStop;
    if (frame.bMediaTimes)
        pSample->SetMediaTime(&mStart, &mStop);
    else
        pSample->SetMediaTime(nullptr, nullptr);
    pSample->SetSyncPoint(frame.bSyncPoint);
    pSample->SetDiscontinuity(frame.bDiscontinuity);
    pSample->SetPreroll(frame.bPreroll);
    pSample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(frame.pType));
    hr = m_pPin->Deliver(pSample);
    // Our reference goes back whatever Deliver returned. DecideBufferSize asks for only two
    // buffers, so keeping samples would soon leave GetDeliveryBuffer waiting forever.
    pSample->Release();
    return hr;
}

void CTestSource::StartThread()
{
    // The flag is reset before the thread exists, so an earlier StopThread cannot end the new loop
    // at once. A running thread must be stopped first, since assigning over a joinable std::thread
    // terminates the process.
    m_bStop = false;
    m_thread = std::thread([this] {
        REFERENCE_TIME t = 0;
        while (!m_bStop) {
            FrameSpec frame;
            frame.tStart = t;
            frame.tStop = t + 1;
            frame.fill = BYTE(t);
            const HRESULT hr = Push(frame);
            // Time advances only when a frame is accepted: if frame 5 is refused, 5 is tried
            // again, so accepted frames carry gapless times. S_FALSE, the usual answer during a
            // flush, counts as a refusal too. The fill byte wraps to 0 at frame 256.
            if (hr == S_OK) {
                ++m_cPushed;
                ++t;
            } else {
                m_hrLastFailure = hr;
                // The short sleep keeps the loop from spinning while the filters are stopped or
                // flushing.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
    });
}

void CTestSource::StopThread()
{
    // Join waits for the Push in progress, so the caller must not hold a lock that delivery needs.
    // Calling this twice, or without a started thread, does nothing further.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// ---- Sink ----

CTestSinkPin::CTestSinkPin(CTestSink* pFilter, HRESULT* phr)
    : CBaseInputPin(nullptr, pFilter, &pFilter->m_csFilter, phr, L"Sink"), m_pSink(pFilter)
{
}

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt->majortype != MEDIATYPE_Video)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // By default m_types is only a list of proposals and any video type passes. With the switch
    // on, a type must equal one of them, tag included.
    if (!m_bAcceptOnlyProposed)
        return S_OK;
    for (const CMediaType& mt : m_types) {
        if (mt == *pmt)
            return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSinkPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (size_t(iPosition) >= m_types.size())
        return VFW_S_NO_MORE_ITEMS;
    *pMediaType = m_types[size_t(iPosition)];
    return S_OK;
}

STDMETHODIMP CTestSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!m_bHasRequirements)
        return E_NOTIMPL;
    *pProps = m_requirements;
    return S_OK;
}

STDMETHODIMP CTestSinkPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    // The pointer is noted before the base has its say, so it is recorded even if the base refuses
    // the allocator.
    m_pNotified = pAllocator;
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

STDMETHODIMP CTestSinkPin::Receive(IMediaSample* pSample)
{
    // The base checks state and format first. Any answer but S_OK, including S_FALSE while
    // flushing, leaves the sample unrecorded.
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    // Zeroing the record gives the times a defined value when GetTime or GetMediaTime fails. The
    // bytes are copied because the buffer may be reused once the source releases the sample.
    ReceivedSample rec = {};
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    const LONG cb = pSample->GetActualDataLength();
    if (pData && cb > 0)
        rec.data.assign(pData, pData + cb);
    rec.hrTime = pSample->GetTime(&rec.tStart, &rec.tStop);
    rec.hrMediaTime = pSample->GetMediaTime(&rec.mStart, &rec.mStop);
    rec.bSyncPoint = pSample->IsSyncPoint() == S_OK;
    rec.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
    rec.bPreroll = pSample->IsPreroll() == S_OK;
    AM_MEDIA_TYPE* pmt = nullptr;
    // Only S_OK with a pointer counts as an attached type. The returned copy belongs to this
    // method and is freed below, where null is allowed.
    rec.bHasType = pSample->GetMediaType(&pmt) == S_OK && pmt;
    DeleteMediaType(pmt);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(std::move(rec));
    }
    // The count rises after the record is stored, so a thread that sees ReceivedCount reach 3
    // finds at least three entries in Received.
    ++m_cReceived;
    return S_OK;
}

STDMETHODIMP CTestSinkPin::EndOfStream()
{
    // Logged before the hook runs, so anything the hook causes appears later in the log. The hook
    // runs on the delivering thread and delays the return to upstream.
    m_pSink->m_log.Add("EndOfStream");
    if (m_onEndOfStream)
        m_onEndOfStream();
    return S_OK;
}

STDMETHODIMP CTestSinkPin::BeginFlush()
{
    m_pSink->m_log.Add("BeginFlush");
    return CBaseInputPin::BeginFlush();
}

STDMETHODIMP CTestSinkPin::EndFlush()
{
    m_pSink->m_log.Add("EndFlush");
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTestSinkPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // The rate is logged as a whole percentage: a segment from 0 to 100 at rate 1.5 becomes
    // "NewSegment(0,100,150)".
    m_pSink->m_log.Add("NewSegment(" + std::to_string(tStart) + "," + std::to_string(tStop) + "," +
                       std::to_string(int(dRate * 100)) + ")");
    return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}

std::vector<ReceivedSample> CTestSinkPin::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

CTestSink::CTestSink() : CBaseFilter(nullptr, nullptr, &m_csFilter, CLSID_TestSink), m_pPin(nullptr)
{
    HRESULT hr = S_OK;
    m_pPin = new CTestSinkPin(this, &hr);
}

CTestSink::~CTestSink()
{
    // Deleting the pin in the destructor body keeps m_csFilter, whose address the pin holds, alive
    // until the pin is gone.
    delete m_pPin;
}

// ---- Transform filter under test ----

CRecordingTransform::CRecordingTransform(HRESULT* phr)
    : CTransformFilter(nullptr, nullptr, CLSID_RecordingTransform)
{
    // Both pins are created up front, before the base would make its own on demand. Input() relies
    // on this, because it casts m_pInput to CRecordingInputPin without a check.
    m_pOutput = new CTransformOutputPin(nullptr, this, phr, L"Out");
    m_pInput = new CRecordingInputPin(this, phr);
}

CRecordingTransform::~CRecordingTransform() = default;

HRESULT CRecordingTransform::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    ++m_cTransforms;
    // Samples should arrive only between StartStreaming and StopStreaming. A call outside that
    // span is remembered for the test and still processed.
    if (!m_bStreaming)
        m_bTransformWhileStopped = true;
    BYTE* pSrc = nullptr;
    BYTE* pDst = nullptr;
    pIn->GetPointer(&pSrc);
    pOut->GetPointer(&pDst);
    // The copy is limited by both the input's data length and the output's capacity. It takes
    // place even when m_hrTransform is set to a failure, since the result only affects the return
    // value.
    const LONG cb = std::min(pIn->GetActualDataLength(), pOut->GetSize());
    if (pSrc && pDst && cb > 0)
        std::memcpy(pDst, pSrc, size_t(cb));
    pOut->SetActualDataLength(cb);
    return m_hrTransform;
}

HRESULT CRecordingTransform::CheckInputType(const CMediaType* mtIn)
{
    m_log.Add("CheckInputType(" + TagText(mtIn) + ")");
    const BYTE tag = TagOf(*mtIn);
    // The hook runs before the verdict, so it can act in the middle of a negotiation or even
    // change the refused tags for this very call.
    if (m_onCheckInputType)
        m_onCheckInputType(tag);
    return std::count(m_refusedInputTags.begin(), m_refusedInputTags.end(), tag) ? E_INVALIDARG : S_OK;
}

HRESULT CRecordingTransform::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    m_log.Add("CheckTransform(" + TagText(mtIn) + "," + TagText(mtOut) + ")");
    // Only the output tag decides. With 10 refused, the sink's first type fails while its second,
    // 11, still passes.
    const BYTE tag = TagOf(*mtOut);
    return std::count(m_refusedOutputTags.begin(), m_refusedOutputTags.end(), tag) ? E_INVALIDARG : S_OK;
}

HRESULT CRecordingTransform::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp)
{
    m_log.Add("DecideBufferSize");
    m_decideAllocators.push_back(pAllocator);
    // The request is copied before it is overwritten below, so the record shows what the base
    // really passed in.
    m_decideRequests.push_back(*pProp);
    // Scribble over the request, as a filter may, so a retry shows whether it got a fresh one.
    pProp->cbAlign = 77;
    pProp->cBuffers = 1;
    pProp->cbBuffer = kFrameBytes;
    pProp->cbPrefix = 0;
    // Each call consumes one queued result: a single E_FAIL makes the first call fail and lets the
    // second continue. A queued success is also used up but changes nothing. A failing call
    // returns with the scribbled values still in pProp.
    if (!m_decideResults.empty()) {
        const HRESULT hr = m_decideResults.front();
        m_decideResults.erase(m_decideResults.begin());
        if (FAILED(hr))
            return hr;
    }
    pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    return pAllocator->SetProperties(pProp, &actual);
}

HRESULT CRecordingTransform::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    m_log.Add("GetMediaType(" + std::to_string(iPosition) + ")");
    if (iPosition < 0)
        return E_INVALIDARG;
    if (size_t(iPosition) >= m_outputTypes.size())
        return VFW_S_NO_MORE_ITEMS;
    *pMediaType = m_outputTypes[size_t(iPosition)];
    return S_OK;
}

HRESULT CRecordingTransform::StartStreaming()
{
    m_log.Add("StartStreaming");
    if (m_onStreamingChange)
        m_onStreamingChange();
    // The flag changes only after the hook and only on success, so a Transform running during the
    // hook is marked as having run while stopped.
    if (SUCCEEDED(m_hrStartStreaming))
        m_bStreaming = true;
    return m_hrStartStreaming;
}

HRESULT CRecordingTransform::StopStreaming()
{
    m_log.Add("StopStreaming");
    if (m_onStreamingChange)
        m_onStreamingChange();
    // A failing stop leaves m_bStreaming set, so later samples are not reported as arriving while
    // stopped.
    if (FAILED(m_hrStopStreaming))
        return m_hrStopStreaming;
    m_bStreaming = false;
    return S_OK;
}

HRESULT CRecordingTransform::AlterQuality(Quality q)
{
    m_log.Add("AlterQuality");
    // With the default S_FALSE the base passes the message on upstream, where the source pin
    // counts it. S_OK ends it here.
    return m_hrAlterQuality;
}

HRESULT CRecordingTransform::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    m_log.Add(std::string("SetMediaType(") + DirName(direction) + "," + TagText(pmt) + ")");
    return S_OK;
}

HRESULT CRecordingTransform::CheckConnect(PIN_DIRECTION dir, IPin* pPin)
{
    m_log.Add(std::string("CheckConnect(") + DirName(dir) + ")");
    // Index 0 holds the answer for the input side and 1 for the output side, as in
    // m_hrCompleteConnect.
    return m_hrCheckConnect[dir == PINDIR_INPUT ? 0 : 1];
}

HRESULT CRecordingTransform::BreakConnect(PIN_DIRECTION dir)
{
    m_log.Add(std::string("BreakConnect(") + DirName(dir) + ")");
    return S_OK;
}

HRESULT CRecordingTransform::CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin)
{
    m_log.Add(std::string("CompleteConnect(") + DirName(direction) + ")");
    return m_hrCompleteConnect[direction == PINDIR_INPUT ? 0 : 1];
}

Rig::Rig()
{
    HRESULT hr = S_OK;
    pSource = new CTestSource();
    pFilter = new CRecordingTransform(&hr);
    pSink = new CTestSink();
    // Base class objects start with a count of zero. The rig takes its own references before the
    // graph does, so RemoveFilter cannot destroy a filter the rig still uses.
    pSource->AddRef();
    pFilter->AddRef();
    pSink->AddRef();
    // Every proposal has its own tag, so a logged 10 shows that RGB32 came from the sink and 20
    // that the transform offered it.
    pSource->Pin()->m_types = {MakeType(MEDIASUBTYPE_YUY2, kSourceTag)};
    pSink->Pin()->m_types = {MakeType(MEDIASUBTYPE_RGB32, kSinkTagA), MakeType(MEDIASUBTYPE_RGB24, kSinkTagB)};
    pFilter->m_outputTypes = {MakeType(MEDIASUBTYPE_RGB32, kOwnTagA), MakeType(MEDIASUBTYPE_RGB24, kOwnTagB)};
    graph.AddFilter(pSource, L"source");
    graph.AddFilter(pFilter, L"transform");
    graph.AddFilter(pSink, L"sink");
}

Rig::~Rig()
{
    // Stopping comes first because pins refuse to disconnect while their filter is active. It also
    // decommits the allocators, which frees a Push waiting for a buffer so that StopThread can
    // join.
    StopAll();
    pSource->StopThread();
    // Disconnect releases only the pin it is called on, so both ends of each connection are
    // disconnected.
    pSource->Pin()->Disconnect();
    pFilter->Input()->Disconnect();
    pFilter->Output()->Disconnect();
    pSink->Pin()->Disconnect();
    graph.RemoveFilter(pSource);
    graph.RemoveFilter(pFilter);
    graph.RemoveFilter(pSink);
    // The graph has let go by now, so these normally destroy the filters. The graph member itself
    // is destroyed after this body, with its filter list empty.
    pSource->Release();
    pFilter->Release();
    pSink->Release();
}

HRESULT Rig::ConnectInput()
{
    return graph.ConnectDirect(pSource->Pin(), pFilter->Input(), nullptr);
}

HRESULT Rig::ConnectOutput(const AM_MEDIA_TYPE* pmt)
{
    return graph.ConnectDirect(pFilter->Output(), pSink->Pin(), pmt);
}

HRESULT Rig::ConnectAll()
{
    // The input goes first because the transform checks output types against its input type. If it
    // fails, the output is not attempted.
    const HRESULT hr = ConnectInput();
    return FAILED(hr) ? hr : ConnectOutput();
}

HRESULT Rig::PauseAll()
{
    // The first failure ends the sequence and leaves the filters before it paused, so the caller
    // still needs StopAll. S_FALSE, meaning a transition not yet complete, counts as success.
    HRESULT hr = pSink->Pause();
    if (SUCCEEDED(hr))
        hr = pFilter->Pause();
    if (SUCCEEDED(hr))
        hr = pSource->Pause();
    return hr;
}

HRESULT Rig::RunAll()
{
    HRESULT hr = pSink->Run(0);
    if (SUCCEEDED(hr))
        hr = pFilter->Run(0);
    if (SUCCEEDED(hr))
        hr = pSource->Run(0);
    return hr;
}

void Rig::StopAll()
{
    // The transform stops while the source may still be delivering, so a stop can meet a sample in
    // flight. The source's thread keeps running and retrying until StopThread.
    pFilter->Stop();
    pSource->Stop();
    pSink->Stop();
}

} // namespace bctest
