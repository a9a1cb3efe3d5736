// Converters that change no colour space: frame copies through the row copy kernel, and RGB
// repacking one pixel a step. Flip variants write the destination rows in reverse order by walking
// the destination upwards; source rows are always read in memory order.
#pragma once

#include "core/convert_fn.h"

// Copy whole strides (width is not used) through g_pfnCopyRow: one kernel call for the whole frame
// when the strides are equal, else one call per row of the smaller stride.
void CopyFrame(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
               int32_t dstStride);
// Always row by row, the first source row into the last destination row.
void CopyFrameFlip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                   int32_t dstStride);

// 32-bit destinations get 0xFF in the fourth byte, valid as RGB32 and ARGB32 alike.
void Rgb24ToRgb32(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                  int32_t dstStride);
void Rgb24ToRgb32Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                      int32_t dstStride);
void Rgb24ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                   int32_t dstStride);
void Rgb24ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                       int32_t dstStride);
void Rgb32ToRgb24(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                  int32_t dstStride);
void Rgb32ToRgb24Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                      int32_t dstStride);
void Rgb32ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                   int32_t dstStride);
void Rgb32ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                       int32_t dstStride);
void Rgb555ToRgb32(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                   int32_t dstStride);
void Rgb555ToRgb32Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                       int32_t dstStride);
void Rgb555ToRgb24(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                   int32_t dstStride);
void Rgb555ToRgb24Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                       int32_t dstStride);
// Widen each 5-bit field by << 3, then pack as Rgb24ToRgb565 does: red and blue keep their five
// bits, green gets a zero sixth bit.
void Rgb555ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                    int32_t dstStride);
void Rgb555ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                        int32_t dstStride);
