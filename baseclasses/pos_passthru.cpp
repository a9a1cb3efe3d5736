/*
 * Relays seek and position requests upstream and keeps no position, rate or format of its own.
 * Each IMediaSeeking and IMediaPosition method is a one-line macro use that wraps the call in a
 * lambda and hands it to Forward, which asks GetPeer for the interface on the connected pin, runs
 * the lambda and releases the interface. The peer is looked up afresh for each call, so nothing
 * has to be reset when the input is reconnected. The IDispatch methods are answered here and never
 * reach the peer.
 */
#include "baseclasses/pos_passthru.h"

CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, CBasePin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin)
{
    // A null pin is reported only when the caller passed phr, and the object is still constructed;
    // GetPeer then answers as for an unconnected pin. On success *phr is left alone, so an earlier
    // failure stored there survives.
    if (!pPin && phr)
        *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    // IMediaPosition derives from IDispatch, so one pointer serves both ids.
    if (riid == IID_IMediaPosition || riid == IID_IDispatch)
        return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// On success the caller owns one reference to *ppPeer and must release it; on failure *ppPeer is
// null.
template <class I>
HRESULT CPosPassThru::GetPeer(REFIID riid, I** ppPeer)
{
    *ppPeer = nullptr;
    // Not under the pin's lock: renderers ask for positions from the streaming thread (at the end of
    // the stream, say) while a Stop holds the filter lock and waits for that thread. The peer cannot
    // change then, since pins only connect and disconnect while stopped.
    IPin* pConnected = m_pPin ? m_pPin->GetConnected() : nullptr;
    if (!pConnected)
        return VFW_E_NOT_CONNECTED;
    I* pPeer = nullptr;
    const HRESULT hr = pConnected->QueryInterface(riid, reinterpret_cast<void**>(&pPeer));
    // Whatever code the peer's QueryInterface failed with is replaced by E_NOTIMPL. A success that
    // delivers no pointer is refused too, because Forward calls through the result unchecked.
    if (FAILED(hr) || !pPeer)
        return E_NOTIMPL;
    *ppPeer = pPeer;
    return S_OK;
}

// Runs call on the peer's interface. If GetPeer fails, call is not run, so the caller's output
// arguments stay unwritten.
template <class I, class Call>
HRESULT CPosPassThru::Forward(REFIID riid, Call call)
{
    I* pPeer = nullptr;
    HRESULT hr = GetPeer(riid, &pPeer);
    if (FAILED(hr))
        return hr;
    hr = call(pPeer);
    // The reference is held until the call has returned. The peer's hr goes back unchanged, so
    // success codes such as S_FALSE from IsUsingTimeFormat survive.
    pPeer->Release();
    return hr;
}

// The macros contain the return statement, so each stands as a whole method body. Capturing by
// reference is sound because Forward runs the lambda before it returns, while the method's
// parameters still exist.
#define ZOR_SEEK(expr) return Forward<IMediaSeeking>(IID_IMediaSeeking, [&](IMediaSeeking* p) { return p->expr; })
#define ZOR_POS(expr) return Forward<IMediaPosition>(IID_IMediaPosition, [&](IMediaPosition* p) { return p->expr; })

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* pCapabilities) { ZOR_SEEK(GetCapabilities(pCapabilities)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* pCapabilities) { ZOR_SEEK(CheckCapabilities(pCapabilities)); }
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* pFormat) { ZOR_SEEK(IsFormatSupported(pFormat)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* pFormat) { ZOR_SEEK(QueryPreferredFormat(pFormat)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* pFormat) { ZOR_SEEK(GetTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* pFormat) { ZOR_SEEK(IsUsingTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* pFormat) { ZOR_SEEK(SetTimeFormat(pFormat)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* pDuration) { ZOR_SEEK(GetDuration(pDuration)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* pStop) { ZOR_SEEK(GetStopPosition(pStop)); }
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) { ZOR_SEEK(GetCurrentPosition(pCurrent)); }

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat)
{
    ZOR_SEEK(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}

// The caller's own pointers go upstream, so anything the peer writes back through pCurrent or
// pStop lands directly in the caller's variables.
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags)
{
    ZOR_SEEK(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) { ZOR_SEEK(GetPositions(pCurrent, pStop)); }
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) { ZOR_SEEK(GetAvailable(pEarliest, pLatest)); }
STDMETHODIMP CPosPassThru::SetRate(double dRate) { ZOR_SEEK(SetRate(dRate)); }
STDMETHODIMP CPosPassThru::GetRate(double* pdRate) { ZOR_SEEK(GetRate(pdRate)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* pllPreroll) { ZOR_SEEK(GetPreroll(pllPreroll)); }

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* pctinfo)
{
    // The count is zeroed even though the call fails, so a caller that reads it finds no type
    // information.
    if (pctinfo)
        *pctinfo = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo)
{
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId)
{
    return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                  VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    return E_NOTIMPL;
}

// REFTIME is a double in seconds, while IMediaSeeking counts in LONGLONG units of the current time
// format. Nothing is converted between the two: an upstream pin offering only IMediaSeeking
// answers GetDuration but leaves this call with E_NOTIMPL.
STDMETHODIMP CPosPassThru::get_Duration(REFTIME* plength) { ZOR_POS(get_Duration(plength)); }
STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME llTime) { ZOR_POS(put_CurrentPosition(llTime)); }
STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* pllTime) { ZOR_POS(get_CurrentPosition(pllTime)); }
STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* pllTime) { ZOR_POS(get_StopTime(pllTime)); }
STDMETHODIMP CPosPassThru::put_StopTime(REFTIME llTime) { ZOR_POS(put_StopTime(llTime)); }
STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* pllTime) { ZOR_POS(get_PrerollTime(pllTime)); }
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME llTime) { ZOR_POS(put_PrerollTime(llTime)); }
STDMETHODIMP CPosPassThru::put_Rate(double dRate) { ZOR_POS(put_Rate(dRate)); }
STDMETHODIMP CPosPassThru::get_Rate(double* pdRate) { ZOR_POS(get_Rate(pdRate)); }
STDMETHODIMP CPosPassThru::CanSeekForward(LONG* pCanSeekForward) { ZOR_POS(CanSeekForward(pCanSeekForward)); }
STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward) { ZOR_POS(CanSeekBackward(pCanSeekBackward)); }

#undef ZOR_SEEK
#undef ZOR_POS
