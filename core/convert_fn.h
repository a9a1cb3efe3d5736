// The two function shapes through which all pixel work is reached. ConvertFn is public, with the
// rules every converter follows.
#pragma once

#include <cstdint>

#include "zorconv/convert_fn.h"

// Copies exactly `length` bytes forward between non-overlapping buffers; returns `length`.
typedef uint32_t (*RowCopyFn)(void* pDst, const void* pSrc, uint32_t length);
