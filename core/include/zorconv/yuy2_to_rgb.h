// YUY2 to packed RGB: full-range BT.601 in 16.16 fixed point, the same bytes on every processor.
// Each pair of pixels shares its chroma; an odd last pixel of a row is neither read nor written.
// A Flip variant puts source row r into destination row height - 1 - r.
#pragma once

#include "zorconv/convert_fn.h"
#include "zorconv/export.h"

// Blue, green, red, 255: valid as RGB32 and as opaque ARGB32.
ZORCONV_API void Yuy2ToRgb32(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                             uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Yuy2ToRgb32Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                 uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Yuy2ToRgb24(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                             uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Yuy2ToRgb24Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                 uint8_t* pDst, int32_t dstStride);
// The 24-bit result of Yuy2ToRgb24 packed as Rgb24ToRgb565 packs it, in one pass.
ZORCONV_API void Yuy2ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                              uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Yuy2ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                  uint8_t* pDst, int32_t dstStride);
