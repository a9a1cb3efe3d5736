// The colour standards inside the core: the converters work in 16.16 fixed point with the integer
// coefficients below, one set per standard; each standard's products and clamp are tables built
// once per process.
#pragma once

#include <cstdint>

#include "zorconv/colour_standard.h"

constexpr uint32_t kColourStandardCount = 4;

// 0 ... 3: BT.601 full, BT.601 limited, BT.709 full, BT.709 limited; an unknown value counts as 0.
constexpr uint32_t ColourStandardIndex(ColourStandard s) {
    return (s.matrix == ColourMatrix::kBt709 ? 2u : 0u) + (s.range == ColourRange::kLimited ? 1u : 0u);
}

// The integer coefficients of one standard, by the rule in zorconv/colour_standard.h.
struct ColourCoefficients {
    int32_t yo, ys;
    int32_t rv, bu, gu, gv;
    int32_t yr, yg, yb;
    int32_t ur, ug, ub;
    int32_t vr, vg, vb;
};

constexpr ColourCoefficients kColourCoefficients[kColourStandardCount] = {
    {0, 65536, 91881, 116130, 22554, 46802, 19595, 38470, 7471, -11059, -21709, 32768, 32768, -27439, -5329},
    {16, 76309, 104597, 132201, 25675, 53279, 16829, 33039, 6416, -9714, -19070, 28784, 28784, -24103, -4681},
    {0, 65536, 103206, 121609, 12276, 30679, 13933, 46871, 4732, -7509, -25259, 32768, 32768, -29763, -3005},
    {16, 76309, 117489, 138438, 13975, 34925, 11966, 40254, 4064, -6596, -22188, 28784, 28784, -26145, -2639},
};

// Lookup tables of one standard, 16.16 products indexed by a byte.
//   yToRgb[Y] = ys·(Y - yo) + 32768 (the rounding half of all three sums);
//   crToR[c] = rv·(c - 128), cbToB[c] = bu·(c - 128), cbToG[c] = -gu·(c - 128), crToG[c] = -gv·(c - 128);
// so that R = clamp[(yToRgb[Y] + crToR[Cr]) >> 16] and so on. rgbToYcc has the eight sections of
// g_RgbToYccTable (kRToY ... kBToCr), the Y offset and the chroma offset folded into kBToY and
// kBToCb as there. clamp is valid for indices -512 ... 767: limited-range sums reach about
// -290 ... 550 before clamping.
struct StandardTables {
    int32_t yToRgb[256];
    int32_t crToR[256];
    int32_t cbToB[256];
    int32_t cbToG[256];
    int32_t crToG[256];
    int32_t rgbToYcc[8 * 256];
    const uint8_t* clamp;
};

// The tables of a standard, built on first use (thread-safe) and never changed afterwards.
const StandardTables& GetStandardTables(ColourStandard s);
const StandardTables& GetStandardTables(uint32_t index);
