// ZorConv's pixel conversion core: whole uncompressed video frames converted between YUY2, RGB24,
// RGB32, ARGB32, RGB555 (input) and RGB565 (output), in either row order, bit-exactly: the same
// bytes on every processor, whichever vector kernels it runs.
//
//   const ConvertFn convert = FindConverter(kSubtypeYuy2, kSubtypeRgb32, true);
//   if (convert)
//       convert(yuy2, width, height, width * 2, rgb32, width * 4);
//
// Link with the CMake package (find_package(ZorConv), target ZorConv::core or ZorConv::core_static)
// or pkg-config (zorconv; --static for the static library). Needs C++17 and no platform header.
// The rules every converter follows (strides, buffer sizes, threads) are in zorconv/convert_fn.h.
//
// Frames whose planes the caller places (UYVY, NV12, I420, YV12 besides YUY2 and the RGB layouts, in
// BT.601 or BT.709, full or limited range) go through FindPlanarConverter, zorconv/planar_convert.h.
#pragma once

#include "zorconv/conversion_table.h"
#include "zorconv/convert_fn.h"
#include "zorconv/copy_repack.h"
#include "zorconv/planar_convert.h"
#include "zorconv/rgb_to_yuy2.h"
#include "zorconv/subtypes.h"
#include "zorconv/version.h"
#include "zorconv/yuy2_to_rgb.h"
