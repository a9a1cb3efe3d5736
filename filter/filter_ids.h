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
