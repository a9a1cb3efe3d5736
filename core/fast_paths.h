// Which row bodies the frame converters run: the vector kernels of the best instruction set this
// processor has, or the scalar reference rows alone. The choice is made once, from the processor
// probe, the first time a converter (or anything here) needs it; every converter then reads it with
// one relaxed load per frame, never per row.
//
// The vector kernels are proven byte-equal to the scalar rows; forcing the reference path exists so
// that tools, benchmarks and tests can compare the two. The core reads no configuration of its own:
// whoever links it sets the switch (the command-line tool and the benchmarks from the environment),
// and the filter module never does.
#pragma once

#include <cstdint>

#include "core/simd/bulk_kernels.h"
#include "core/simd/planar_kernels.h"

// Force the scalar rows and the g_pfnCopyRow kernel (true), or go back to the chosen kernels.
void SetReferencePathForced(bool bForced);
bool IsReferencePathForced();

// Chooses the kernels for processors with these CPU_* bits, limited to the bits this processor has
// (tests pass subsets of them); the default choice is made from DetectVectorFeatures().
void SelectFastPaths(uint32_t features);

// "reference", or the instruction set whose kernels lead the current choice ("sse2", "ssse3", "avx2",
// "avx512").
const char* FastPathName();

// The kernels the converters use now, or null on the reference path. A null member means that
// conversion has nothing faster than its scalar row.
const BulkKernels* CurrentFastKernels();

// The planar converters' kernels of the same instruction set level (at AVX-512, the VNNI build when
// the chosen features include CPU_AVX512VNNI), or null on the reference path.
const PlanarKernels* CurrentPlanarKernels();
