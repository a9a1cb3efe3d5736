// Class id of the object the probe module serves, shared by the module and its tests.
#pragma once

#include "platform/win32.h"

inline constexpr CLSID CLSID_ProbeObject = {
    0x6E1D3A52, 0x94C7, 0x4F1B, {0x8A, 0x2E, 0x51, 0x0C, 0x7B, 0x33, 0xD9, 0x04}};
