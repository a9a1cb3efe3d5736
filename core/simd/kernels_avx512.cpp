// AVX-512 instantiation (built with -mavx512f -mavx512bw) of the kernels that still gain from twice
// the AVX2 width: the YUY2 to RGB kernels, whose byte shuffles and packs keep the AVX2 shuffle unit
// busy, and the 32-bit to YUY2 kernel, whose arithmetic does the same for the multipliers. The
// other kernels wait for memory at AVX2 already; their members are null and fall back to the AVX2 set.
#include "core/simd/bulk_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__)
#include "core/simd/rgb_to_yuy2_simd.h"
#include "core/simd/yuy2_to_rgb_simd.h"

namespace {

const BulkKernels kAvx512 = {
    "avx512",
    Yuy2ToRgb32Bulk<VecAvx512>,
    Yuy2ToRgb24Bulk<VecAvx512>,
    Yuy2ToRgb565Bulk<VecAvx512>,
    nullptr,
    Rgb32ToYuy2Bulk<VecAvx512>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

const BulkKernels* const g_pBulkAvx512 = &kAvx512;
#else
const BulkKernels* const g_pBulkAvx512 = nullptr;
#endif
