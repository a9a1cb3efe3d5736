// Vector row kernels per instruction set. Each kernel converts the longest leading run of whole
// blocks of a row and returns how many pixels that was (a multiple of its block, even for YUY2);
// the caller finishes the row with the scalar row body from that pixel on. A kernel reads and writes
// nothing beyond the pixels it reports, so a row never over-reads or over-writes.
#pragma once

#include <cstdint>

typedef uint32_t (*RowCopyFn)(void* pDst, const void* pSrc, uint32_t length);
typedef uint32_t (*BulkRowFn)(const uint8_t* pSrc, uint8_t* pDst, uint32_t width);

// One instruction set's kernels; a null entry means this set has nothing better than the scalar row.
struct BulkKernels {
    const char* pszName;
    BulkRowFn pfnYuy2ToRgb32;
    BulkRowFn pfnYuy2ToRgb24;
    BulkRowFn pfnYuy2ToRgb565;
    BulkRowFn pfnRgb24ToYuy2;
    BulkRowFn pfnRgb32ToYuy2;
    BulkRowFn pfnRgb555ToYuy2;
    BulkRowFn pfnRgb24ToRgb32;
    BulkRowFn pfnRgb24ToRgb565;
    BulkRowFn pfnRgb32ToRgb24;
    BulkRowFn pfnRgb32ToRgb565;
    BulkRowFn pfnRgb555ToRgb32;
    BulkRowFn pfnRgb555ToRgb24;
    BulkRowFn pfnRgb555ToRgb565;
    RowCopyFn pfnCopyRow;
    // The copy for processors with fast string moves (CPU_ERMS), or null.
    RowCopyFn pfnCopyRowErms;
};

// Null when the build has no such set (another architecture, or a compiler without the flags).
// Whether the processor can run a set is the probe's business, not these tables'.
extern const BulkKernels* const g_pBulkSse2;
extern const BulkKernels* const g_pBulkSsse3;
extern const BulkKernels* const g_pBulkAvx2;
extern const BulkKernels* const g_pBulkAvx512;
