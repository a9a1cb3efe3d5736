// Identity of the conversion filter: what the module registers and what the filter reports.
#pragma once

#include "platform/win32.h"

// {C246C9F2-0B6B-48AC-80FB-A921E3C43A60}
inline const GUID CLSID_ZorConvFilter = {
    0xC246C9F2, 0x0B6B, 0x48AC, {0x80, 0xFB, 0xA9, 0x21, 0xE3, 0xC4, 0x3A, 0x60}};

inline const WCHAR g_wszConvFilterName[] = L"Zorvel Conversion Filter";

// Pin names double as the identifiers FindPin compares, case included.
inline const WCHAR g_wszConvInputPin[] = L"In";
inline const WCHAR g_wszConvOutputPin[] = L"Out";

// The filter's private settings. The thread count is how many threads convert one frame, in bands
// of whole rows: 0 chooses it from the processors the process may use, 1 converts on the
// streaming thread alone. It can be changed only while the filter is stopped (VFW_E_NOT_STOPPED).
// {D3B844FC-5560-4E92-9D3B-F912DD6B1D14}
inline const GUID IID_IConvFilterThreads = {
    0xD3B844FC, 0x5560, 0x4E92, {0x9D, 0x3B, 0xF9, 0x12, 0xDD, 0x6B, 0x1D, 0x14}};

struct IConvFilterThreads : public IUnknown {
    STDMETHOD(SetThreadCount)(LONG lThreads) PURE;
    STDMETHOD(GetThreadCount)(LONG* plThreads) PURE;
};
