/*
 * Converts whole frames of RGB24, RGB32 or RGB555 to YUY2. The functions hold no pixel code: they
 * hand WalkFast a vector kernel, the matching scalar row body and the frame's pointers and
 * strides. The template arguments fix the row order and the bytes per pixel on each side, so these
 * must agree with the kernel and row body passed along.
 */
#include "core/rgb_to_yuy2.h"

#include "core/frame_walk.h"

void Rgb24ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride) {
    // The kernel is named by a pointer to its BulkKernels member, not by its address, so the
    // choice of kernel set is left to WalkFast.
    WalkFast<RowOrder::kSame, 3, 2>(&BulkKernels::pfnRgb24ToYuy2, Rgb24RowToYuy2_C, pSrc, width, height, srcStride,
                                    pDst, dstStride);
}

void Rgb24ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride) {
    // Only the row order differs from the upright version; kernel and row body are the same.
    WalkFast<RowOrder::kSrcUp, 3, 2>(&BulkKernels::pfnRgb24ToYuy2, Rgb24RowToYuy2_C, pSrc, width, height, srcStride,
                                     pDst, dstStride);
}

void Rgb32ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride) {
    WalkFast<RowOrder::kSame, 4, 2>(&BulkKernels::pfnRgb32ToYuy2, Rgb32RowToYuy2_C, pSrc, width, height, srcStride,
                                    pDst, dstStride);
}

void Rgb32ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride) {
    WalkFast<RowOrder::kSrcUp, 4, 2>(&BulkKernels::pfnRgb32ToYuy2, Rgb32RowToYuy2_C, pSrc, width, height, srcStride,
                                     pDst, dstStride);
}

void Rgb555ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                  int32_t dstStride) {
    // RGB555 takes two bytes a pixel, the same as YUY2.
    WalkFast<RowOrder::kSame, 2, 2>(&BulkKernels::pfnRgb555ToYuy2, Rgb555RowToYuy2_C, pSrc, width, height, srcStride,
                                    pDst, dstStride);
}

void Rgb555ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                      int32_t dstStride) {
    WalkFast<RowOrder::kSrcUp, 2, 2>(&BulkKernels::pfnRgb555ToYuy2, Rgb555RowToYuy2_C, pSrc, width, height, srcStride,
                                     pDst, dstStride);
}
