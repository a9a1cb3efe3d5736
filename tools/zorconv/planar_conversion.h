// The conversions zorconv runs on the core's planar converters: whatever the filter module does not
// take (the layouts UYVY, NV12, I420 and YV12, and any colour standard but full-range BT.601),
// in the frame buffers media.h describes.
#pragma once

#include <string>

#include "core/frame_bands.h"
#include "core/worker_pool.h"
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
    // the converter. With a pool that has workers, a frame large enough to gain converts in bands of
    // whole rows (whole 2-row blocks where a side is 4:2:0) on them and the calling thread, to the
    // same bytes as one call. Allocates nothing.
    void Convert(const uint8_t* pIn, uint8_t* pOut, CWorkerPool* pPool = nullptr) const;

    // The least work, in bytes read plus written, a band must carry (kMinBandBytes); tests lower it
    // to split small frames.
    void SetMinBandBytes(uint64_t cbMinBand) { m_cbMinBand = cbMinBand; }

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
    struct BandRun {
        const CPlanarConversion* pThis;
        const uint8_t* pIn;
        uint8_t* pOut;
        uint32_t bands;
    };
    static void RunBand(void* pRun, uint32_t index);
    // Rows [first, first + count) of the side the bands are cut on, and the rows of the other side
    // they turn into.
    void ConvertBand(const uint8_t* pIn, uint8_t* pOut, RowBand band) const;

    PlanarConvertFn m_pfn;
    Side m_in, m_out;
    uint32_t m_width, m_height;
    std::string m_name;
    bool m_bFlip;
    // Bands start on multiples of this many rows of the side they are cut on: 2 where a side is
    // 4:2:0, whose chroma rows serve two picture rows.
    uint32_t m_block = 1;
    bool m_bBlocksOut = false;  // the bands are cut on the output's rows (a 4:2:0 output)
    uint64_t m_rowBytes = 0;    // read plus written per row, both frames together
    uint64_t m_cbMinBand = kMinBandBytes;
};
