// Frame walkers: step through the rows of a frame and hand each to a row body. A flip is only a
// matter of which buffer is walked from its last row upwards; the row body never knows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fast_paths.h"
#include "core/rows.h"

// A flip visits one of its buffers row by row downwards in memory, where the processor's stream
// prefetchers catch up late at the start of every row; fetching the first lines of the next row
// while the current one is converted hides that. Only lines within that row's own stride are
// touched, so nothing outside the frame is addressed. A hint only: it never faults or changes data.
template <bool Write>
inline void PrefetchRowStart(const uint8_t* pRow, int32_t stride) {
#if defined(__GNUC__) || defined(__clang__)
    const int32_t lines = stride >= 512 ? 8 : stride / 64;
    for (int32_t k = 0; k < lines; ++k)
        __builtin_prefetch(pRow + 64 * k, Write ? 1 : 0);
#else
    (void)pRow;
    (void)stride;
#endif
}

template <class Row>
inline void WalkRows(Row row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pDst += dstStride)
        row(pSrc, pDst, width);
}

// Source row r lands in destination row height - 1 - r; the destination is walked upwards.
template <class Row>
inline void WalkRowsDstUp(Row row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                          uint8_t* pDst, int32_t dstStride) {
    if (height == 0)
        return;
    uint8_t* pRow = pDst + ptrdiff_t(height - 1) * dstStride;
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pRow -= dstStride) {
        if (y + 1 < height)
            PrefetchRowStart<true>(pRow - dstStride, dstStride);
        row(pSrc, pRow, width);
    }
}

// The same row order as WalkRowsDstUp, but the source is walked upwards instead.
template <class Row>
inline void WalkRowsSrcUp(Row row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                          uint8_t* pDst, int32_t dstStride) {
    if (height == 0)
        return;
    const uint8_t* pRow = pSrc + ptrdiff_t(height - 1) * srcStride;
    for (uint32_t y = 0; y < height; ++y, pRow -= srcStride, pDst += dstStride) {
        if (y + 1 < height)
            PrefetchRowStart<false>(pRow - srcStride, srcStride);
        row(pRow, pDst, width);
    }
}

// A row body made of a vector kernel for the leading whole blocks and the scalar row for the rest.
// inBpp and outBpp are bytes per pixel (2 for YUY2, whose kernels always stop on a group boundary).
template <uint32_t InBpp, uint32_t OutBpp>
struct FastRow {
    BulkRowFn bulk;
    RowFn tail;
    void operator()(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) const {
        const uint32_t done = bulk(pSrc, pDst, width);
        if (done < width)
            tail(pSrc + size_t(done) * InBpp, pDst + size_t(done) * OutBpp, width - done);
    }
};

enum class RowOrder { kSame, kDstUp, kSrcUp };

template <RowOrder Order, class Row>
inline void Walk(Row row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride) {
    if constexpr (Order == RowOrder::kSame)
        WalkRows(row, pSrc, width, height, srcStride, pDst, dstStride);
    else if constexpr (Order == RowOrder::kDstUp)
        WalkRowsDstUp(row, pSrc, width, height, srcStride, pDst, dstStride);
    else
        WalkRowsSrcUp(row, pSrc, width, height, srcStride, pDst, dstStride);
}

// Walks the frame with the fast row when the current kernels have one for `member`, else with the
// scalar row alone. Decided once per frame.
template <RowOrder Order, uint32_t InBpp, uint32_t OutBpp>
inline void WalkFast(BulkRowFn BulkKernels::*member, RowFn scalar, const uint8_t* pSrc, uint32_t width,
                     uint32_t height, int32_t srcStride, uint8_t* pDst, int32_t dstStride) {
    const BulkKernels* k = CurrentFastKernels();
    if (k && k->*member)
        Walk<Order>(FastRow<InBpp, OutBpp>{k->*member, scalar}, pSrc, width, height, srcStride, pDst, dstStride);
    else
        Walk<Order>(scalar, pSrc, width, height, srcStride, pDst, dstStride);
}
