// Colour standards of the YCbCr <-> RGB conversions: the matrix (BT.601: Kr 0.299, Kb 0.114; BT.709:
// Kr 0.2126, Kb 0.0722) and the range (full: Y, Cb, Cr all 0 ... 255; limited: Y 16 ... 235, Cb and
// Cr 16 ... 240).
//
// Every standard converts by one integer rule, in 16.16 fixed point (>> 16 is an arithmetic shift).
// With y = Y - yo (yo 16 for limited range, else 0), u = Cb - 128, v = Cr - 128:
//   R = (ys·y + rv·v + 32768) >> 16
//   G = (ys·y - gu·u - gv·v + 32768) >> 16
//   B = (ys·y + bu·u + 32768) >> 16           each clamped to 0 ... 255, and
//   Y  = (yr·R + yg·G + yb·B + (yo << 16) + 32768) >> 16
//   Cb = (ur·R + ug·G + ub·B + (128 << 16) + 32767) >> 16
//   Cr = (vr·R + vg·G + vb·B + (128 << 16) + 32767) >> 16
// The constants are the real coefficients times 65536 (32768 for chroma, whose scale is one half),
// rounded: with Kg = 1 - Kr - Kb and, for limited range, s = 255/224, t = 219/255, tc = 224/255,
//   rv = 2(1-Kr)·s, bu = 2(1-Kb)·s, gu = 2Kb(1-Kb)/Kg·s, gv = 2Kr(1-Kr)/Kg·s, ys = 255/219 (1 for full
//   range);
//   yr = Kr·t, yb = Kb·t, yg = t - yr - yb; ub = vr = tc, ur = -tc·Kr/(1-Kb), vb = -tc·Kb/(1-Kr).
// yg, ug and vg are derived so that each row sums to exactly 65536·t, 0 and 0: grey stays grey and
// no sum of RGB bytes leaves 0 ... 255 after the shift. Full-range BT.601 keeps the filter's own
// constants, one unit off the rounded values in gu and ur/ug, so that it matches the filter bytewise.
#pragma once

#include <cstdint>

enum class ColourMatrix : uint8_t { kBt601, kBt709 };
enum class ColourRange : uint8_t { kFull, kLimited };

struct ColourStandard {
    ColourMatrix matrix;
    ColourRange range;
};

inline bool operator==(ColourStandard a, ColourStandard b) { return a.matrix == b.matrix && a.range == b.range; }
inline bool operator!=(ColourStandard a, ColourStandard b) { return !(a == b); }

// Full-range BT.601 as JPEG uses it: the filter's only standard, and the default everywhere.
constexpr ColourStandard kDefaultColourStandard = {ColourMatrix::kBt601, ColourRange::kFull};
