// Vector row kernels of the planar converters, per instruction set, with the same contract as
// bulk_kernels.h: a kernel converts the longest leading run of whole blocks of a row (always an even
// number of pixels), returns how many pixels that was, and touches nothing beyond them; the scalar
// row finishes the row. Kernels are per colour standard, indexed by ColourStandardIndex.
#pragma once

#include <cstdint>

#include "core/colour_standard.h"
#include "core/simd/bulk_kernels.h"

// One row of a YUV frame to RGB. The plane rows as the layout stores them: packed 4:2:2 in p0;
// NV12 luma in p0 and the U V pairs in p1; I420 and YV12 luma, U and V in p0, p1, p2.
typedef uint32_t (*YuvToRgbBulkFn)(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint8_t* pDst,
                                   uint32_t width);
// Two RGB rows to two luma rows and one chroma row: the U V pairs in c0 (NV12), or U in c0 and V in
// c1 (I420). For an odd last row s1 = s0 and y1 = y0.
typedef uint32_t (*RgbTo420BulkFn)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* c0,
                                   uint8_t* c1, uint32_t width);

enum : uint32_t { kYuvKindYuy2, kYuvKindUyvy, kYuvKindNv12, kYuvKindI420, kYuvKinds };
enum : uint32_t { kRgbOutRgb24, kRgbOutRgb32, kRgbOutRgb565, kRgbOuts };
enum : uint32_t { kRgbInRgb24, kRgbInRgb32, kRgbInRgb555, kRgbIns };

// A null entry means this set has nothing better than the scalar row.
struct PlanarKernels {
    const char* pszName;
    YuvToRgbBulkFn toRgb[kYuvKinds][kRgbOuts][kColourStandardCount];
    BulkRowFn toPacked[2][kRgbIns][kColourStandardCount];      // YUY2, UYVY
    RgbTo420BulkFn to420[2][kRgbIns][kColourStandardCount];    // NV12, I420
};

extern const PlanarKernels* const g_pPlanarSse2;
extern const PlanarKernels* const g_pPlanarSsse3;
extern const PlanarKernels* const g_pPlanarAvx2;
