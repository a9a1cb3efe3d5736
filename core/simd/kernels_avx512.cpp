// AVX-512 instantiation (built with -mavx512f -mavx512bw) of the kernels that still gain from twice
// the AVX2 width: the 32-bit to YUY2 kernel, whose arithmetic keeps the AVX2 units busy where the
// other kernels wait for memory. Every other member is null and falls back to the AVX2 set.
#include "core/simd/bulk_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__)
#include "core/simd/rgb_to_yuy2_simd.h"

namespace {

const BulkKernels kAvx512 = {
    "avx512",
    nullptr,
    nullptr,
    nullptr,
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
