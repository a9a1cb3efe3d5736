// Packed RGB to YUY2 frame converters, part of the public interface. A Flip variant walks the
// source upwards; the row bodies are in core/rows.h.
#pragma once

#include "zorconv/rgb_to_yuy2.h"
