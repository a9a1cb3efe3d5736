// The pixel layouts, named by their media subtype identifiers.
//
// A SubtypeId holds the 16 bytes of the platform's GUID record {uint32 Data1; uint16 Data2;
// uint16 Data3; uint8 Data4[8]} as they lie in memory on little-endian x86, so a GUID can be copied
// in with one memcpy. Pixel bytes in memory order:
//
//   YUY2    4 bytes per pair of pixels: Y0, U, Y1, V (full-range BT.601 YCbCr)
//   RGB24   blue, green, red
//   RGB32   blue, green, red, a fourth byte; ARGB32 the same bytes, the fourth being alpha
//   RGB555  one little-endian 16-bit word: x rrrrr ggggg bbbbb (input only)
//   RGB565  one little-endian 16-bit word: rrrrr gggggg bbbbb (output only)
#pragma once

#include <cstdint>
#include <cstring>

#include "zorconv/export.h"

struct SubtypeId {
    uint8_t bytes[16];
};

inline bool operator==(const SubtypeId& a, const SubtypeId& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}
inline bool operator!=(const SubtypeId& a, const SubtypeId& b) { return !(a == b); }

constexpr SubtypeId MakeSubtypeId(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t b0, uint8_t b1, uint8_t b2,
                                  uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7) {
    return SubtypeId{{uint8_t(d1), uint8_t(d1 >> 8), uint8_t(d1 >> 16), uint8_t(d1 >> 24), uint8_t(d2),
                      uint8_t(d2 >> 8), uint8_t(d3), uint8_t(d3 >> 8), b0, b1, b2, b3, b4, b5, b6, b7}};
}

// {32595559-0000-0010-8000-00AA00389B71}
inline constexpr SubtypeId kSubtypeYuy2 =
    MakeSubtypeId(0x32595559, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
// {E436EB7D-524F-11CE-9F53-0020AF0BA770}
inline constexpr SubtypeId kSubtypeRgb24 =
    MakeSubtypeId(0xE436EB7D, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// {E436EB7E-524F-11CE-9F53-0020AF0BA770}
inline constexpr SubtypeId kSubtypeRgb32 =
    MakeSubtypeId(0xE436EB7E, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// {773C9AC0-3274-11D0-B724-00AA006C1A01}
inline constexpr SubtypeId kSubtypeArgb32 =
    MakeSubtypeId(0x773C9AC0, 0x3274, 0x11D0, 0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01);
// {E436EB7C-524F-11CE-9F53-0020AF0BA770}
inline constexpr SubtypeId kSubtypeRgb555 =
    MakeSubtypeId(0xE436EB7C, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// {E436EB7B-524F-11CE-9F53-0020AF0BA770}
inline constexpr SubtypeId kSubtypeRgb565 =
    MakeSubtypeId(0xE436EB7B, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

// "YUY2", "RGB24", "RGB32", "ARGB32", "RGB555", "RGB565", or null for any other subtype.
ZORCONV_API const char* SubtypeName(const SubtypeId& id);

// Bytes one pixel takes in the layout: 4, 3 or 2 (YUY2 counts 2, four bytes for a pair of pixels),
// or 0 for any other subtype. A row of width pixels needs width times this many bytes.
ZORCONV_API uint32_t SubtypeBytesPerPixel(const SubtypeId& id);
