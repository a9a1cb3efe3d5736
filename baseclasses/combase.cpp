#include "baseclasses/combase.h"

LONG volatile CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(LPCTSTR pName) : m_pName(pName)
{
    InterlockedIncrement(&m_cObjects);
}

CBaseObject::~CBaseObject()
{
    InterlockedDecrement(&m_cObjects);
}

LONG CBaseObject::ObjectsActive()
{
    return InterlockedExchangeAdd(&m_cObjects, 0);
}

// Without an outer unknown the object owns itself: its inner unknown serves as the IUnknown the
// interfaces delegate to.
CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk)
    : CBaseObject(pName), m_cRef(0), m_innerUnknown(this), m_pUnknown(pUnk ? pUnk : &m_innerUnknown)
{
}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(pName, pUnk)
{
}

CUnknown::~CUnknown() = default;

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown)
        return GetInterface(&m_innerUnknown, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease()
{
    const LONG lRef = InterlockedDecrement(&m_cRef);
    if (lRef == 0) {
        // A destructor that briefly takes and drops a reference to itself must not re-enter here
        // and delete the object twice.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return ULONG(lRef);
}

HRESULT WINAPI GetInterface(LPUNKNOWN pUnk, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}

CAMEvent::CAMEvent(BOOL fManualReset, HRESULT* phr)
    : m_hEvent(CreateEventA(nullptr, fManualReset, FALSE, nullptr))
{
    if (!m_hEvent && phr)
        *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent()
{
    if (m_hEvent)
        CloseHandle(m_hEvent);
}

void CAMEvent::Set()
{
    if (m_hEvent)
        SetEvent(m_hEvent);
}

void CAMEvent::Reset()
{
    if (m_hEvent)
        ResetEvent(m_hEvent);
}

BOOL CAMEvent::Wait(DWORD dwTimeout)
{
    return m_hEvent && WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0;
}
