// Frame walkers: step through the rows of a frame and hand each to a row body. A flip is only a
// matter of which buffer is walked from its last row upwards; the row body never knows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rows.h"

inline void WalkRows(RowFn row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                     uint8_t* pDst, int32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pDst += dstStride)
        row(pSrc, pDst, width);
}

// Source row r lands in destination row height - 1 - r; the destination is walked upwards.
inline void WalkRowsDstUp(RowFn row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                          uint8_t* pDst, int32_t dstStride) {
    if (height == 0)
        return;
    uint8_t* pRow = pDst + ptrdiff_t(height - 1) * dstStride;
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pRow -= dstStride)
        row(pSrc, pRow, width);
}

// The same row order as WalkRowsDstUp, but the source is walked upwards instead.
inline void WalkRowsSrcUp(RowFn row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                          uint8_t* pDst, int32_t dstStride) {
    if (height == 0)
        return;
    const uint8_t* pRow = pSrc + ptrdiff_t(height - 1) * srcStride;
    for (uint32_t y = 0; y < height; ++y, pRow -= srcStride, pDst += dstStride)
        row(pRow, pDst, width);
}
