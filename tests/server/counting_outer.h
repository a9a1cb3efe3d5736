// An owner for aggregated creation in the factory tests: it refuses every query, counts the ones
// that reach it and keeps a reference count the test can read. It lives on the test's stack, so its
// count is only checked, never used to delete it.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct COuter : IUnknown {
    LONG cRef = 1, cQueries = 0;
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        ++cQueries;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--cRef); }
};

// What an out pointer holds before a call, so a test can see whether the call cleared it.
inline void* const kGarbage = reinterpret_cast<void*>(uintptr_t(0x5A5A5A5A));
