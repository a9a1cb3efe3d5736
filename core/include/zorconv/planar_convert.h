// Frame conversions between the YUV layouts YUY2, UYVY, NV12, I420 and YV12 and the RGB layouts,
// in any colour standard, over frames whose planes the caller places.
//
// Layouts (bytes in memory order):
//   kYuy2, kUyvy  packed 4:2:2, one plane: per two pixels Y0 U Y1 V (YUY2) or U Y0 V Y1 (UYVY).
//   kNv12         4:2:0, two planes: Y (one byte per pixel), then interleaved U V, one pair per 2x2 block.
//   kI420, kYv12  4:2:0, three planes: Y, then U and V (I420) or V and U (YV12), one byte per 2x2 block.
//   kRgb24        blue, green, red.   kRgb32, kArgb32  blue, green, red, fourth byte.
//   kRgb555       input only, little-endian x-r5-g5-b5.   kRgb565  output only, little-endian r5-g6-b5.
// Planes are numbered in the order the layout stores them: plane 1 of YV12 is its V plane. Packed
// layouts use plane 0 alone.
//
// Sizes: a 4:2:0 chroma plane has ceil(height / 2) rows of ceil(width / 2) samples (NV12: as many
// U V pairs); a block at an odd right or bottom edge covers the 2, or 1, pixels that exist. Packed
// 4:2:2 rows hold width / 2 whole pairs: with an odd width their last pixel is neither read nor
// written, and a conversion between a packed 4:2:2 frame and any other layout leaves the other
// frame's last column (and, for 4:2:0, its last chroma column) alone as well.
//
// Colour: YUV <-> RGB follows the standard's integer rule (zorconv/colour_standard.h). A 4:2:2 pair
// gets the truncated mean of its two pixels' chroma; a 4:2:0 block the sum of its pixels' chroma
// divided by their number, truncated; decoding, every pixel takes its pair's or block's chroma.
// Between YUV layouts samples pass unchanged: 4:2:2 to 4:2:0 takes the truncated mean of the two
// rows' chroma (an odd last row's chroma alone), 4:2:0 to 4:2:2 gives each chroma row to its two
// rows. Between RGB layouts the pixels are repacked as by the filter's converters; the standard does
// not matter there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorconv/colour_standard.h"
#include "zorconv/export.h"

enum class PixelLayout : uint8_t { kYuy2, kUyvy, kNv12, kI420, kYv12, kRgb24, kRgb32, kArgb32, kRgb555, kRgb565 };

constexpr uint32_t kPixelLayoutCount = 10;

// Up to three planes: the first byte of each plane's first row and the distance in bytes between
// the starts of consecutive rows. Entries past the layout's plane count are ignored.
struct ImagePlanes {
    uint8_t* pData[3];
    int32_t stride[3];
};
struct ConstImagePlanes {
    const uint8_t* pData[3];
    int32_t stride[3];
};

// Converts one frame of width x height pixels from src to dst.
// - Strides may be any value, negative included, as long as rows of one plane do not overlap, and
//   the caller guarantees that every plane holds its rows of at least the bytes its pixels take.
//   The converter reads only the source's pixel bytes and writes only the destination's: bytes
//   between rows and past the last pixel stay as they were.
// - A zero width or height writes nothing.
// - A converter keeps no state, allocates nothing and takes no lock: any number may run at once on
//   other frames. Source and destination must not overlap.
// - Bands: a 4:2:0 frame may be converted in bands of whole 2-row blocks (each band's plane pointers
//   moved by its first row, and its chroma planes by half that), and a 4:2:2 or RGB frame in bands
//   of whole rows; the bands together give the same bytes as the whole frame.
typedef void (*PlanarConvertFn)(const ConstImagePlanes& src, const ImagePlanes& dst, uint32_t width,
                                uint32_t height);

// The converter from `in` to `out` for frames whose rows lie in the same vertical order
// (bSameOrientation true) or in opposite orders (false: source row r lands in destination row
// height - 1 - r), in the given colour standard; null when there is none. YUV frames count as
// top-down, so between two YUV layouts only the same order exists; kRgb555 is never an output and
// kRgb565 never an input; a layout or standard outside its enumeration finds nothing. Any thread,
// any time; the colour tables are built once per process, by the first conversion that needs them.
ZORCONV_API PlanarConvertFn FindPlanarConverter(PixelLayout in, PixelLayout out, bool bSameOrientation,
                                                ColourStandard standard = kDefaultColourStandard);

// "yuy2", "uyvy", "nv12", "i420", "yv12", "rgb24", "rgb32", "argb32", "rgb555", "rgb565"; null for
// a value outside the enumeration.
ZORCONV_API const char* PixelLayoutName(PixelLayout layout);
ZORCONV_API bool IsYuvLayout(PixelLayout layout);

// The planes of a layout stored in one buffer without padding, as raw video files hold them:
// rows of rowBytes[i] bytes, `rows[i]` of them, plane i at byte offset[i] of the frame.
// A packed 4:2:2 row takes 4·ceil(width / 2) bytes.
struct LayoutGeometry {
    uint32_t planes;
    uint32_t rowBytes[3];
    uint32_t rows[3];
    size_t offset[3];
    size_t frameBytes;
};

// Fills *pGeometry; false (and *pGeometry zeroed) for an unknown layout, or when a row would not fit
// a positive 32-bit stride or the frame would not fit size_t.
ZORCONV_API bool GetLayoutGeometry(PixelLayout layout, uint32_t width, uint32_t height,
                                   LayoutGeometry* pGeometry);

// Plane pointers and strides of a frame laid out by GetLayoutGeometry at pBase (top row first).
ZORCONV_API ImagePlanes PlanesAt(const LayoutGeometry& g, uint8_t* pBase);
ZORCONV_API ConstImagePlanes PlanesAt(const LayoutGeometry& g, const uint8_t* pBase);
