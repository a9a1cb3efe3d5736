// The planar converters' kernels for this instruction set: none yet, the scalar rows serve.
#include "core/simd/planar_kernels.h"

const PlanarKernels* const g_pPlanarSsse3 = nullptr;
