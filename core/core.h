// Everything the pixel conversion core offers.
#pragma once

#include "core/colour_standard.h"
#include "core/colour_tables.h"
#include "core/conversion_table.h"
#include "core/convert_fn.h"
#include "core/copy_repack.h"
#include "core/cpu_features.h"
#include "core/fast_paths.h"
#include "core/frame_bands.h"
#include "core/planar_convert.h"
#include "core/rgb_to_yuy2.h"
#include "core/row_copy.h"
#include "core/rows.h"
#include "core/subtypes.h"
#include "core/worker_pool.h"
#include "core/yuy2_to_rgb.h"
