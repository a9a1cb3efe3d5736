// The two function shapes through which all pixel work is reached.
#pragma once

#include <cstdint>

// Converts one whole frame. Strides are byte distances between the starts of consecutive rows.
typedef void (*ConvertFn)(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                          uint8_t* pDst, int32_t dstStride);

// Copies exactly `length` bytes forward between non-overlapping buffers; returns `length`.
typedef uint32_t (*RowCopyFn)(void* pDst, const void* pSrc, uint32_t length);
