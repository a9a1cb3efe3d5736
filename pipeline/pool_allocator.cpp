/*
 * Wraps the runtime's memory allocator and changes only the sizing request on its way in; buffers,
 * commit state and waiting all belong to the inner object. The wrapper has its own reference count
 * and owns the inner reference taken in Create until its last Release. Samples come from the inner
 * allocator, which knows nothing of the wrapper.
 */
#include "pipeline/pool_allocator.h"

#include <new>

HRESULT CPoolAllocator::Create(LONG cMinBuffers, CPoolAllocator** ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = nullptr;
    IMemAllocator* pInner = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void**>(&pInner));
    if (FAILED(hr))
        return hr;
    if (!pInner)
        return E_NOINTERFACE;
    // A cMinBuffers of 0 or less falls back to kMinBuffers. The new object takes over the
    // reference in pInner, so only the failure path releases it here.
    CPoolAllocator* p = new (std::nothrow) CPoolAllocator(pInner, cMinBuffers > 0 ? cMinBuffers : kMinBuffers);
    if (!p) {
        pInner->Release();
        return E_OUTOFMEMORY;
    }
    *ppAllocator = p;
    return S_OK;
}

CPoolAllocator::~CPoolAllocator()
{
    m_pInner->Release();
}

STDMETHODIMP CPoolAllocator::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CPoolAllocator::AddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CPoolAllocator::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0)
        delete this;
    return ULONG(cRef);
}

STDMETHODIMP CPoolAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (!pRequest || !pActual)
        return E_POINTER;
    // Enlarge a copy: the caller's request stays as written and the grant is reported through
    // pActual.
    ALLOCATOR_PROPERTIES props = *pRequest;
    // Only a valid request is enlarged; anything else goes to the runtime to be refused there.
    if (props.cBuffers >= 1 && props.cBuffers < m_cMinBuffers)
        props.cBuffers = m_cMinBuffers;
    // The AND is zero for 0 and for powers of two, so 0, 1 and 16 become 64. An alignment of 24
    // gives 24 & 23 = 16 and passes through unchanged.
    if (props.cbAlign >= 0 && props.cbAlign < kMinAlign && (props.cbAlign & (props.cbAlign - 1)) == 0)
        props.cbAlign = kMinAlign;
    return m_pInner->SetProperties(&props, pActual);
}

STDMETHODIMP CPoolAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    return m_pInner->GetProperties(pProps);
}

STDMETHODIMP CPoolAllocator::Commit()
{
    return m_pInner->Commit();
}

STDMETHODIMP CPoolAllocator::Decommit()
{
    return m_pInner->Decommit();
}

STDMETHODIMP CPoolAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                       REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    return m_pInner->GetBuffer(ppBuffer, pStartTime, pEndTime, dwFlags);
}

STDMETHODIMP CPoolAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    return m_pInner->ReleaseBuffer(pBuffer);
}
