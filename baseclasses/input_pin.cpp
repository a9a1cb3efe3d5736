/*
 * Receives media samples and lets them through only while the pin is streaming. Receive asks
 * CheckStreaming first, then fills m_SampleProps afresh and has CheckMediaType judge a type change
 * that comes with the sample. A flush turns samples away with S_FALSE, while a refused type sets
 * the runtime error, which stays until EndFlush or Inactive clears it. The allocator is either
 * created by GetAllocator or handed in through NotifyAllocator; Inactive decommits it and
 * BreakConnect also lets it go.
 */
#include "baseclasses/input_pin.h"

#include <cstring>

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT),
      m_pAllocator(nullptr),
      m_bReadOnly(FALSE),
      m_bFlushing(FALSE)
{
    std::memset(&m_SampleProps, 0, sizeof(m_SampleProps));
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    // Created on the first request and then kept, so later calls return the same allocator until
    // NotifyAllocator replaces it or BreakConnect drops it.
    if (!m_pAllocator) {
        IMemAllocator* pAllocator = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IMemAllocator, reinterpret_cast<void**>(&pAllocator));
        if (FAILED(hr))
            return hr;
        if (!pAllocator)
            return E_NOINTERFACE;
        m_pAllocator = pAllocator;
    }
    *ppAllocator = m_pAllocator;
    // The reference from creation stays with the pin; the caller gets one of its own.
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Referenced first, since this can be the very allocator the pin already holds from
    // GetAllocator.
    pAllocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = pAllocator;
    // Reduced to 0 or 1 before narrowing: a BOOL of 256 is true, but cut to a BYTE it would be 0.
    m_bReadOnly = BYTE(bReadOnly ? TRUE : FALSE);
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    return E_NOTIMPL;
}

// The order decides which answer wins: a connected pin that is both flushing and stopped answers
// S_FALSE, not an error. S_FALSE passes SUCCEEDED, so callers have to compare with S_OK.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsFlushing())
        return S_FALSE;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (RunTimeError())
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (!pSample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;

    // A type read through IMediaSample is a copy this pin owns; one read through IMediaSample2
    // belongs to the sample.
    AM_MEDIA_TYPE* pOwnedType = nullptr;
    std::memset(&m_SampleProps, 0, sizeof(m_SampleProps));
    IMediaSample2* pSample2 = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2))) && pSample2) {
        hr = pSample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        pSample2->Release();
        if (FAILED(hr)) {
            // A failed call may have written part of the record, so nothing of it is kept.
            std::memset(&m_SampleProps, 0, sizeof(m_SampleProps));
            return hr;
        }
    } else {
        m_SampleProps.cbData = sizeof(m_SampleProps);
        m_SampleProps.dwStreamId = AM_STREAM_MEDIA;
        DWORD dwFlags = 0;
        if (pSample->IsDiscontinuity() == S_OK)
            dwFlags |= AM_SAMPLE_DATADISCONTINUITY;
        if (pSample->IsPreroll() == S_OK)
            dwFlags |= AM_SAMPLE_PREROLL;
        if (pSample->IsSyncPoint() == S_OK)
            dwFlags |= AM_SAMPLE_SPLICEPOINT;
        // Success comes in two forms: VFW_S_NO_STOP_TIME means that only the start time is valid,
        // so the stop flag is left off.
        const HRESULT hrTime = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
        if (SUCCEEDED(hrTime)) {
            dwFlags |= AM_SAMPLE_TIMEVALID;
            if (hrTime != VFW_S_NO_STOP_TIME)
                dwFlags |= AM_SAMPLE_STOPVALID;
        }
        if (pSample->GetMediaType(&pOwnedType) == S_OK && pOwnedType) {
            dwFlags |= AM_SAMPLE_TYPECHANGED;
            m_SampleProps.pMediaType = pOwnedType;
        } else {
            pOwnedType = nullptr;
        }
        pSample->GetPointer(&m_SampleProps.pbBuffer);
        m_SampleProps.lActual = pSample->GetActualDataLength();
        m_SampleProps.cbBuffer = pSample->GetSize();
        m_SampleProps.dwSampleFlags = dwFlags;
    }

    hr = S_OK;
    if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
        const AM_MEDIA_TYPE* pmt = m_SampleProps.pMediaType;
        // A format length without a format block is refused before CheckMediaType can read through
        // the null pointer. A length of zero needs no block.
        const HRESULT hrCheck = (pmt && (pmt->cbFormat == 0 || pmt->pbFormat))
                                    ? CheckMediaType(static_cast<const CMediaType*>(pmt))
                                    : VFW_E_TYPE_NOT_ACCEPTED;
        if (hrCheck != S_OK) {
            // Samples after a refused type cannot be interpreted; fail them until a flush or stop.
            SetRunTimeError(true);
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            hr = VFW_E_INVALIDMEDIATYPE;
        }
    }
    if (pOwnedType) {
        // Freed only after the check has used it. The pointer is cleared so that m_SampleProps
        // keeps no freed address, while its type-change flag stays set.
        DeleteMediaType(pOwnedType);
        m_SampleProps.pMediaType = nullptr;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed)
{
    if (!nSamplesProcessed)
        return E_POINTER;
    *nSamplesProcessed = 0;
    if (nSamples > 0 && !pSamples)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (LONG i = 0; i < nSamples; ++i) {
        hr = Receive(pSamples[i]);
        // S_FALSE ends the batch just as an error does, and the count covers only samples taken
        // before: if the third of five is refused, it is 2 and the third one's result is returned.
        if (hr != S_OK)
            break;
        ++*nSamplesProcessed;
    }
    return hr;
}

// S_OK means that Receive may block, S_FALSE that it will not. Doubt counts as blocking: a filter
// without output pins, a connected pin without IMemInputPin, or an answer downstream other than
// S_FALSE, errors included. An unconnected output pin adds no doubt, so a filter whose single
// output is unconnected answers S_FALSE.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    int cOutputPins = 0;
    const int cPins = m_pFilter->GetPinCount();
    for (int i = 0; i < cPins; ++i) {
        CBasePin* pPin = m_pFilter->GetPin(i);
        PIN_DIRECTION dir = PINDIR_INPUT;
        if (!pPin || FAILED(pPin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT)
            continue;
        ++cOutputPins;
        IPin* pConnected = pPin->GetConnected();
        if (!pConnected)
            continue;
        IMemInputPin* pInput = nullptr;
        if (FAILED(pConnected->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput))) || !pInput)
            return S_OK;
        const HRESULT hr = pInput->ReceiveCanBlock();
        pInput->Release();
        if (hr != S_FALSE)
            return S_OK;
    }
    return cOutputPins == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    SetFlushing(TRUE);
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    SetFlushing(FALSE);
    SetRunTimeError(false);
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator) {
        // Others may still hold the allocator, so Release alone need not end its use; Decommit
        // stops it from handing out buffers.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    // Both flags are cleared before the allocator test, so a pin without an allocator also starts
    // its next activation without them.
    SetRunTimeError(false);
    SetFlushing(FALSE);
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    // Decommitting also wakes a thread that waits in GetBuffer, which then gets an error instead
    // of a buffer.
    return m_pAllocator->Decommit();
}

// A quality message goes to m_pQSink if one is set, otherwise to the connected pin's
// IQualityControl. Either way the filter, not this pin, is named as the sender.
HRESULT CBaseInputPin::PassNotify(Quality& q)
{
    if (m_pQSink)
        return m_pQSink->Notify(static_cast<IBaseFilter*>(m_pFilter), q);
    if (!m_Connected)
        return VFW_E_NOT_FOUND;
    IQualityControl* pQuality = nullptr;
    if (FAILED(m_Connected->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pQuality))) || !pQuality)
        return VFW_E_NOT_FOUND;
    const HRESULT hr = pQuality->Notify(static_cast<IBaseFilter*>(m_pFilter), q);
    pQuality->Release();
    return hr;
}
