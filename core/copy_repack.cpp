#include "core/copy_repack.h"

#include <algorithm>
#include <cstddef>

#include "core/frame_walk.h"
#include "core/row_copy.h"

static RowCopyFn CurrentRowCopy() {
    // The vector copy when one is chosen; else the kernel of the last filter construction, and a
    // bare caller before any construction still gets a working copy.
    const BulkKernels* k = CurrentFastKernels();
    if (k && k->pfnCopyRow)
        return k->pfnCopyRow;
    RowCopyFn fn = g_pfnCopyRow.load(std::memory_order_relaxed);
    return fn ? fn : CopyRowPlain;
}

void CopyFrame(const uint8_t* pSrc, uint32_t, uint32_t height, int32_t srcStride, uint8_t* pDst,
               int32_t dstStride) {
    const int32_t rowLen = std::min(srcStride, dstStride);
    if (height == 0 || rowLen <= 0)
        return;
    const RowCopyFn copy = CurrentRowCopy();
    // Equal strides: the frame is one run of bytes, padding included.
    if (srcStride == dstStride && uint64_t(height) * uint32_t(rowLen) <= UINT32_MAX) {
        copy(pDst, pSrc, height * uint32_t(rowLen));
        return;
    }
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pDst += dstStride)
        copy(pDst, pSrc, uint32_t(rowLen));
}

void CopyFrameFlip(const uint8_t* pSrc, uint32_t, uint32_t height, int32_t srcStride, uint8_t* pDst,
                   int32_t dstStride) {
    const int32_t rowLen = std::min(srcStride, dstStride);
    if (height == 0 || rowLen <= 0)
        return;
    const RowCopyFn copy = CurrentRowCopy();
    // A copy with string moves fetches ahead by itself, and a prefetch only competes with it; the
    // vector loops gain from having the next row's first lines on their way.
    const BulkKernels* k = CurrentFastKernels();
    const bool bPrefetch = !(k && k->pfnCopyRowErms && copy == k->pfnCopyRowErms);
    uint8_t* pRow = pDst + ptrdiff_t(height - 1) * dstStride;
    for (uint32_t y = 0; y < height; ++y, pSrc += srcStride, pRow -= dstStride) {
        if (bPrefetch && y + 1 < height)
            PrefetchSpan<true>(pRow - dstStride, size_t(std::min(rowLen, 512)));
        copy(pRow, pSrc, uint32_t(rowLen));
    }
}

#define ZORCONV_REPACK(Name, Member, Row, InBpp, OutBpp)                                                    \
    void Name(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,       \
              int32_t dstStride) {                                                                          \
        WalkFast<RowOrder::kSame, InBpp, OutBpp>(&BulkKernels::Member, Row, pSrc, width, height, srcStride, \
                                                 pDst, dstStride);                                          \
    }                                                                                                       \
    void Name##Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst, \
                    int32_t dstStride) {                                                                    \
        WalkFast<RowOrder::kDstUp, InBpp, OutBpp>(&BulkKernels::Member, Row, pSrc, width, height,           \
                                                  srcStride, pDst, dstStride);                              \
    }

ZORCONV_REPACK(Rgb24ToRgb32, pfnRgb24ToRgb32, Rgb24RowToRgb32_C, 3, 4)
ZORCONV_REPACK(Rgb24ToRgb565, pfnRgb24ToRgb565, Rgb24RowToRgb565_C, 3, 2)
ZORCONV_REPACK(Rgb32ToRgb24, pfnRgb32ToRgb24, Rgb32RowToRgb24_C, 4, 3)
ZORCONV_REPACK(Rgb32ToRgb565, pfnRgb32ToRgb565, Rgb32RowToRgb565_C, 4, 2)
ZORCONV_REPACK(Rgb555ToRgb32, pfnRgb555ToRgb32, Rgb555RowToRgb32_C, 2, 4)
ZORCONV_REPACK(Rgb555ToRgb24, pfnRgb555ToRgb24, Rgb555RowToRgb24_C, 2, 3)
ZORCONV_REPACK(Rgb555ToRgb565, pfnRgb555ToRgb565, Rgb555RowToRgb565_C, 2, 2)

#undef ZORCONV_REPACK
