// AVX-512 instantiation of the planar converters' row kernels (built with -mavx512f -mavx512bw), one
// set per standard: four 16-byte lanes, so the arithmetic-bound kernels do twice the AVX2 work per
// instruction.
#include "core/simd/planar_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__)
#include "core/simd/planar_simd.h"

namespace {

constexpr PlanarKernels kAvx512 = MakePlanarKernels<VecAvx512>("avx512");

}  // namespace

const PlanarKernels* const g_pPlanarAvx512 = &kAvx512;
#else
const PlanarKernels* const g_pPlanarAvx512 = nullptr;
#endif
