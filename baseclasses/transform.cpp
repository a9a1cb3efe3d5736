/*
 * Carries each input sample through a one-in, one-out filter: the input pin's Receive takes the
 * receive lock, lets its base check the sample and calls the filter's Receive, which gets an
 * output buffer, runs Transform and delivers the result. The pins keep little logic of their own;
 * they combine the base pin's step with a filter hook, and the order of the two differs from
 * method to method. Stop, Pause and the flush calls arrive under the filter lock while samples
 * flow under the receive lock. For that reason code running under the receive lock must not wait
 * for the filter lock.
 */
#include "baseclasses/transform.h"

#include <cstddef>
#include <new>

namespace {

// Flags shared between the application thread (state changes) and the streaming thread.
BOOL LoadFlag(const BOOL* pFlag)
{
    // The acquire load pairs with the release store in StoreFlag, because Pause clears these flags
    // without holding the receive lock while Receive may be reading them.
    return __atomic_load_n(pFlag, __ATOMIC_ACQUIRE);
}

void StoreFlag(BOOL* pFlag, BOOL bValue)
{
    __atomic_store_n(pFlag, bValue, __ATOMIC_RELEASE);
}

} // namespace

// ---- Input pin ----

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                       LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{
}

// Any answer other than S_OK is a refusal, and success codes are turned into an error so that
// callers testing with FAILED see it: S_FALSE becomes VFW_E_TYPE_NOT_ACCEPTED, while E_OUTOFMEMORY
// is returned unchanged.
HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
    if (hr != S_OK)
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
    // With the output already connected, a new input type must also work with the output type in
    // use. Otherwise reconnecting the input could leave a pair the filter cannot convert.
    if (pOutput && pOutput->IsConnected()) {
        hr = m_pTransformFilter->CheckTransform(pmt, &pOutput->CurrentMediaType());
        if (hr != S_OK)
            return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    return S_OK;
}

// The base goes first, so the filter's hook hears only of types the base pin has taken.
HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin)
{
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The hook's result is ignored: a disconnection cannot be refused, and the base must do its
    // part in either case.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin)
{
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::CheckStreaming()
{
    CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
    if (!pOutput || !pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseInputPin::CheckStreaming();
}

// The base call has to come first, since the filter's Receive works from this pin's SampleProps
// and not from the sample's own properties. Only S_OK leads to the filter; S_FALSE or an error
// goes straight back upstream. The receive lock is held until the output sample has been
// delivered, so a slow downstream filter also delays whoever wants this lock.
STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr == S_OK)
        hr = m_pTransformFilter->Receive(pSample);
    return hr;
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    // Waiting for the receive lock keeps the end of stream behind a sample that is still being
    // transformed. If CheckStreaming returns anything but S_OK, the notice is not passed on.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->EndOfStream();
}

// Takes the filter lock and not the receive lock. A streaming thread may be blocked inside Receive
// with the receive lock held, and the flush is what sets it free, so waiting for that lock here
// could deadlock. The base call comes before the downstream one, so this pin is already flushing
// when downstream begins.
STDMETHODIMP CTransformInputPin::BeginFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
    if (!IsConnected() || !pOutput || !pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

// The reverse order of BeginFlush: downstream leaves the flush first, and only then does this pin
// take samples again. Otherwise a new sample could reach a downstream pin that is still flushing.
STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    CTransformOutputPin* pOutput = m_pTransformFilter->m_pOutput;
    if (!IsConnected() || !pOutput || !pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// ---- Output pin ----

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter),
      m_pPosition(nullptr)
{
}

CTransformOutputPin::~CTransformOutputPin()
{
    // Deleted and not released, because the object was built with the pin's owner as its outer
    // unknown and so has no lifetime of its own. It may be null if nobody asked for seeking.
    delete m_pPosition;
}

// One CPosPassThru answers for both seeking interfaces; other interfaces go to the base. The
// object is created without a lock and published by compare-and-swap.
STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IMediaSeeking && riid != IID_IMediaPosition)
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    // Any thread may ask first: the object that loses the race to be published is thrown away.
    CPosPassThru* pPosition = __atomic_load_n(&m_pPosition, __ATOMIC_ACQUIRE);
    if (!pPosition) {
        HRESULT hr = S_OK;
        CPosPassThru* pNew = new (std::nothrow)
            CPosPassThru(nullptr, GetOwner(), &hr, m_pTransformFilter->m_pInput);
        if (!pNew) {
            *ppv = nullptr;
            return E_OUTOFMEMORY;
        }
        // The failed object is not published, so a later request tries again from the start.
        if (FAILED(hr)) {
            delete pNew;
            *ppv = nullptr;
            return hr;
        }
        CPosPassThru* pExpected = nullptr;
        // The swap succeeds only while m_pPosition is still null. If two threads each build an
        // object, the second finds the pointer set, receives the winner's address in pExpected,
        // deletes its own and uses the winner's.
        if (__atomic_compare_exchange_n(&m_pPosition, &pExpected, pNew, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            pPosition = pNew;
        } else {
            delete pNew;
            pPosition = pExpected;
        }
    }
    return pPosition->NonDelegatingQueryInterface(riid, ppv);
}

// The output type is judged against the input's current type, so the input has to be connected
// first.
HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmtOut)
{
    CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    if (!pInput || !pInput->IsConnected())
        return E_INVALIDARG;
    const HRESULT hr = m_pTransformFilter->CheckTransform(&pInput->CurrentMediaType(), pmtOut);
    if (hr != S_OK)
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    return S_OK;
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin)
{
    CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    if (!pInput || !pInput->IsConnected())
        return E_UNEXPECTED;
    const HRESULT hr = CBaseOutputPin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
}

STDMETHODIMP CTransformOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    // This is the filter lock, handed to the base in the constructor. Holding it across both steps
    // keeps the input's connection state from changing between the base's attempt and the test
    // below.
    CAutoLock lock(m_pLock);
    const HRESULT hr = CBaseOutputPin::Connect(pReceivePin, pmt);
    // Every candidate meets CheckConnect's refusal; with no candidate at all (a downstream pin that
    // proposes no type) the connection is refused for the same reason.
    CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    if (hr == VFW_E_NO_ACCEPTABLE_TYPES && (!pInput || !pInput->IsConnected()))
        return E_UNEXPECTED;
    return hr;
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProps);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    // A success code that ends an enumeration: a caller listing types sees an empty list and not
    // an error.
    if (!pInput || !pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter* pSender, Quality q)
{
    // Only S_FALSE means that the filter left the message alone. S_OK or an error ends it here,
    // and the sender gets that code.
    const HRESULT hr = m_pTransformFilter->AlterQuality(q);
    if (hr != S_FALSE)
        return hr;
    CTransformInputPin* pInput = m_pTransformFilter->m_pInput;
    if (!pInput)
        return VFW_E_NOT_FOUND;
    return pInput->PassNotify(q);
}

// ---- Filter ----

CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid),
      m_bEOSDelivered(FALSE),
      m_bSampleSkipped(FALSE),
      m_bQualityChanged(FALSE),
      m_pInput(nullptr),
      m_pOutput(nullptr),
      m_bNextOutputType(FALSE)
{
}

CTransformFilter::~CTransformFilter()
{
    delete m_pInput;
    delete m_pOutput;
}

int CTransformFilter::GetPinCount()
{
    return 2;
}

// Creates both pins on the first call, whatever n is: GetPin(5) on a new filter makes both and
// then returns null. Pins that exist already are kept, so repeated calls return the same pointers.
CBasePin* CTransformFilter::GetPin(int n)
{
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow) CTransformInputPin(nullptr, this, &hr, L"XForm In");
        if (!m_pInput)
            return nullptr;
        // A constructor cannot return an error, so it reports one through hr. The pointer is
        // cleared to let a later call try again and to keep the destructor from deleting the pin
        // twice.
        if (FAILED(hr)) {
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (!m_pOutput) {
        HRESULT hr = S_OK;
        m_pOutput = new (std::nothrow) CTransformOutputPin(nullptr, this, &hr, L"XForm Out");
        if (m_pOutput && FAILED(hr)) {
            delete m_pOutput;
            m_pOutput = nullptr;
        }
        if (!m_pOutput) {
            // Both pins or neither: a filter with half its pins could not be connected anyway.
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock lockFilter(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    // Pause calls StartStreaming only when both pins are connected, so there is no streaming to
    // stop here and only the state changes.
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput || !m_pOutput->IsConnected()) {
        SetState(State_Stopped);
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    // Decommitting the input side first releases an upstream thread waiting for a buffer, so the
    // receive lock below cannot wait on a sample that never comes. Decommitting the output side
    // releases our own streaming thread when it waits in GetBuffer for a buffer downstream still
    // holds: otherwise the stop would wait for downstream to give one back.
    m_pInput->Inactive();
    if (IMemAllocator* pAllocator = m_pOutput->Allocator())
        pAllocator->Decommit();
    // Waits for a sample in progress to leave Receive. From here to the end no Transform can run,
    // which lets StopStreaming free what Transform uses.
    CAutoLock lockReceive(&m_csReceive);
    // A sample still in Receive while the input was deactivated may have set the error again.
    m_pInput->SetRunTimeError(false);
    m_pOutput->Inactive();
    m_bNextOutputType = FALSE;
    // On failure the state is left as it was, so another call to Stop goes through the whole
    // sequence again and does not return early.
    const HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        SetState(State_Stopped);
        m_bEOSDelivered = FALSE;
    }
    return hr;
}

// Starts streaming only on the way from stopped with both pins connected. Coming back from running
// matches none of the branches and goes straight to the base, so StartStreaming is not called
// twice in one run.
STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock lockFilter(&m_csFilter);
    HRESULT hr = S_OK;
    bool bStarted = false;
    if (m_State == State_Paused) {
        // Nothing to start.
    } else if (!m_pInput || !m_pInput->IsConnected()) {
        // Nothing will ever arrive: tell a connected downstream filter so at once.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            // The flag limits this to one notice until Stop clears it. Without it, going from
            // paused to running and back to paused would send a second end of stream.
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
    } else if (!m_pOutput || !m_pOutput->IsConnected()) {
        // Samples are refused with VFW_E_NOT_CONNECTED; no streaming to start.
    } else if (m_State == State_Stopped) {
        CAutoLock lockReceive(&m_csReceive);
        // Drops a type left over from an earlier run. This happens before StartStreaming, so a
        // type set inside that hook is kept for the first sample.
        m_bNextOutputType = FALSE;
        hr = StartStreaming();
        bStarted = SUCCEEDED(hr);
    }
    if (SUCCEEDED(hr)) {
        hr = CBaseFilter::Pause();
        if (FAILED(hr) && bStarted) {
            // The pins could not be activated: the filter stays stopped, so streaming stops again.
            CAutoLock lockReceive(&m_csReceive);
            StopStreaming();
        }
    }
    // Both flags are cleared on every call, even after a failure, so the next dropped sample can
    // raise EC_QUALITY_CHANGE again.
    StoreFlag(&m_bSampleSkipped, FALSE);
    StoreFlag(&m_bQualityChanged, FALSE);
    return hr;
}

// Fails by default, so a derived class must override this unless it replaces Receive altogether.
HRESULT CTransformFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::StartStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::StopStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::AlterQuality(Quality q)
{
    // S_FALSE makes the output pin's Notify send the message upstream; returning S_OK here would
    // swallow it.
    return S_FALSE;
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt)
{
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION dir, IPin* pPin)
{
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION dir)
{
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin)
{
    return S_OK;
}

// On success the caller owns one reference to the output sample; on failure *ppOutSample is null
// when the pointer itself was given. Times and flags come from the input pin's SampleProps, so
// this works only for the sample that pin has just received. Only the media times are read from
// pSample.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample)
{
    if (!ppOutSample)
        return E_POINTER;
    *ppOutSample = nullptr;
    if (!pSample)
        return E_POINTER;

    AM_SAMPLE2_PROPERTIES* const pProps = m_pInput->SampleProps();
    const DWORD dwInFlags = pProps->dwSampleFlags;
    // Tells the allocator what kind of frame is coming. If the previous sample was dropped and
    // this one is no sync point, both flags are set: 1 | 2 = 3.
    DWORD dwBufferFlags = LoadFlag(&m_bSampleSkipped) ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (!(dwInFlags & AM_SAMPLE_SPLICEPOINT))
        dwBufferFlags |= AM_GBF_NOTASYNCPOINT;

    IMediaSample* pOutSample = nullptr;
    // May block until a buffer is free, with the receive lock held; this is the wait that Stop
    // ends by decommitting the output allocator. A time that is not marked valid is passed as
    // null.
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOutSample, (dwInFlags & AM_SAMPLE_TIMEVALID) ? &pProps->tStart : nullptr,
                                              (dwInFlags & AM_SAMPLE_STOPVALID) ? &pProps->tStop : nullptr,
                                              dwBufferFlags);
    if (FAILED(hr))
        return hr;
    if (!pOutSample)
        return E_UNEXPECTED;

    IMediaSample2* pOut2 = nullptr;
    bool bSet = false;
    if (SUCCEEDED(pOutSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pOut2))) && pOut2) {
        // Everything up to the stream id in one call: flags, times and type-specific flags.
        const DWORD cbHead = DWORD(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId));
        AM_SAMPLE2_PROPERTIES outProps = {};
        // Reading the properties first keeps the output sample's own lActual, which lies inside
        // the copied head. The head is 32 bytes: four 4-byte fields and two 8-byte times.
        if (SUCCEEDED(pOut2->GetProperties(cbHead, reinterpret_cast<BYTE*>(&outProps)))) {
            outProps.cbData = cbHead;
            outProps.dwTypeSpecificFlags = pProps->dwTypeSpecificFlags;
            // The type-changed bit comes from the output sample and the other bits from the input.
            // With input flags 0x19 and output flags 0, the result is 0x11, so an input format
            // change is not announced as an output one.
            outProps.dwSampleFlags =
                (outProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) | (dwInFlags & ~DWORD(AM_SAMPLE_TYPECHANGED));
            outProps.tStart = pProps->tStart;
            outProps.tStop = pProps->tStop;
            bSet = SUCCEEDED(pOut2->SetProperties(cbHead, reinterpret_cast<const BYTE*>(&outProps)));
        }
        pOut2->Release();
    }
    // Reached when the sample has no IMediaSample2 or one of its two calls failed. The same facts
    // are set one by one, except the type-specific flags, which have no setter here.
    if (!bSet) {
        if (dwInFlags & AM_SAMPLE_TIMEVALID)
            pOutSample->SetTime(&pProps->tStart, (dwInFlags & AM_SAMPLE_STOPVALID) ? &pProps->tStop : nullptr);
        pOutSample->SetSyncPoint((dwInFlags & AM_SAMPLE_SPLICEPOINT) ? TRUE : FALSE);
        pOutSample->SetDiscontinuity((dwInFlags & AM_SAMPLE_DATADISCONTINUITY) ? TRUE : FALSE);
        pOutSample->SetPreroll((dwInFlags & AM_SAMPLE_PREROLL) ? TRUE : FALSE);
    }
    // Cleared only after the buffer request above has used the flag.
    if (dwInFlags & AM_SAMPLE_DATADISCONTINUITY)
        StoreFlag(&m_bSampleSkipped, FALSE);

    LONGLONG tMediaStart = 0, tMediaStop = 0;
    if (pSample->GetMediaTime(&tMediaStart, &tMediaStop) == S_OK)
        pOutSample->SetMediaTime(&tMediaStart, &tMediaStop);

    *ppOutSample = pOutSample;
    return S_OK;
}

// Runs with the receive lock held by the input pin. The input sample stays the caller's, while the
// output sample is released once on every path after it was obtained.
HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    AM_SAMPLE2_PROPERTIES* const pProps = m_pInput->SampleProps();
    // Data of another stream is not media to transform, so the sample itself goes downstream
    // unchanged.
    if (pProps->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(pSample);

    HRESULT hr = S_OK;
    if (pProps->dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
        // The input pin has checked the type; a copy of it outlives whatever the sample does.
        AM_MEDIA_TYPE* pmt = nullptr;
        if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
            hr = ReceiveInputType(static_cast<const CMediaType*>(pmt));
            DeleteMediaType(pmt);
        }
        if (FAILED(hr))
            return AbortStream(hr);
    }

    IMediaSample* pOutSample = nullptr;
    // A failure here does not go through AbortStream: a buffer request also fails when a stop or
    // flush decommits the allocator, and that must not leave a run-time error behind.
    hr = InitializeOutputSample(pSample, &pOutSample);
    if (FAILED(hr))
        return hr;

    AM_MEDIA_TYPE* pmtOut = nullptr;
    if (pOutSample->GetMediaType(&pmtOut) == S_OK && pmtOut) {
        hr = ReceiveOutputType(static_cast<const CMediaType*>(pmtOut), pOutSample);
        DeleteMediaType(pmtOut);
        if (FAILED(hr)) {
            pOutSample->Release();
            return AbortStream(hr);
        }
    } else if (m_bNextOutputType) {
        pOutSample->SetMediaType(&m_mtNextOutput);
    }

    // S_OK delivers the sample, any other success code drops it, and a failure skips both branches
    // and is returned upstream.
    hr = Transform(pSample, pOutSample);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(pOutSample);
        // Until a sample carrying the new type has been handed on, the next one carries it.
        if (SUCCEEDED(hr))
            m_bNextOutputType = FALSE;
        StoreFlag(&m_bSampleSkipped, FALSE);
    } else if (SUCCEEDED(hr)) {
        // The filter chose to drop this sample: tell the graph once per run that quality changed.
        StoreFlag(&m_bSampleSkipped, TRUE);
        if (!LoadFlag(&m_bQualityChanged)) {
            StoreFlag(&m_bQualityChanged, TRUE);
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
        }
        // S_FALSE from Receive would tell the upstream filter to stop sending, so a dropped sample
        // is reported as S_OK.
        hr = S_OK;
    }
    pOutSample->Release();
    return hr;
}

HRESULT CTransformFilter::AbortStream(HRESULT hr)
{
    // Samples after a format that cannot be followed cannot be interpreted either.
    m_pInput->SetRunTimeError(true);
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

HRESULT CTransformFilter::ReceiveInputType(const CMediaType* pmt)
{
    return S_OK;
}

HRESULT CTransformFilter::ReceiveOutputType(const CMediaType* pmt, IMediaSample* pOutSample)
{
    return S_OK;
}

HRESULT CTransformFilter::QueryDownstream(const CMediaType* pmt)
{
    IPin* pConnected = m_pOutput ? m_pOutput->GetConnected() : nullptr;
    if (!pmt || !pConnected)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // S_FALSE from QueryAccept is a refusal, although SUCCEEDED would let it through.
    return pConnected->QueryAccept(pmt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Suited to ReceiveInputType, when Receive has not yet taken an output buffer. During
// ReceiveOutputType, Receive itself holds one, which counts as outstanding.
HRESULT CTransformFilter::ResizeOutputBuffers()
{
    IMemAllocator* pAllocator = m_pOutput ? m_pOutput->Allocator() : nullptr;
    if (!pAllocator)
        return VFW_E_NO_ALLOCATOR;
    // The current properties are read first so that DecideBufferSize starts from the buffer count,
    // size and alignment in use.
    ALLOCATOR_PROPERTIES props = {};
    HRESULT hr = pAllocator->GetProperties(&props);
    // No buffer of the old size can be taken for a frame of the new one: the allocator stays
    // decommitted unless all three steps succeed.
    if (SUCCEEDED(hr))
        hr = pAllocator->Decommit();
    if (SUCCEEDED(hr))
        hr = DecideBufferSize(pAllocator, &props);
    if (SUCCEEDED(hr))
        hr = pAllocator->Commit();
    return hr;
}

HRESULT CTransformFilter::SetNextOutputType(const CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    // If the copy fails, the flag goes false too, so a type that was pending before this call is
    // no longer announced.
    const HRESULT hr = m_mtNextOutput.Set(*pmt);
    m_bNextOutputType = SUCCEEDED(hr);
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    if (!m_pOutput)
        return S_OK;
    return m_pOutput->DeliverEndOfStream();
}

// Called by the input pin with the filter lock held but not the receive lock, so a Transform may
// still be running; an override must not assume otherwise.
HRESULT CTransformFilter::BeginFlush()
{
    if (!m_pOutput)
        return S_OK;
    return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush()
{
    if (!m_pOutput)
        return S_OK;
    return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (!m_pOutput)
        return S_OK;
    return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
