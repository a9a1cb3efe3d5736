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
// Two rows of a 4:2:0 frame that share a chroma row (c0 the U V pairs of NV12, or c0 U and c1 V)
// to two RGB rows; for an odd last row y1 = y0 and d1 = d0.
typedef uint32_t (*Yuv420ToRgb2BulkFn)(const uint8_t* y0, const uint8_t* y1, const uint8_t* c0, const uint8_t* c1,
                                       uint8_t* d0, uint8_t* d1, uint32_t width);
// Two RGB rows to two luma rows and one chroma row: the U V pairs in c0 (NV12), or U in c0 and V in
// c1 (I420). For an odd last row s1 = s0 and y1 = y0.
typedef uint32_t (*RgbTo420BulkFn)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* c0,
                                   uint8_t* c1, uint32_t width);

// NV12's U V pairs to the two planes of I420, and back; `pairs` chroma pairs.
typedef uint32_t (*ChromaSplitFn)(const uint8_t* uv, uint8_t* u, uint8_t* v, uint32_t pairs);
typedef uint32_t (*ChromaMergeFn)(const uint8_t* u, const uint8_t* v, uint8_t* uv, uint32_t pairs);

enum : uint32_t { kYuvKindYuy2, kYuvKindUyvy, kYuvKindNv12, kYuvKindI420, kYuvKinds };
enum : uint32_t { kRgbOutRgb24, kRgbOutRgb32, kRgbOutRgb565, kRgbOuts };
enum : uint32_t { kRgbInRgb24, kRgbInRgb32, kRgbInRgb555, kRgbIns };

// Marks a kernel's entry: everything it calls is inlined into it. The kernels are built from small
// helpers on vector values, and a helper left out of line moves its operands through memory; GCC's
// own limits drop some of them in the AVX-512 file.
#if defined(__GNUC__)
#define PLANAR_KERNEL __attribute__((flatten))
#else
#define PLANAR_KERNEL
#endif

// A null entry means this set has nothing better than the scalar row.
struct PlanarKernels {
    const char* pszName;
    YuvToRgbBulkFn toRgb[kYuvKinds][kRgbOuts][kColourStandardCount];
    Yuv420ToRgb2BulkFn toRgb2[2][kRgbOuts][kColourStandardCount];  // NV12, I420: two rows a call
    BulkRowFn toPacked[2][kRgbIns][kColourStandardCount];      // YUY2, UYVY
    RgbTo420BulkFn to420[2][kRgbIns][kColourStandardCount];    // NV12, I420
    // Between YUV layouts, whatever the standard.
    RgbTo420BulkFn packedTo420[2][2];    // from YUY2, UYVY (two rows in s0, s1) to NV12, I420
    Yuv420ToRgb2BulkFn planarToPacked[2][2];  // from NV12, I420 to YUY2, UYVY: two rows a call
    BulkRowFn pfnSwapPacked;              // YUY2 <-> UYVY
    ChromaSplitFn pfnSplitChroma;
    ChromaMergeFn pfnMergeChroma;
};

extern const PlanarKernels* const g_pPlanarSse2;
extern const PlanarKernels* const g_pPlanarSsse3;
extern const PlanarKernels* const g_pPlanarAvx2;
extern const PlanarKernels* const g_pPlanarAvx512;
// The AVX-512 set built for processors that also have AVX-512 VNNI (CPU_AVX512VNNI).
extern const PlanarKernels* const g_pPlanarAvx512Vnni;
