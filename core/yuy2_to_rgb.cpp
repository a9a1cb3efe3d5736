/*
 * Converts whole YUY2 frames to three RGB layouts by giving WalkFast a row order, the bytes per
 * pixel of source and destination, and two row converters. One is a member pointer that selects a
 * bulk kernel, the other a plain row function. The bulk kernels convert whole blocks only and
 * return how many pixels they did, so the row function has to produce matching pixels for the rest
 * of a row.
 */
#include "core/yuy2_to_rgb.h"

#include "core/frame_walk.h"

void Yuy2ToRgb32(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride) {
    WalkFast<RowOrder::kSame, 2, 4>(&BulkKernels::pfnYuy2ToRgb32, Yuy2RowToRgb32_C, pSrc, width, height, srcStride,
                                    pDst, dstStride);
}

void Yuy2ToRgb32Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride) {
    WalkFast<RowOrder::kDstUp, 2, 4>(&BulkKernels::pfnYuy2ToRgb32, Yuy2RowToRgb32_C, pSrc, width, height, srcStride,
                                     pDst, dstStride);
}

void Yuy2ToRgb24(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride) {
    // The 24-bit kernel steps 16 pixels per lane instead of 8: with two lanes and a width of 50 it
    // converts 32 and leaves 18, where the 32-bit one leaves 2.
    WalkFast<RowOrder::kSame, 2, 3>(&BulkKernels::pfnYuy2ToRgb24, Yuy2RowToRgb24_C, pSrc, width, height, srcStride,
                                    pDst, dstStride);
}

void Yuy2ToRgb24Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride) {
    WalkFast<RowOrder::kDstUp, 2, 3>(&BulkKernels::pfnYuy2ToRgb24, Yuy2RowToRgb24_C, pSrc, width, height, srcStride,
                                     pDst, dstStride);
}

void Yuy2ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                  int32_t dstStride) {
    WalkFast<RowOrder::kSame, 2, 2>(&BulkKernels::pfnYuy2ToRgb565, Yuy2RowToRgb565_C, pSrc, width, height, srcStride,
                                    pDst, dstStride);
}

void Yuy2ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                      int32_t dstStride) {
    WalkFast<RowOrder::kDstUp, 2, 2>(&BulkKernels::pfnYuy2ToRgb565, Yuy2RowToRgb565_C, pSrc, width, height, srcStride,
                                     pDst, dstStride);
}
