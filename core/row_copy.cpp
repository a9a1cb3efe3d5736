/*
 * Chooses a row copy by processor features and publishes it in an atomic pointer, which is null
 * until SelectRowCopy runs.
 */
#include "core/row_copy.h"

#include "core/cpu_features.h"
#include "core/row_copy_tail.h"

std::atomic<RowCopyFn> g_pfnCopyRow{nullptr};

uint32_t CopyRowPlain(void* pDst, const void* pSrc, uint32_t length) {
    CopyTail(static_cast<uint8_t*>(pDst), static_cast<const uint8_t*>(pSrc), length);
    return length;
}

RowCopyFn ChooseRowCopy(uint32_t features) {
    // Tested first, or processors reporting both flags would get the plain MMX copy.
    if (features & CPU_MMXEXT)
        return CopyRowMmxExt;
    if (features & CPU_MMX)
        return CopyRowMmx;
    return CopyRowPlain;
}

void SelectRowCopy() {
    g_pfnCopyRow.store(ChooseRowCopy(DetectCpuFeatures()), std::memory_order_relaxed);
}
