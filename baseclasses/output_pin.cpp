/*
 * Links an output pin to a downstream IMemInputPin and sends samples through it. During a
 * connection attempt CheckConnect obtains the peer's interface, CompleteConnect then has
 * DecideAllocator settle on an allocator, and BreakConnect gives both up. Active commits the
 * allocator, GetDeliveryBuffer draws samples from it and Deliver passes them to m_pInputPin.
 * Stream events go through m_Connected, the peer's IPin, instead.
 */
#include "baseclasses/output_pin.h"

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT),
      m_pAllocator(nullptr),
      m_pInputPin(nullptr)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    // Derived parts are already destroyed here, so the class's own version is named. It nulls what
    // it releases, so running it after an earlier disconnect does no harm.
    CBaseOutputPin::BreakConnect();
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* pReceivePin)
{
    // Relies on CheckConnect having set m_pInputPin. A failure here makes the base class undo the
    // whole connection attempt.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    // An interface kept from an earlier check would leak if it were simply overwritten.
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    IMemInputPin* pInput = nullptr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput));
    if (FAILED(hr))
        return hr;
    if (!pInput)
        return E_NOINTERFACE;
    // QueryInterface already counted this reference; BreakConnect releases it.
    m_pInputPin = pInput;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        // The downstream pin may hold its own reference, so releasing ours need not end the
        // allocator. It is decommitted explicitly first.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    SetRunTimeError(false);
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (!pPin || !ppAlloc)
        return E_POINTER;
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }

    ALLOCATOR_PROPERTIES request = {};
    // A failed call may have filled in some fields, so the request goes back to zeros.
    if (FAILED(pPin->GetAllocatorRequirements(&request)))
        request = ALLOCATOR_PROPERTIES{};
    if (request.cbAlign == 0)
        request.cbAlign = 1;

    // One attempt with the allocator just obtained (hrGot: how obtaining it went): size it and
    // hand it downstream, or release it again. Each allocator is sized from the downstream request
    // as it was asked, not from what an earlier attempt left in the properties.
    auto attempt = [&](HRESULT hrGot) {
        ALLOCATOR_PROPERTIES props = request;
        HRESULT hr = hrGot;
        // Success without a pointer is treated as a failure, since DecideBufferSize and
        // NotifyAllocator need an allocator.
        if (SUCCEEDED(hr) && !*ppAlloc)
            hr = E_NOINTERFACE;
        if (SUCCEEDED(hr)) {
            hr = DecideBufferSize(*ppAlloc, &props);
            if (SUCCEEDED(hr)) {
                hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
                if (SUCCEEDED(hr))
                    return S_OK;
            }
        }
        if (*ppAlloc) {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
        return hr;
    };
    // The downstream pin's allocator first, then our own.
    if (attempt(pPin->GetAllocator(ppAlloc)) == S_OK)
        return S_OK;
    // By now the first attempt has released its allocator and nulled *ppAlloc, so nothing is
    // overwritten. If this attempt fails too, its error is the one returned, not the first one's.
    return attempt(InitAllocator(ppAlloc));
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    if (!ppAlloc)
        return E_POINTER;
    *ppAlloc = nullptr;
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(ppAlloc));
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    if (!ppSample)
        return E_POINTER;
    *ppSample = nullptr;
    if (!m_pAllocator)
        return E_NOINTERFACE;
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (!m_pInputPin)
        return VFW_E_NOT_CONNECTED;
    // The peer's result comes back unchanged, so the caller can tell a refusal, such as S_FALSE
    // during a flush, from S_OK.
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    // IMemInputPin carries samples but has no stream events, so these go to the peer's IPin.
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

STDMETHODIMP CBaseOutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}
