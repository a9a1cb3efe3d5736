// Frame walkers: step through the rows of a frame and hand each to a row body. A flip is only a
// matter of which buffer is walked from its last row upwards; the row body never knows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fast_paths.h"
#include "core/rows.h"

// A flip visits one of its buffers row by row downwards in memory. The processor's stream
// prefetchers follow each row forwards but lose the stream at every row start, and from memory
// (a 4K frame) that leaves the flip twice as slow as the straight walk. So a flipped row is
// converted in chunks, and while a chunk is converted the same span of the row visited next is
// fetched: that row is in the caches before its turn. Only bytes of that row's own pixels are
// touched, which lie inside the frame. A hint only: it never faults or changes data.
constexpr uint32_t kFlipChunkPixels = 256;  // a whole number of blocks of every kernel, and even

template <bool Write>
inline void PrefetchSpan(const uint8_t* p, size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
    for (size_t k = 0; k < bytes; k += 64)
        __builtin_prefetch(p + k, Write ? 1 : 0);
#else
    (void)p;
    (void)bytes;
#endif
}

// Source row r lands in destination row r.
template <uint32_t InBpp, uint32_t OutBpp, class Row>
inline void WalkRows(Row row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride) {
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pDst += dstStride)
        row(pSrc, pDst, width);
}

// Source row r lands in destination row height - 1 - r; the destination is walked upwards.
template <uint32_t InBpp, uint32_t OutBpp, class Row>
inline void WalkRowsDstUp(Row row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                          uint8_t* pDst, int32_t dstStride) {
    if (height == 0)
        return;
    uint8_t* pRow = pDst + ptrdiff_t(height - 1) * dstStride;
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pRow -= dstStride) {
        uint8_t* const pNext = y + 1 < height ? pRow - dstStride : nullptr;
        for (uint32_t x = 0; x < width; x += kFlipChunkPixels) {
            const uint32_t n = width - x < kFlipChunkPixels ? width - x : kFlipChunkPixels;
            if (pNext)
                PrefetchSpan<true>(pNext + size_t(x) * OutBpp, size_t(n) * OutBpp);
            row(pSrc + size_t(x) * InBpp, pRow + size_t(x) * OutBpp, n);
        }
    }
}

// The same row order as WalkRowsDstUp, but the source is walked upwards instead.
template <uint32_t InBpp, uint32_t OutBpp, class Row>
inline void WalkRowsSrcUp(Row row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                          uint8_t* pDst, int32_t dstStride) {
    if (height == 0)
        return;
    const uint8_t* pRow = pSrc + ptrdiff_t(height - 1) * srcStride;
    for (uint32_t y = 0; y < height; ++y, pRow -= srcStride, pDst += dstStride) {
        const uint8_t* const pNext = y + 1 < height ? pRow - srcStride : nullptr;
        for (uint32_t x = 0; x < width; x += kFlipChunkPixels) {
            const uint32_t n = width - x < kFlipChunkPixels ? width - x : kFlipChunkPixels;
            if (pNext)
                PrefetchSpan<false>(pNext + size_t(x) * InBpp, size_t(n) * InBpp);
            row(pRow + size_t(x) * InBpp, pDst + size_t(x) * OutBpp, n);
        }
    }
}

// A row body made of a vector kernel for the leading whole blocks and the scalar row for the rest.
// InBpp and OutBpp are bytes per pixel (2 for YUY2, whose kernels always stop on a group boundary;
// the walkers also count YUY2 pixels at 2 bytes, and cut rows only at even pixels).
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

template <RowOrder Order, uint32_t InBpp, uint32_t OutBpp, class Row>
inline void Walk(Row row, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride) {
    if constexpr (Order == RowOrder::kSame)
        WalkRows<InBpp, OutBpp>(row, pSrc, width, height, srcStride, pDst, dstStride);
    else if constexpr (Order == RowOrder::kDstUp)
        WalkRowsDstUp<InBpp, OutBpp>(row, pSrc, width, height, srcStride, pDst, dstStride);
    else
        WalkRowsSrcUp<InBpp, OutBpp>(row, pSrc, width, height, srcStride, pDst, dstStride);
}

// Walks the frame with the fast row when the current kernels have one for `member`, else with the
// scalar row alone. Decided once per frame.
template <RowOrder Order, uint32_t InBpp, uint32_t OutBpp>
inline void WalkFast(BulkRowFn BulkKernels::*member, RowFn scalar, const uint8_t* pSrc, uint32_t width,
                     uint32_t height, int32_t srcStride, uint8_t* pDst, int32_t dstStride) {
    const BulkKernels* k = CurrentFastKernels();
    if (k && k->*member)
        Walk<Order, InBpp, OutBpp>(FastRow<InBpp, OutBpp>{k->*member, scalar}, pSrc, width, height, srcStride, pDst,
                                   dstStride);
    else
        Walk<Order, InBpp, OutBpp>(scalar, pSrc, width, height, srcStride, pDst, dstStride);
}
