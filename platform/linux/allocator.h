// The runtime's memory allocator: fixed-size buffers handed out as media samples. Created
// through CoCreateInstance(CLSID_MemoryAllocator); this entry point serves the class factory.
#pragma once

#include "platform/linux/runtime.h"

// Creates a new, uncommitted allocator and returns the interface asked for.
HRESULT ZorCreateMemAllocator(REFIID riid, void** ppv);
