// YUY2 to packed RGB frame converters, part of the public interface. A Flip variant walks the
// destination upwards; the row bodies are in core/rows.h.
#pragma once

#include "zorconv/yuy2_to_rgb.h"
