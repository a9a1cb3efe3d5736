// YUY2 to packed RGB frame converters. A Flip variant puts source row r into destination row
// height - 1 - r by walking the destination upwards. Odd widths leave the last pixel of each
// destination row untouched. The colour tables must be built (InitColourTables) first.
#pragma once

#include "core/convert_fn.h"

void Yuy2ToRgb32(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride);
void Yuy2ToRgb32Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride);
void Yuy2ToRgb24(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride);
void Yuy2ToRgb24Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride);
// The 24-bit result of Yuy2ToRgb24 packed as Rgb24ToRgb565 packs it, in one pass.
void Yuy2ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                  int32_t dstStride);
void Yuy2ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                      int32_t dstStride);
