// What the element reads and writes, in GStreamer's terms: the raw video formats that map onto the
// core's layouts, and the colour standard a pair of video infos asks for.
#pragma once

#include <gst/video/video.h>

#include <string>

#include "zorconv/planar_convert.h"

// The formats of each pad, in the order the element offers them: the input side has RGB15, the
// output side RGB16, both have the rest.
extern const GstVideoFormat kZorSinkFormats[9];
extern const GstVideoFormat kZorSrcFormats[9];

// The core's layout of a format; false for a format the element does not handle.
bool LayoutOfFormat(GstVideoFormat format, PixelLayout* pLayout);

// "video/x-raw" caps of the formats, every size and frame rate.
GstCaps* MakeFormatCaps(const GstVideoFormat* pFormats, size_t count);

// The colour standard the core converts a negotiated pair with. Only a YUV side's matrix and range
// count. Two YUV sides pass their samples unchanged and so need equal colorimetry; one YUV side needs
// BT.601 or BT.709, full or limited range. On refusal *pWhy says which colorimetry and why.
bool ChooseColourStandard(const GstVideoInfo& in, const GstVideoInfo& out, ColourStandard* pStandard,
                          std::string* pWhy);

// The colorimetry of the output caps for an input of `in` and the output format: two YUV or two RGB
// sides keep the input's, YUV to RGB gives full-range RGB, RGB to YUV GStreamer's default matrix and
// range for the format and size; transfer function and primaries always pass from the input.
GstVideoColorimetry OutputColorimetry(const GstVideoInfo& in, GstVideoFormat outFormat);
