// The frame layouts zorconv reads and writes, with their names on the command line, in ffmpeg's
// rawvideo vocabulary and as the filter's media subtypes.
#pragma once

#include <cstdint>
#include <string>

#include "core/subtypes.h"

enum class PixFmt { Yuy2, Rgb24, Rgb32, Argb32, Rgb555, Rgb565 };

struct PixFmtInfo {
    PixFmt fmt;
    const char* pszName;     // command-line name: "yuy2", "rgb24", ...
    const char* pszRawName;  // ffmpeg rawvideo pix_fmt of the same bytes
    uint32_t bytesPerPixel;
    const SubtypeId* pSubtype;
    bool bInput;   // the filter accepts it on its input
    bool bOutput;  // the filter produces it
};

const PixFmtInfo& Info(PixFmt fmt);
inline const char* Name(PixFmt fmt) { return Info(fmt).pszName; }

// Accepts the command-line names and the rawvideo names ("bgr24", "yuyv422", ...).
bool ParsePixFmt(const std::string& text, PixFmt* pFmt);
bool PixFmtFromSubtype(const SubtypeId& id, PixFmt* pFmt);
const char* FormatList();  // "yuy2, rgb24, ..." for messages

// A YUY2 frame holds two pixels per four bytes, so its width must be even.
inline bool WidthFits(PixFmt fmt, uint32_t width) { return fmt != PixFmt::Yuy2 || width % 2 == 0; }

// Bytes of one row without padding, and with the DIB convention's padding to 4 bytes. Widths are
// capped by the callers (kMaxDimension), so neither overflows.
inline uint32_t PackedRowBytes(PixFmt fmt, uint32_t width) { return width * Info(fmt).bytesPerPixel; }
inline uint32_t DibStride(PixFmt fmt, uint32_t width) { return (PackedRowBytes(fmt, width) + 3u) & ~3u; }

// Frames larger than this in either direction are refused before any allocation.
constexpr uint32_t kMaxDimension = 32768;
// One frame buffer may be at most this large (a 32768 x 16384 RGB32 frame is 2 GiB).
constexpr uint64_t kMaxFrameBytes = uint64_t(1) << 31;

// Checks width and height against the limits and the layout; fills a message when they fail.
bool CheckFrameSize(PixFmt fmt, uint64_t width, uint64_t height, std::string* pWhy);
