// AVX2 instantiation of the vector row kernels (built with -mavx2): twice the SSSE3 kernels' work
// per step, one 16-byte lane per chunk of the row.
#include "core/simd/bulk_kernels.h"

#if defined(__AVX2__)
#include "core/simd/copy_simd.h"
#include "core/simd/repack_simd.h"
#include "core/simd/rgb_to_yuy2_simd.h"
#include "core/simd/yuy2_to_rgb_simd.h"

namespace {

uint32_t CopyRowAvx2(void* pDst, const void* pSrc, uint32_t length) {
    CopyRowVec<VecAvx2>(pDst, pSrc, length, [](uint8_t* p, __m256i v) {
        // This store faults unless p is 32-byte aligned, which the head step of CopyRowVec
        // ensures.
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    });
    // Streaming stores are weakly ordered, so without the fence another core could see a later
    // store before these bytes. The test matches the one in CopyRowVec, so ordinary copies skip
    // it.
    if (length >= kStreamingCopyBytes) _mm_sfence();
    return length;
}

uint32_t CopyRowErmsAvx2(void* pDst, const void* pSrc, uint32_t length) {
    if (length < kStringCopyBytes)
        return CopyRowAvx2(pDst, pSrc, length);
    StringCopy(pDst, pSrc, length);
    return length;
}

// Entries are positional and the row kernels share one type, so two swapped lines would still
// compile.
const BulkKernels kAvx2 = {
    "avx2",
    Yuy2ToRgb32Bulk<VecAvx2>,
    Yuy2ToRgb24Bulk<VecAvx2>,
    Yuy2ToRgb565Bulk<VecAvx2>,
    Rgb24ToYuy2Bulk<VecAvx2>,
    Rgb32ToYuy2Bulk<VecAvx2>,
    Rgb555ToYuy2Bulk<VecAvx2>,
    Rgb24ToRgb32Bulk<VecAvx2>,
    Rgb24ToRgb565Bulk<VecAvx2>,
    Rgb32ToRgb24Bulk<VecAvx2>,
    Rgb32ToRgb565Bulk<VecAvx2>,
    Rgb555ToRgb32Bulk<VecAvx2>,
    Rgb555ToRgb24Bulk<VecAvx2>,
    Rgb555ToRgb565Bulk<VecAvx2>,
    CopyRowAvx2,
    CopyRowErmsAvx2,
};

}  // namespace

// The header's extern declaration gives this const pointer external linkage.
const BulkKernels* const g_pBulkAvx2 = &kAvx2;
#else
const BulkKernels* const g_pBulkAvx2 = nullptr;
#endif
