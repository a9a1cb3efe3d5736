// Finding the converter for a pair of layouts.
#pragma once

#include "zorconv/convert_fn.h"
#include "zorconv/export.h"
#include "zorconv/subtypes.h"

// The converter from layout `in` to layout `out`, or null when there is none (RGB565 input, RGB555
// output, or a subtype outside the six of zorconv/subtypes.h).
//
// bSameOrientation: true when both frames store their rows in the same vertical order (both
// top-down or both bottom-up); false when one is top-down and the other bottom-up, which gives the
// Flip converter. Which order a frame has is the caller's knowledge: a Windows DIB with a positive
// height is bottom-up, YUY2 frames are normally top-down.
//
// The table behind it is constant data: any thread may call this at any time, even from a static
// initialiser, without side effects.
ZORCONV_API ConvertFn FindConverter(const SubtypeId& in, const SubtypeId& out, bool bSameOrientation);

// The name of a converter FindConverter returns ("Yuy2ToRgb32Flip", ...), or null for any other
// function.
ZORCONV_API const char* ConverterName(ConvertFn pfn);
