// AVX2 instantiation of the planar converters' row kernels (built with -mavx2), one set per standard.
#include "core/simd/planar_kernels.h"

#if defined(__AVX2__)
#include "core/simd/planar_simd.h"

namespace {

constexpr PlanarKernels kAvx2 = MakePlanarKernels<VecAvx2>("avx2");

}  // namespace

const PlanarKernels* const g_pPlanarAvx2 = &kAvx2;
#else
const PlanarKernels* const g_pPlanarAvx2 = nullptr;
#endif
