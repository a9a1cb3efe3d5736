// SSE2 instantiation of the planar converters' row kernels (built with -msse2 where that is not the
// default), one set per colour standard; the 24-bit layouts need a byte shuffle and are left out.
#include "core/simd/planar_kernels.h"

#if defined(__SSE2__)
#include "core/simd/planar_simd.h"

namespace {

constexpr PlanarKernels kSse2 = MakePlanarKernels<VecSse2>("sse2");

}  // namespace

const PlanarKernels* const g_pPlanarSse2 = &kSse2;
#else
const PlanarKernels* const g_pPlanarSse2 = nullptr;
#endif
