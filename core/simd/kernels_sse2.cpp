// SSE2 instantiation of the vector row kernels (built with -msse2 where that is not the default).
#include "core/simd/bulk_kernels.h"

#if defined(__SSE2__)
#include "core/simd/copy_simd.h"
#include "core/simd/repack_simd.h"
#include "core/simd/rgb_to_yuy2_simd.h"
#include "core/simd/yuy2_to_rgb_simd.h"

namespace {

uint32_t CopyRowSse2(void* pDst, const void* pSrc, uint32_t length) {
    CopyRowVec<VecSse2>(pDst, pSrc, length, [](uint8_t* p, __m128i v) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    });
    if (length >= kStreamingCopyBytes) _mm_sfence();
    return length;
}

uint32_t CopyRowErmsSse2(void* pDst, const void* pSrc, uint32_t length) {
    if (length < kStringCopyBytes)
        return CopyRowSse2(pDst, pSrc, length);
    StringCopy(pDst, pSrc, length);
    return length;
}

// The 24-bit layouts need a byte shuffle; SSE2 leaves them to the scalar rows.
const BulkKernels kSse2 = {
    "sse2",
    Yuy2ToRgb32Bulk<VecSse2>,
    nullptr,
    Yuy2ToRgb565Bulk<VecSse2>,
    nullptr,
    Rgb32ToYuy2Bulk<VecSse2>,
    Rgb555ToYuy2Bulk<VecSse2>,
    nullptr,
    nullptr,
    nullptr,
    Rgb32ToRgb565Bulk<VecSse2>,
    Rgb555ToRgb32Bulk<VecSse2>,
    nullptr,
    Rgb555ToRgb565Bulk<VecSse2>,
    CopyRowSse2,
    CopyRowErmsSse2,
};

}  // namespace

const BulkKernels* const g_pBulkSse2 = &kSse2;
#else
const BulkKernels* const g_pBulkSse2 = nullptr;
#endif
