// The test kit's owning pointer for COM interfaces is the pipeline's own, so tests and tools
// release what they hold on every path.
#pragma once

#include "pipeline/com_ptr.h"

template <class T>
using KitPtr = ComPtr<T>;
