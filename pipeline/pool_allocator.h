// The allocator each end of the pipeline hands out: the runtime's memory allocator, with at least
// a few buffers whatever count is asked for, so that the thread filling one buffer never waits
// for the thread emptying the previous one, and with buffers aligned for the vector kernels.
#pragma once

#include "platform/win32.h"

class CPoolAllocator final : public IMemAllocator {
public:
    // Buffers granted when fewer are asked for: one being filled while the other is emptied. More
    // would only spread each frame over more memory than the caches hold.
    static constexpr LONG kMinBuffers = 2;
    static constexpr LONG kMinAlign = 64;

    // A new allocator holding one reference for the caller.
    static HRESULT Create(LONG cMinBuffers, CPoolAllocator** ppAllocator);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // Raises the buffer count and the alignment; a request the runtime's allocator refuses is
    // refused as it stands.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    CPoolAllocator(IMemAllocator* pInner, LONG cMinBuffers) : m_pInner(pInner), m_cMinBuffers(cMinBuffers) {}
    ~CPoolAllocator();

    LONG volatile m_cRef = 1;
    IMemAllocator* const m_pInner;
    const LONG m_cMinBuffers;
};
