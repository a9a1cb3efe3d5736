// Scalar row bodies of the planar converters: the reference every vector kernel must equal. Each
// knows one row (or, for 4:2:0 output, one pair of rows), nothing of strides or frames.
//
// A YUV row is read through three pointers and two steps: luma sample i at y[i·YStep], the chroma of
// pair (or block) p at u[p·CStep] and v[p·CStep]. That one shape covers YUY2 (steps 2 and 4, U and
// V at bytes 1 and 3), UYVY (U, Y, V at bytes 0, 1, 2), NV12 (steps 1 and 2) and I420 (1 and 1).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/colour_standard.h"
#include "core/colour_tables.h"
#include "core/rows.h"

enum class RgbOut { kRgb24, kRgb32, kRgb565 };
enum class RgbIn { kRgb24, kRgb32, kRgb555 };

template <RgbOut O> constexpr uint32_t kRgbOutBytes = O == RgbOut::kRgb24 ? 3 : O == RgbOut::kRgb32 ? 4 : 2;
template <RgbIn I> constexpr uint32_t kRgbInBytes = I == RgbIn::kRgb24 ? 3 : I == RgbIn::kRgb32 ? 4 : 2;

template <RgbOut O> inline void PutRgb(uint8_t* d, uint8_t b, uint8_t g, uint8_t r) {
    if constexpr (O == RgbOut::kRgb565) {
        StoreRgb565(d, b, g, r);
    } else {
        d[0] = b;
        d[1] = g;
        d[2] = r;
        if constexpr (O == RgbOut::kRgb32)
            d[3] = 255;
    }
}

template <RgbIn I> inline void GetRgb(const uint8_t* s, uint8_t& b, uint8_t& g, uint8_t& r) {
    if constexpr (I == RgbIn::kRgb555) {
        b = Rgb555Blue(s[0], s[1]);
        g = Rgb555Green(s[0], s[1]);
        r = Rgb555Red(s[0], s[1]);
    } else {
        b = s[0];
        g = s[1];
        r = s[2];
    }
}

// ---- YUV to RGB ----

// Every sum is rounded once: the half rides in yToRgb, and luma and chroma are added in 16.16.
struct YuvChroma {
    int32_t b, g, r;
};
inline YuvChroma ChromaOf(const StandardTables& t, uint8_t u, uint8_t v) {
    return {t.cbToB[u], t.cbToG[u] + t.crToG[v], t.crToR[v]};
}
template <RgbOut O> inline void PutYuvPixel(const StandardTables& t, uint8_t* d, uint8_t y, const YuvChroma& c) {
    const int32_t l = t.yToRgb[y];
    PutRgb<O>(d, t.clamp[(l + c.b) >> 16], t.clamp[(l + c.g) >> 16], t.clamp[(l + c.r) >> 16]);
}

// `width` pixels; Odd: an odd last pixel is converted too (planar sources), else only whole pairs.
template <RgbOut O, int YStep, int CStep, bool Odd>
inline void YuvRowToRgb_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, uint32_t width,
                          const StandardTables& t) {
    constexpr uint32_t kOut = kRgbOutBytes<O>;
    for (uint32_t n = width / 2; n; --n, y += 2 * YStep, u += CStep, v += CStep, dst += 2 * kOut) {
        const YuvChroma c = ChromaOf(t, *u, *v);
        PutYuvPixel<O>(t, dst, y[0], c);
        PutYuvPixel<O>(t, dst + kOut, y[YStep], c);
    }
    if (Odd && (width & 1))
        PutYuvPixel<O>(t, dst, y[0], ChromaOf(t, *u, *v));
}

// ---- RGB to YUV ----

struct Ycc {
    int32_t y, cb, cr;
};
inline Ycc YccOf(const int32_t* t, uint8_t b, uint8_t g, uint8_t r) {
    return {(t[kRToY + r] + t[kGToY + g] + t[kBToY + b]) >> 16, (t[kRToCb + r] + t[kGToCb + g] + t[kBToCb + b]) >> 16,
            (t[kRToCr + r] + t[kGToCr + g] + t[kBToCr + b]) >> 16};
}
template <RgbIn I> inline Ycc YccAt(const int32_t* t, const uint8_t* s) {
    uint8_t b, g, r;
    GetRgb<I>(s, b, g, r);
    return YccOf(t, b, g, r);
}

// Packed 4:2:2: width / 2 groups, the bytes of Y0, U, Y1, V at offsets Y0, U, Y1, V of a group.
template <RgbIn I, int Y0, int U, int Y1, int V>
inline void RgbRowToPacked_C(const uint8_t* src, uint8_t* dst, uint32_t width, const StandardTables& tables) {
    constexpr uint32_t kIn = kRgbInBytes<I>;
    const int32_t* t = tables.rgbToYcc;
    for (uint32_t n = width / 2; n; --n, src += 2 * kIn, dst += 4) {
        const Ycc a = YccAt<I>(t, src), b = YccAt<I>(t, src + kIn);
        dst[Y0] = uint8_t(a.y);
        dst[U] = uint8_t((a.cb + b.cb) >> 1);
        dst[Y1] = uint8_t(b.y);
        dst[V] = uint8_t((a.cr + b.cr) >> 1);
    }
}

// 4:2:0 from two RGB rows: both luma rows and one chroma row. For an odd last row pass the same row
// twice (s1 = s0, y1 = y0): its pixels then count twice, which divides out exactly.
template <RgbIn I, int CStep>
inline void RgbRowsTo420_C(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                           uint32_t width, const StandardTables& tables) {
    constexpr uint32_t kIn = kRgbInBytes<I>;
    const int32_t* t = tables.rgbToYcc;
    for (uint32_t n = width / 2; n; --n, s0 += 2 * kIn, s1 += 2 * kIn, y0 += 2, y1 += 2, u += CStep, v += CStep) {
        const Ycc a = YccAt<I>(t, s0), b = YccAt<I>(t, s0 + kIn), c = YccAt<I>(t, s1), d = YccAt<I>(t, s1 + kIn);
        y0[0] = uint8_t(a.y);
        y0[1] = uint8_t(b.y);
        y1[0] = uint8_t(c.y);
        y1[1] = uint8_t(d.y);
        *u = uint8_t((a.cb + b.cb + c.cb + d.cb) >> 2);
        *v = uint8_t((a.cr + b.cr + c.cr + d.cr) >> 2);
    }
    if (width & 1) {
        const Ycc a = YccAt<I>(t, s0), c = YccAt<I>(t, s1);
        y0[0] = uint8_t(a.y);
        y1[0] = uint8_t(c.y);
        *u = uint8_t((a.cb + c.cb) >> 1);
        *v = uint8_t((a.cr + c.cr) >> 1);
    }
}

// ---- Between YUV layouts ----

template <int YSi, int YSo> inline void LumaRowCopy_C(const uint8_t* y, uint8_t* yo, uint32_t luma) {
    if constexpr (YSi == 1 && YSo == 1) {
        if (luma)
            std::memcpy(yo, y, luma);
    } else {
        for (uint32_t i = 0; i < luma; ++i)
            yo[i * YSo] = y[i * YSi];
    }
}

// `luma` samples and `chroma` U V pairs from one row shape to another.
template <int YSi, int CSi, int YSo, int CSo>
inline void YuvRowCopy_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* yo, uint8_t* uo, uint8_t* vo,
                         uint32_t luma, uint32_t chroma) {
    LumaRowCopy_C<YSi, YSo>(y, yo, luma);
    for (uint32_t i = 0; i < chroma; ++i) {
        uo[i * CSo] = u[i * CSi];
        vo[i * CSo] = v[i * CSi];
    }
}

// The chroma of two rows into one: the truncated mean (u1 = u0, v1 = v0 for a row of its own).
template <int CSi, int CSo>
inline void ChromaRowsMean_C(const uint8_t* u0, const uint8_t* v0, const uint8_t* u1, const uint8_t* v1, uint8_t* uo,
                             uint8_t* vo, uint32_t chroma) {
    for (uint32_t i = 0; i < chroma; ++i) {
        uo[i * CSo] = uint8_t((u0[i * CSi] + u1[i * CSi]) >> 1);
        vo[i * CSo] = uint8_t((v0[i * CSi] + v1[i * CSi]) >> 1);
    }
}
