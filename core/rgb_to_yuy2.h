// Packed RGB to YUY2 frame converters. A Flip variant fills destination row d from source row
// height - 1 - d by walking the source upwards. Odd widths leave the last two bytes of each
// destination row untouched. The colour tables must be built (InitColourTables) first.
#pragma once

#include "core/convert_fn.h"

void Rgb24ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride);
void Rgb24ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride);
// Reads blue, green, red of each 32-bit pixel; the fourth byte is never read.
void Rgb32ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                 int32_t dstStride);
void Rgb32ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                     int32_t dstStride);
void Rgb555ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                  int32_t dstStride);
void Rgb555ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride, uint8_t* pDst,
                      int32_t dstStride);
