// The last step of creating one of the pipeline's filters, the same for each: the new object (null
// when there was no memory for it), what its constructor reported and whether it got everything it
// holds (its pin, its copy of the type). The caller gets one reference, or nothing and the failure.
#pragma once

#include "platform/win32.h"

template <class T>
HRESULT HandOutNewFilter(T* p, HRESULT hr, bool bComplete, T** ppFilter)
{
    if (!p)
        return E_OUTOFMEMORY;
    if (SUCCEEDED(hr) && !bComplete)
        hr = E_OUTOFMEMORY;
    p->AddRef();
    if (FAILED(hr)) {
        p->Release();
        return hr;
    }
    *ppFilter = p;
    return S_OK;
}
