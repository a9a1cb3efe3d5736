// Converters that change no colour space: frame copies, and repacking between the RGB layouts.
// Source rows are read in memory order; a Flip variant writes destination row height - 1 - r from
// source row r.
#pragma once

#include "zorconv/convert_fn.h"
#include "zorconv/export.h"

// Copies the first min(srcStride, dstStride) bytes of every row, padding included; width is not
// used. Serves any layout to itself, and RGB32 and ARGB32 to each other (the fourth byte is kept).
ZORCONV_API void CopyFrame(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                           uint8_t* pDst, int32_t dstStride);
ZORCONV_API void CopyFrameFlip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                               uint8_t* pDst, int32_t dstStride);

// 32-bit destinations get 0xFF in the fourth byte, valid as RGB32 and ARGB32 alike; 32-bit sources
// are read for blue, green and red only.
ZORCONV_API void Rgb24ToRgb32(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                              uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb24ToRgb32Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                  uint8_t* pDst, int32_t dstStride);
// RGB565 keeps the top five bits of red and blue and the top six of green.
ZORCONV_API void Rgb24ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                               uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb24ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                   uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb32ToRgb24(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                              uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb32ToRgb24Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                  uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb32ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                               uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb32ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                   uint8_t* pDst, int32_t dstStride);
// A 5-bit field widens by a shift alone: 31 becomes 248, not 255.
ZORCONV_API void Rgb555ToRgb32(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                               uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb555ToRgb32Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                   uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb555ToRgb24(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                               uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb555ToRgb24Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                   uint8_t* pDst, int32_t dstStride);
// Each 5-bit field widened by << 3, then packed as Rgb24ToRgb565 packs: red and blue keep their five
// bits, green gets a zero sixth bit.
ZORCONV_API void Rgb555ToRgb565(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                uint8_t* pDst, int32_t dstStride);
ZORCONV_API void Rgb555ToRgb565Flip(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                                    uint8_t* pDst, int32_t dstStride);
