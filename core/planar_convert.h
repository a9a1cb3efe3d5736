// The planar converters, part of the public interface; their rows are in core/planar_rows.h and
// core/simd/planar_simd.h.
#pragma once

#include "zorconv/planar_convert.h"
