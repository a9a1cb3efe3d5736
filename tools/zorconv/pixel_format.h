// The frame layouts zorconv reads and writes, with their names on the command line, in ffmpeg's
// rawvideo vocabulary, as the filter's media subtypes and as the core's planar layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/planar_convert.h"
#include "core/subtypes.h"

enum class PixFmt { Yuy2, Rgb24, Rgb32, Argb32, Rgb555, Rgb565, Uyvy, Nv12, I420, Yv12 };

constexpr uint32_t kPixFmtCount = 10;

struct PixFmtInfo {
    PixFmt fmt;
    const char* pszName;     // command-line name: "yuy2", "rgb24", ...
    const char* pszRawName;  // ffmpeg rawvideo pix_fmt of the same bytes; null where ffmpeg has none
    uint32_t bytesPerPixel;  // of the first plane: 1 for the luma plane of the 4:2:0 layouts
    uint32_t bitsPerPixel;   // of the whole frame, as a bitmap header counts them: 12 for 4:2:0
    const SubtypeId* pSubtype;  // the filter's media subtype; null for a layout the filter does not take
    PixelLayout layout;         // the core's name for it
    uint32_t fourcc;            // the compression an AVI stream of a YUV layout states; 0 for RGB
    bool bInput;   // can be converted from
    bool bOutput;  // can be converted to
};

const PixFmtInfo& Info(PixFmt fmt);
inline const char* Name(PixFmt fmt) { return Info(fmt).pszName; }

// YUV layouts are stored top-down; the filter takes YUY2 alone of them.
inline bool IsYuv(PixFmt fmt) { return IsYuvLayout(Info(fmt).layout); }
inline bool IsPlanar420(PixFmt fmt) { return fmt == PixFmt::Nv12 || fmt == PixFmt::I420 || fmt == PixFmt::Yv12; }
inline bool IsFilterLayout(PixFmt fmt) { return Info(fmt).pSubtype != nullptr; }

// Accepts the command-line names and the rawvideo names ("bgr24", "yuyv422", "yuv420p", ...).
bool ParsePixFmt(const std::string& text, PixFmt* pFmt);
bool PixFmtFromSubtype(const SubtypeId& id, PixFmt* pFmt);
const char* FormatList();  // "yuy2, uyvy, ..." for messages

// Packed 4:2:2 holds two pixels per four bytes, so its width must be even.
inline bool WidthFits(PixFmt fmt, uint32_t width) {
    return (fmt != PixFmt::Yuy2 && fmt != PixFmt::Uyvy) || width % 2 == 0;
}

// Bytes of one row of the first plane without padding, and with the DIB convention's padding to 4
// bytes. Widths are capped by the callers (kMaxDimension), so neither overflows.
inline uint32_t PackedRowBytes(PixFmt fmt, uint32_t width) { return width * Info(fmt).bytesPerPixel; }
inline uint32_t DibStride(PixFmt fmt, uint32_t width) { return (PackedRowBytes(fmt, width) + 3u) & ~3u; }

// Where the planes of a frame buffer lie. A one-plane layout holds its rows padded to 4 bytes
// (DibStride), as a video sample of the filter does; the 4:2:0 layouts hold the Y plane, then
// ceil(height / 2) rows of chroma (NV12: 2·ceil(width / 2) bytes of U V pairs; I420 and YV12: two
// planes of ceil(width / 2) bytes, U first for I420, V first for YV12), back to back without
// padding, as raw files and AVI chunks hold them.
struct FramePlane {
    size_t offset;
    uint32_t rowBytes, stride, rows;
};
struct FrameLayout {
    uint32_t planes;
    FramePlane plane[3];
    size_t bytes;        // of the buffer
    size_t packedBytes;  // of the pixels alone: what a raw file holds per frame
};
// Sizes up to kMaxDimension in each direction.
FrameLayout LayoutOf(PixFmt fmt, uint32_t width, uint32_t height);

// Frames larger than this in either direction are refused before any allocation.
constexpr uint32_t kMaxDimension = 32768;
// One frame buffer may be at most this large (a 32768 x 16384 RGB32 frame is 2 GiB).
constexpr uint64_t kMaxFrameBytes = uint64_t(1) << 31;

// Checks width and height against the limits and the layout; fills a message when they fail.
bool CheckFrameSize(PixFmt fmt, uint64_t width, uint64_t height, std::string* pWhy);
