// Closed forms of the colour standards and the YUV layouts for the planar converter tests, written
// from the colour rule and the layout descriptions directly: the coefficients come from Kr and Kb in
// floating point, the sums are exact 64-bit integers floored, nothing is taken from the converters'
// tables or rows.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core.h"

namespace planarref {

inline int Floor16(int64_t v) { return int(v >= 0 ? v / 65536 : -((-v + 65535) / 65536)); }
inline uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int32_t Round(double x) { return int32_t(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

struct Coefficients {
    int32_t yo, ys, rv, bu, gu, gv, yr, yg, yb, ur, ug, ub, vr, vg, vb;
};

inline const ColourStandard (&Standards())[4] {
    static const ColourStandard kAll[4] = {{ColourMatrix::kBt601, ColourRange::kFull},
                                           {ColourMatrix::kBt601, ColourRange::kLimited},
                                           {ColourMatrix::kBt709, ColourRange::kFull},
                                           {ColourMatrix::kBt709, ColourRange::kLimited}};
    return kAll;
}
inline std::string StandardName(ColourStandard s) {
    return std::string(s.matrix == ColourMatrix::kBt709 ? "bt709" : "bt601") +
           (s.range == ColourRange::kLimited ? " limited" : " full");
}

// By the rule; full-range BT.601 keeps the filter's constants, which the rule misses by one unit.
inline Coefficients CoefficientsOf(ColourStandard s) {
    if (s == kDefaultColourStandard)
        return {0, 65536, 91881, 116130, 22554, 46802, 19595, 38470, 7471, -11059, -21709, 32768, 32768, -27439, -5329};
    const double kr = s.matrix == ColourMatrix::kBt709 ? 0.2126 : 0.299;
    const double kb = s.matrix == ColourMatrix::kBt709 ? 0.0722 : 0.114;
    const double kg = 1 - kr - kb;
    const bool lim = s.range == ColourRange::kLimited;
    const double sc = lim ? 255.0 / 224 : 1, t = lim ? 219.0 / 255 : 1, tc = lim ? 224.0 / 255 : 1;
    Coefficients c;
    c.yo = lim ? 16 : 0;
    c.ys = lim ? 76309 : 65536;
    c.rv = Round(65536 * 2 * (1 - kr) * sc);
    c.bu = Round(65536 * 2 * (1 - kb) * sc);
    c.gu = Round(65536 * 2 * kb * (1 - kb) / kg * sc);
    c.gv = Round(65536 * 2 * kr * (1 - kr) / kg * sc);
    c.yr = Round(65536 * kr * t);
    c.yb = Round(65536 * kb * t);
    c.yg = Round(65536 * t) - c.yr - c.yb;
    c.ub = c.vr = Round(32768 * tc);
    c.ur = -Round(32768 * tc * kr / (1 - kb));
    c.ug = -c.ub - c.ur;
    c.vb = -Round(32768 * tc * kb / (1 - kr));
    c.vg = -c.vr - c.vb;
    return c;
}

struct Bgr {
    uint8_t b, g, r;
};

inline Bgr YuvToBgr(const Coefficients& k, int Y, int Cb, int Cr) {
    const int64_t y = Y - k.yo, u = Cb - 128, v = Cr - 128;
    return Bgr{Clamp(Floor16(k.ys * y + k.bu * u + 32768)), Clamp(Floor16(k.ys * y - k.gu * u - k.gv * v + 32768)),
               Clamp(Floor16(k.ys * y + k.rv * v + 32768))};
}
inline int LumaOf(const Coefficients& k, const Bgr& p) {
    return Floor16(int64_t(k.yr) * p.r + int64_t(k.yg) * p.g + int64_t(k.yb) * p.b + (int64_t(k.yo) << 16) + 32768);
}
inline int CbOf(const Coefficients& k, const Bgr& p) {
    return Floor16(int64_t(k.ur) * p.r + int64_t(k.ug) * p.g + int64_t(k.ub) * p.b + (128 << 16) + 32767);
}
inline int CrOf(const Coefficients& k, const Bgr& p) {
    return Floor16(int64_t(k.vr) * p.r + int64_t(k.vg) * p.g + int64_t(k.vb) * p.b + (128 << 16) + 32767);
}

// ---- Frames of any layout, plane by plane ----

inline bool IsPacked422(PixelLayout l) { return l == PixelLayout::kYuy2 || l == PixelLayout::kUyvy; }
inline bool Is420(PixelLayout l) {
    return l == PixelLayout::kNv12 || l == PixelLayout::kI420 || l == PixelLayout::kYv12;
}
inline uint32_t RgbBytes(PixelLayout l) {
    return l == PixelLayout::kRgb24 ? 3 : (l == PixelLayout::kRgb32 || l == PixelLayout::kArgb32) ? 4 : 2;
}
inline uint32_t PlaneCount(PixelLayout l) { return l == PixelLayout::kNv12 ? 2 : (l == PixelLayout::kI420 || l == PixelLayout::kYv12) ? 3 : 1; }

// Bytes of plane i's rows that hold pixels, and its number of rows.
inline uint32_t PlaneRowBytes(PixelLayout l, uint32_t i, uint32_t w) {
    const uint32_t cw = (w + 1) / 2;
    if (IsPacked422(l)) return 4 * (w / 2);
    if (l == PixelLayout::kNv12) return i == 0 ? w : 2 * cw;
    if (Is420(l)) return i == 0 ? w : cw;
    return w * RgbBytes(l);
}
inline uint32_t PlaneRows(PixelLayout l, uint32_t i, uint32_t h) { return i == 0 ? h : (h + 1) / 2; }

constexpr uint8_t kGuard = 0xA5;
constexpr uint32_t kGuardBytes = 32;

// One allocation per plane. A source plane ends exactly where its last row's pixels end (sanitizers
// catch any read past it); a destination plane has guard bytes before and after and a fill that
// differs from row to row and in the padding, all checked after a conversion.
class Frame {
public:
    Frame(PixelLayout l, uint32_t w, uint32_t h, uint32_t pad, bool bDest, uint32_t seed = 1, uint32_t align = 0)
        : m_layout(l), m_w(w), m_h(h), m_bDest(bDest) {
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < PlaneCount(l); ++i) {
            Plane& p = m_planes[i];
            p.rowBytes = PlaneRowBytes(l, i, w);
            p.rows = PlaneRows(l, i, h);
            p.stride = p.rowBytes + pad + (i ? (pad * 3) % 5 : 0);
            const size_t body = p.rows ? size_t(p.stride) * (p.rows - 1) + p.rowBytes : 0;
            p.before = bDest ? kGuardBytes + align : align;
            p.bytes.assign(p.before + body + (bDest ? kGuardBytes + p.stride : 0) + 1, kGuard);
            if (!bDest) p.bytes.resize(p.before + body);
            for (size_t k = p.before; k < p.before + body; ++k) p.bytes[k] = bDest ? uint8_t(0x5A ^ (k * 13)) : uint8_t(rng());
            // Exactly the body for a source: nothing after the last pixel.
            p.storage.reset(new uint8_t[p.bytes.size() ? p.bytes.size() : 1]);
            std::memcpy(p.storage.get(), p.bytes.data(), p.bytes.size());
        }
    }
    Frame(const Frame& o) : m_layout(o.m_layout), m_w(o.m_w), m_h(o.m_h), m_bDest(o.m_bDest) {
        for (uint32_t i = 0; i < 3; ++i) {
            m_planes[i].rowBytes = o.m_planes[i].rowBytes;
            m_planes[i].rows = o.m_planes[i].rows;
            m_planes[i].stride = o.m_planes[i].stride;
            m_planes[i].before = o.m_planes[i].before;
            m_planes[i].bytes = o.m_planes[i].bytes;
            if (!o.m_planes[i].storage) continue;
            m_planes[i].storage.reset(new uint8_t[o.m_planes[i].bytes.size() ? o.m_planes[i].bytes.size() : 1]);
            std::memcpy(m_planes[i].storage.get(), o.m_planes[i].storage.get(), o.m_planes[i].bytes.size());
        }
    }
    Frame& operator=(const Frame&) = delete;

    PixelLayout Layout() const { return m_layout; }
    uint32_t Width() const { return m_w; }
    uint32_t Height() const { return m_h; }
    uint8_t* Row(uint32_t plane, uint32_t r) { return Origin(plane) + size_t(r) * m_planes[plane].stride; }
    const uint8_t* Row(uint32_t plane, uint32_t r) const {
        return m_planes[plane].storage.get() + m_planes[plane].before + size_t(r) * m_planes[plane].stride;
    }
    ImagePlanes Planes() {
        ImagePlanes p = {{nullptr, nullptr, nullptr}, {0, 0, 0}};
        for (uint32_t i = 0; i < PlaneCount(m_layout); ++i) p.pData[i] = Origin(i), p.stride[i] = int32_t(m_planes[i].stride);
        return p;
    }
    ConstImagePlanes ConstPlanes() {
        const ImagePlanes p = Planes();
        return {{p.pData[0], p.pData[1], p.pData[2]}, {p.stride[0], p.stride[1], p.stride[2]}};
    }
    // Every byte of every plane, guards included, in one string for comparison.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> all;
        for (uint32_t i = 0; i < PlaneCount(m_layout); ++i)
            all.insert(all.end(), m_planes[i].storage.get(), m_planes[i].storage.get() + m_planes[i].bytes.size());
        return all;
    }

private:
    uint8_t* Origin(uint32_t i) { return m_planes[i].storage.get() + m_planes[i].before; }
    struct Plane {
        uint32_t rowBytes = 0, rows = 0, stride = 0;
        size_t before = 0;
        std::vector<uint8_t> bytes;
        std::unique_ptr<uint8_t[]> storage;
    };
    PixelLayout m_layout;
    uint32_t m_w, m_h;
    bool m_bDest;
    Plane m_planes[3];
};

// Where a YUV layout keeps the luma of pixel (x, y) and the chroma of the pair or block holding it.
inline void LumaAt(PixelLayout l, uint32_t x, uint32_t y, uint32_t& plane, uint32_t& row, uint32_t& off) {
    plane = 0, row = y;
    off = l == PixelLayout::kYuy2 ? 2 * x : l == PixelLayout::kUyvy ? 2 * x + 1 : x;
}
// c = 0 for U, 1 for V.
inline void ChromaAt(PixelLayout l, uint32_t x, uint32_t y, int c, uint32_t& plane, uint32_t& row, uint32_t& off) {
    switch (l) {
    case PixelLayout::kYuy2: plane = 0, row = y, off = 4 * (x / 2) + (c ? 3 : 1); break;
    case PixelLayout::kUyvy: plane = 0, row = y, off = 4 * (x / 2) + (c ? 2 : 0); break;
    case PixelLayout::kNv12: plane = 1, row = y / 2, off = 2 * (x / 2) + c; break;
    case PixelLayout::kI420: plane = 1 + c, row = y / 2, off = x / 2; break;
    default: plane = 2 - c, row = y / 2, off = x / 2; break;
    }
}
inline uint8_t Luma(const Frame& f, uint32_t x, uint32_t y) {
    uint32_t p, r, o;
    LumaAt(f.Layout(), x, y, p, r, o);
    return f.Row(p, r)[o];
}
inline uint8_t Chroma(const Frame& f, uint32_t x, uint32_t y, int c) {
    uint32_t p, r, o;
    ChromaAt(f.Layout(), x, y, c, p, r, o);
    return f.Row(p, r)[o];
}
inline void SetLuma(Frame& f, uint32_t x, uint32_t y, uint8_t v) {
    uint32_t p, r, o;
    LumaAt(f.Layout(), x, y, p, r, o);
    f.Row(p, r)[o] = v;
}
inline void SetChroma(Frame& f, uint32_t x, uint32_t y, int c, uint8_t v) {
    uint32_t p, r, o;
    ChromaAt(f.Layout(), x, y, c, p, r, o);
    f.Row(p, r)[o] = v;
}

inline Bgr GetRgb(const Frame& f, uint32_t x, uint32_t y) {
    const uint8_t* p = f.Row(0, y) + x * RgbBytes(f.Layout());
    if (f.Layout() == PixelLayout::kRgb555) {
        const uint32_t w = p[0] | (p[1] << 8);
        return Bgr{uint8_t((w & 0x1F) << 3), uint8_t(((w >> 5) & 0x1F) << 3), uint8_t(((w >> 10) & 0x1F) << 3)};
    }
    return Bgr{p[0], p[1], p[2]};
}
inline void SetRgb(Frame& f, uint32_t x, uint32_t y, const Bgr& c) {
    uint8_t* p = f.Row(0, y) + x * RgbBytes(f.Layout());
    if (f.Layout() == PixelLayout::kRgb565) {
        const uint32_t w = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
        p[0] = uint8_t(w), p[1] = uint8_t(w >> 8);
        return;
    }
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
    if (RgbBytes(f.Layout()) == 4) p[3] = 255;
}

// What a converter from src's layout into dst's must leave in dst (dst holding its prior bytes):
// the layouts' rules, pixel by pixel. flip: source row r lands in destination row height - 1 - r.
inline void ReferenceConvert(const Frame& src, Frame& dst, ColourStandard s, bool flip) {
    const PixelLayout in = src.Layout(), out = dst.Layout();
    const uint32_t w = src.Width(), h = src.Height();
    const Coefficients k = CoefficientsOf(s);
    const bool yin = IsYuvLayout(in), yout = IsYuvLayout(out);
    // A packed 4:2:2 side has whole pairs only.
    const uint32_t cols = (IsPacked422(in) || IsPacked422(out)) ? w / 2 * 2 : w;
    auto dr = [&](uint32_t r) { return flip ? h - 1 - r : r; };
    if (!yout) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < cols; ++x) {
                Bgr c;
                if (yin)
                    c = YuvToBgr(k, Luma(src, x, y), Chroma(src, x, y, 0), Chroma(src, x, y, 1));
                else
                    c = GetRgb(src, x, y);
                if (!yin && RgbBytes(in) == 4 && RgbBytes(out) == 4) {
                    // Between the 32-bit layouts the fourth byte travels too.
                    std::memcpy(dst.Row(0, dr(y)) + 4 * x, src.Row(0, y) + 4 * x, 4);
                    continue;
                }
                SetRgb(dst, x, dr(y), c);
            }
        return;
    }
    // Luma: from RGB by the rule, else copied.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < cols; ++x) {
            // A YUV destination is top-down; a flip reads the RGB source from its last row.
            const uint32_t sy = yin ? y : dr(y);
            SetLuma(dst, x, y, yin ? Luma(src, x, sy) : uint8_t(LumaOf(k, GetRgb(src, x, sy))));
        }
    // Chroma: one value per destination pair (4:2:2) or block (4:2:0).
    const uint32_t bw = 2, bh = Is420(out) ? 2 : 1;
    for (uint32_t by = 0; by < h; by += bh)
        for (uint32_t bx = 0; bx < cols; bx += bw) {
            for (int c = 0; c < 2; ++c) {
                uint32_t v;
                if (!yin) {
                    uint32_t sum = 0, n = 0;
                    for (uint32_t y = by; y < by + bh && y < h; ++y)
                        for (uint32_t x = bx; x < bx + bw && x < cols; ++x, ++n) {
                            const Bgr p = GetRgb(src, x, dr(y));
                            sum += uint32_t(c ? CrOf(k, p) : CbOf(k, p));
                        }
                    v = sum / n;
                } else if (Is420(out) && IsPacked422(in)) {
                    const uint32_t y1 = by + 1 < h ? by + 1 : by;
                    v = (Chroma(src, bx, by, c) + Chroma(src, bx, y1, c)) / 2;
                } else {
                    v = Chroma(src, bx, by, c);
                }
                SetChroma(dst, bx, by, c, uint8_t(v));
            }
        }
}

// The reference rows alone and every set of planar kernels this processor runs, by the set's name.
struct Path {
    const char* name;
    bool bForced;
    uint32_t features;
};
inline std::vector<Path> Paths() {
    const uint32_t f = DetectVectorFeatures();
    std::vector<Path> paths = {{"reference", true, f}};
    static const struct { const char* name; uint32_t bits; } kLevels[] = {
        {"sse2", CPU_SSE2},
        {"ssse3", CPU_SSE2 | CPU_SSSE3},
        {"avx2", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2},
        {"avx512", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512},
        {"avx512vnni", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512 | CPU_AVX512VNNI},
    };
    for (const auto& l : kLevels)
        if ((f & l.bits) == l.bits) paths.push_back({l.name, false, l.bits});
    return paths;
}
inline void UsePath(const Path& p) {
    SelectFastPaths(p.features);
    SetReferencePathForced(p.bForced);
    const PlanarKernels* k = CurrentPlanarKernels();
    const char* runs = k ? k->pszName : "reference";
    if (std::string(runs) != p.name) ADD_FAILURE() << "asked for " << p.name << ", runs " << runs;
}
inline void UseDefaultPath() {
    SetReferencePathForced(false);
    SelectFastPaths(DetectVectorFeatures());
}

}  // namespace planarref
