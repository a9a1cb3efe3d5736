// The AVX-512 planar kernels built once more with AVX-512 VNNI (-mavx512vnni on top of F and BW),
// where every multiply-add that feeds a sum adds into it in the same instruction.
#include "core/simd/planar_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VNNI__)
#include "core/simd/planar_simd.h"

namespace {

constexpr PlanarKernels kAvx512Vnni = MakePlanarKernels<VecAvx512>("avx512vnni");

}  // namespace

const PlanarKernels* const g_pPlanarAvx512Vnni = &kAvx512Vnni;
#else
const PlanarKernels* const g_pPlanarAvx512Vnni = nullptr;
#endif
