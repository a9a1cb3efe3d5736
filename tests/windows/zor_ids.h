// What the module under test must present to the platform, written down apart from the module's
// own sources so that a typo there cannot agree with itself here.
#pragma once

#include <windows.h>

// {C246C9F2-0B6B-48AC-80FB-A921E3C43A60}
inline const CLSID kClsidZorConv = {0xC246C9F2, 0x0B6B, 0x48AC, {0x80, 0xFB, 0xA9, 0x21, 0xE3, 0xC4, 0x3A, 0x60}};
inline const char kClsidZorConvKey[] = "CLSID\\{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}";
inline const char kFriendlyName[] = "Zorvel Conversion Filter";
inline const wchar_t kFriendlyNameW[] = L"Zorvel Conversion Filter";
inline const DWORD kMerit = 0x00600001;
