// For an output pin whose buffers are its own, so that a frame is written straight into the
// sample it leaves in: the pin sizes its allocator through DecideBufferSize from what the
// downstream pin asks for, then announces it downstream. The pipeline's source and the test kit's
// source decide this way; header only, as the test kit builds for Windows too.
#pragma once

#include "baseclasses/baseclasses.h"

// Takes over the caller's reference to pAlloc: handed out through ppAlloc on success, released on
// failure.
inline HRESULT DecideOwnAllocator(CBaseOutputPin* pPin, IMemInputPin* pInput, IMemAllocator* pAlloc,
                                  IMemAllocator** ppAlloc)
{
    ALLOCATOR_PROPERTIES props = {};
    if (FAILED(pInput->GetAllocatorRequirements(&props)))
        props = ALLOCATOR_PROPERTIES{};
    HRESULT hr = pPin->DecideBufferSize(pAlloc, &props);
    if (SUCCEEDED(hr))
        hr = pInput->NotifyAllocator(pAlloc, FALSE);
    if (FAILED(hr)) {
        pAlloc->Release();
        return hr;
    }
    *ppAlloc = pAlloc;
    return S_OK;
}
