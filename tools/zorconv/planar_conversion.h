// The conversions zorconv runs on the core's planar converters: whatever the filter module does not
// take (the layouts UYVY, NV12, I420 and YV12, and any colour standard but full-range BT.601),
// in the frame buffers media.h describes.
#pragma once

#include <string>

#include "tools/zorconv/media.h"

// True when the filter converts `in` to `out`: both layouts are the filter's, and where a YUV side
// takes part in colour arithmetic its standard is full-range BT.601.
bool FilterConverts(const VideoFormat& in, const VideoFormat& out);

// True when converting `in` to `out` computes colours: one side YUV and the other RGB. Only then
// does the colour standard matter.
bool ConvertsColour(const VideoFormat& in, const VideoFormat& out);

// The standard a conversion follows: that of its YUV side (the input's when both are YUV).
ColourStandard ConversionStandard(const VideoFormat& in, const VideoFormat& out);

// "bt601 full", "bt709 limited", ...
std::string StandardName(ColourStandard s);

class CPlanarConversion {
  public:
    // Raises ToolError (kExitUsage) when the core has no converter for the pair.
    CPlanarConversion(const VideoFormat& in, const VideoFormat& out);

    // One frame: FrameBytes(in) bytes in, FrameBytes(out) bytes out. A YUV side stored bottom-up is
    // read or written in place, walking each plane from its last row; an RGB side's row order picks
    // the converter. Allocates nothing.
    void Convert(const uint8_t* pIn, uint8_t* pOut) const;

    // The converter as the filter's converters are named: "Nv12ToRgb32", "Rgb24ToI420Flip".
    const std::string& Name() const { return m_name; }

  private:
    // Where each plane's top row lies in the buffer, and the step to the row below it.
    struct Side {
        uint32_t planes;
        size_t offset[3];
        int32_t stride[3];
    };
    static Side SideOf(const VideoFormat& vf);

    PlanarConvertFn m_pfn;
    Side m_in, m_out;
    uint32_t m_width, m_height;
    std::string m_name;
};
