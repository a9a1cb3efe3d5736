#include "core/rgb_to_yuy2.h"

#include "core/frame_walk.h"

void Rgb24ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride) {
    WalkRows(Rgb24RowToYuy2_C, pSrc, width, height, srcStride, pDst, dstStride);
}

void Rgb24ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride) {
    WalkRowsSrcUp(Rgb24RowToYuy2_C, pSrc, width, height, srcStride, pDst, dstStride);
}

void Rgb32ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride) {
    WalkRows(Rgb32RowToYuy2_C, pSrc, width, height, srcStride, pDst, dstStride);
}

void Rgb32ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride) {
    WalkRowsSrcUp(Rgb32RowToYuy2_C, pSrc, width, height, srcStride, pDst, dstStride);
}

void Rgb555ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                  int32_t dstStride) {
    WalkRows(Rgb555RowToYuy2_C, pSrc, width, height, srcStride, pDst, dstStride);
}

void Rgb555ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                      int32_t dstStride) {
    WalkRowsSrcUp(Rgb555RowToYuy2_C, pSrc, width, height, srcStride, pDst, dstStride);
}
