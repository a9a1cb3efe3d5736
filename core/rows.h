// Scalar row bodies: each converts the pixels of one row and knows nothing of strides or frames.
// `width` is the row's width in pixels. These are the reference every faster body must equal.
//
// YUY2 rows hold width / 2 groups (Y0, U, Y1, V); an odd last pixel is neither read nor written.
#pragma once

#include <cstdint>

#include "core/colour_tables.h"

typedef void (*RowFn)(const uint8_t* src, uint8_t* dst, uint32_t width);

// The chroma offsets one YUY2 group adds to each of its two luma values.
struct YccOffsets {
    int32_t dB, dG, dR;
};

// The chroma tables held in locals for one row: the stores of a row may alias anything, so the
// loop must not go back to the globals for every group.
struct YccTables {
    const int32_t *cbToB, *cbToG, *crToG, *crToR;
    const uint8_t* clamp;
};

inline YccTables LoadYccTables() { return {g_CbToB, g_CbToG, g_CrToG, g_CrToR, g_pRangeLimit}; }

inline YccOffsets YccChroma(const YccTables& t, uint8_t u, uint8_t v) {
    // The pair shares chroma: look it up once; green is rounded once, after the sum.
    return {t.cbToB[u], (t.cbToG[u] + t.crToG[v]) >> 16, t.crToR[v]};
}

// The RGB565 word of 8-bit blue, green, red: the low bits of each channel are dropped.
inline void StoreRgb565(uint8_t* dst, uint8_t b, uint8_t g, uint8_t r) {
    dst[0] = uint8_t((((g >> 2) & 0x07) << 5) | (b >> 3));
    dst[1] = uint8_t((r & 0xF8) | (g >> 5));
}

// A 5-bit field widens by a shift alone: 31 becomes 248, not 255.
inline uint8_t Rgb555Blue(uint8_t lo, uint8_t) { return uint8_t((lo & 0x1F) << 3); }
inline uint8_t Rgb555Green(uint8_t lo, uint8_t hi) { return uint8_t(((lo >> 5) << 3) | ((hi & 0x03) << 6)); }
inline uint8_t Rgb555Red(uint8_t, uint8_t hi) { return uint8_t((hi & 0x7C) << 1); }

// ---- YUY2 to RGB ----

inline void Yuy2RowToRgb32_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    const YccTables t = LoadYccTables();
    const uint8_t* clamp = t.clamp;
    for (uint32_t n = width / 2; n; --n, src += 4) {
        const YccOffsets c = YccChroma(t, src[1], src[3]);
        for (int k = 0; k < 2; ++k, dst += 4) {
            const int y = src[2 * k];
            dst[0] = clamp[y + c.dB];
            dst[1] = clamp[y + c.dG];
            dst[2] = clamp[y + c.dR];
            dst[3] = 255;
        }
    }
}

inline void Yuy2RowToRgb24_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    const YccTables t = LoadYccTables();
    const uint8_t* clamp = t.clamp;
    for (uint32_t n = width / 2; n; --n, src += 4) {
        const YccOffsets c = YccChroma(t, src[1], src[3]);
        for (int k = 0; k < 2; ++k, dst += 3) {
            const int y = src[2 * k];
            dst[0] = clamp[y + c.dB];
            dst[1] = clamp[y + c.dG];
            dst[2] = clamp[y + c.dR];
        }
    }
}

inline void Yuy2RowToRgb565_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    const YccTables t = LoadYccTables();
    const uint8_t* clamp = t.clamp;
    for (uint32_t n = width / 2; n; --n, src += 4) {
        const YccOffsets c = YccChroma(t, src[1], src[3]);
        for (int k = 0; k < 2; ++k, dst += 2) {
            const int y = src[2 * k];
            StoreRgb565(dst, clamp[y + c.dB], clamp[y + c.dG], clamp[y + c.dR]);
        }
    }
}

// ---- RGB to YUY2 ----

// One YUY2 group from two pixels: chroma per pixel, then the truncated mean of the pair.
inline void StoreYuy2Pair(uint8_t* dst, uint8_t b0, uint8_t g0, uint8_t r0, uint8_t b1, uint8_t g1, uint8_t r1) {
    const int32_t* t = g_RgbToYccTable;
    const int32_t y0 = (t[kRToY + r0] + t[kGToY + g0] + t[kBToY + b0]) >> 16;
    const int32_t y1 = (t[kRToY + r1] + t[kGToY + g1] + t[kBToY + b1]) >> 16;
    const int32_t cb0 = ((t[kRToCb + r0] + t[kGToCb + g0] + t[kBToCb + b0]) >> 16) & 0xFF;
    const int32_t cb1 = ((t[kRToCb + r1] + t[kGToCb + g1] + t[kBToCb + b1]) >> 16) & 0xFF;
    const int32_t cr0 = ((t[kRToCr + r0] + t[kGToCr + g0] + t[kBToCr + b0]) >> 16) & 0xFF;
    const int32_t cr1 = ((t[kRToCr + r1] + t[kGToCr + g1] + t[kBToCr + b1]) >> 16) & 0xFF;
    dst[0] = uint8_t(y0);
    dst[1] = uint8_t((cb0 + cb1) >> 1);
    dst[2] = uint8_t(y1);
    dst[3] = uint8_t((cr0 + cr1) >> 1);
}

inline void Rgb24RowToYuy2_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width / 2; n; --n, src += 6, dst += 4)
        StoreYuy2Pair(dst, src[0], src[1], src[2], src[3], src[4], src[5]);
}

inline void Rgb32RowToYuy2_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width / 2; n; --n, src += 8, dst += 4)
        StoreYuy2Pair(dst, src[0], src[1], src[2], src[4], src[5], src[6]);
}

inline void Rgb555RowToYuy2_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width / 2; n; --n, src += 4, dst += 4)
        StoreYuy2Pair(dst, Rgb555Blue(src[0], src[1]), Rgb555Green(src[0], src[1]), Rgb555Red(src[0], src[1]),
                      Rgb555Blue(src[2], src[3]), Rgb555Green(src[2], src[3]), Rgb555Red(src[2], src[3]));
}

// ---- RGB repacking: one pixel a step, single-byte loads and stores ----

inline void Rgb24RowToRgb32_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width; n; --n, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 0xFF;
    }
}

inline void Rgb24RowToRgb565_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width; n; --n, src += 3, dst += 2)
        StoreRgb565(dst, src[0], src[1], src[2]);
}

inline void Rgb32RowToRgb24_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width; n; --n, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

inline void Rgb32RowToRgb565_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width; n; --n, src += 4, dst += 2)
        StoreRgb565(dst, src[0], src[1], src[2]);
}

inline void Rgb555RowToRgb32_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width; n; --n, src += 2, dst += 4) {
        dst[0] = Rgb555Blue(src[0], src[1]);
        dst[1] = Rgb555Green(src[0], src[1]);
        dst[2] = Rgb555Red(src[0], src[1]);
        dst[3] = 0xFF;
    }
}

inline void Rgb555RowToRgb24_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width; n; --n, src += 2, dst += 3) {
        dst[0] = Rgb555Blue(src[0], src[1]);
        dst[1] = Rgb555Green(src[0], src[1]);
        dst[2] = Rgb555Red(src[0], src[1]);
    }
}

inline void Rgb555RowToRgb565_C(const uint8_t* src, uint8_t* dst, uint32_t width) {
    for (uint32_t n = width; n; --n, src += 2, dst += 2)
        StoreRgb565(dst, Rgb555Blue(src[0], src[1]), Rgb555Green(src[0], src[1]), Rgb555Red(src[0], src[1]));
}
