// SSSE3 instantiation of the vector row kernels (built with -mssse3): the byte shuffle opens the
// 24-bit layouts and shortens the 32-bit reads.
#include "core/simd/bulk_kernels.h"

#if defined(__SSSE3__)
#include "core/simd/repack_simd.h"
#include "core/simd/rgb_to_yuy2_simd.h"
#include "core/simd/yuy2_to_rgb_simd.h"

namespace {

const BulkKernels kSsse3 = {
    "ssse3",
    Yuy2ToRgb32Bulk<VecSsse3>,
    Yuy2ToRgb24Bulk<VecSsse3>,
    Yuy2ToRgb565Bulk<VecSsse3>,
    Rgb24ToYuy2Bulk<VecSsse3>,
    Rgb32ToYuy2Bulk<VecSsse3>,
    Rgb555ToYuy2Bulk<VecSsse3>,
    Rgb24ToRgb32Bulk<VecSsse3>,
    Rgb24ToRgb565Bulk<VecSsse3>,
    Rgb32ToRgb24Bulk<VecSsse3>,
    Rgb32ToRgb565Bulk<VecSsse3>,
    Rgb555ToRgb32Bulk<VecSsse3>,
    Rgb555ToRgb24Bulk<VecSsse3>,
    Rgb555ToRgb565Bulk<VecSsse3>,
    nullptr,  // the SSE2 copies are already as wide as this set goes
    nullptr,
};

}  // namespace

const BulkKernels* const g_pBulkSsse3 = &kSsse3;
#else
const BulkKernels* const g_pBulkSsse3 = nullptr;
#endif
