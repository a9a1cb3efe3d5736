// Frames for the element's tests: input buffers of exactly their bytes (so that sanitizers catch a
// read past a plane), with their planes where GStreamer puts them or padded and spaced apart through
// a video meta, and the bytes the core gives for a frame.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zorconv/core.h"

namespace gsttest {

// The core's layout of a GStreamer format name ("YUY2", "BGRx", ...).
PixelLayout LayoutOf(GstVideoFormat format);

// A buffer of random bytes holding one frame of `info`. Padded: every plane's rows get a few bytes
// more than GStreamer's stride and the planes lie apart, told by a video meta.
GstBuffer* MakeFrameBuffer(const GstVideoInfo& info, bool bPadded, uint32_t seed);

// Each plane's pixel bytes, row after row without padding.
typedef std::vector<std::vector<uint8_t>> PlaneBytes;

// The pixel bytes of a mapped frame, rows of the layout's geometry.
PlaneBytes PixelBytes(const GstVideoFrame& frame);

// What the element must write for `in` converted to the layout `out` in the standard: the core's
// bytes; with an odd width and a packed 4:2:2 side, those of the frame one column wider (the packed
// side's last pair whole, the other side's last column repeated), cut to the frame; alpha 255 for
// BGRx to BGRA.
PlaneBytes ExpectedBytes(const GstVideoFrame& in, PixelLayout out, ColourStandard standard);

// "plane 1 row 2 byte 3: 17, expected 18", or empty when equal.
std::string FirstDifference(const PlaneBytes& got, const PlaneBytes& want);

}  // namespace gsttest
