// Row copy kernels and the process-wide choice among them. Every kernel copies exactly `length`
// bytes forward between non-overlapping buffers and returns `length`.
#pragma once

#include <atomic>

#include "core/convert_fn.h"

// 4-byte moves, then 2 and 1 for the rest.
uint32_t CopyRowPlain(void* pDst, const void* pSrc, uint32_t length);
// 64-byte blocks of 8-byte MMX moves after aligning the destination to 8. Needs CPU_MMX.
uint32_t CopyRowMmx(void* pDst, const void* pSrc, uint32_t length);
// As CopyRowMmx, with non-temporal stores and prefetching. Needs CPU_MMXEXT.
uint32_t CopyRowMmxExt(void* pDst, const void* pSrc, uint32_t length);

// The kernel the frame copies call. Null until the first SelectRowCopy; each later call stores the
// same kernel again, so readers need no ordering beyond a relaxed load.
extern std::atomic<RowCopyFn> g_pfnCopyRow;

// The most capable kernel that a processor with these CPU_* bits can run.
RowCopyFn ChooseRowCopy(uint32_t features);

// Stores ChooseRowCopy(DetectCpuFeatures()) into g_pfnCopyRow.
void SelectRowCopy();
