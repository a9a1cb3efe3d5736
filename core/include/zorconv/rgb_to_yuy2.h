// Packed RGB to YUY2: full-range BT.601 in 16.16 fixed point, the same bytes on every processor.
// Each pair of pixels gets the truncated mean of its two chroma values; an odd last pixel of a row
// is not read, and the last two bytes of each destination row are then left untouched. A Flip
// variant fills destination row d from source row height - 1 - d.
#pragma once

#include "zorconv/convert_fn.h"
#include "zorconv/export.h"

ZORCONV_API void Rgb24ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                             uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb24ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                 uint8_t* pDst, int32_t dstStride);
// Reads blue, green, red of each 32-bit pixel; the fourth byte is never read (RGB32 and ARGB32).
ZORCONV_API void Rgb32ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                             uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb32ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                 uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb555ToYuy2(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                              uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb555ToYuy2Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                  uint8_t* pDst, int32_t dstStride);
