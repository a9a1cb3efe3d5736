// SSSE3 instantiation of the planar converters' row kernels (built with -mssse3), one set per standard.
#include "core/simd/planar_kernels.h"

#if defined(__SSSE3__)
#include "core/simd/planar_simd.h"

namespace {

constexpr PlanarKernels kSsse3 = MakePlanarKernels<VecSsse3>("ssse3");

}  // namespace

const PlanarKernels* const g_pPlanarSsse3 = &kSsse3;
#else
const PlanarKernels* const g_pPlanarSsse3 = nullptr;
#endif
