// Closed-form pixel rules for the vector kernel tests, written from the colour equations and layouts
// directly (coefficients times 65536, rounded; floor division), not from the converters' tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/simd/bulk_kernels.h"

namespace simdref {

// Floor division by 65536 without relying on how the compiler shifts negative values.
inline int Floor16(int64_t v) { return int(v >= 0 ? v / 65536 : -((-v + 65535) / 65536)); }
inline uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Bgr { uint8_t b, g, r; };

inline Bgr YuvToBgr(int y, int u, int v) {
    const int x = u - 128, z = v - 128;
    Bgr p;
    p.b = Clamp(y + Floor16(116130LL * x + 32768));
    p.g = Clamp(y + Floor16(-22554LL * x - 46802LL * z + 32768));
    p.r = Clamp(y + Floor16(91881LL * z + 32768));
    return p;
}

inline int LumaOf(const Bgr& p) { return Floor16(19595LL * p.r + 38470LL * p.g + 7471LL * p.b + 32768); }
inline int CbOf(const Bgr& p) { return Floor16(-11059LL * p.r - 21709LL * p.g + 32768LL * p.b + 8421375); }
inline int CrOf(const Bgr& p) { return Floor16(32768LL * p.r - 27439LL * p.g - 5329LL * p.b + 8421375); }

inline uint16_t To565(const Bgr& p) { return uint16_t(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3)); }
inline Bgr From555(uint16_t w) {
    return Bgr{uint8_t((w & 0x1F) << 3), uint8_t(((w >> 5) & 0x1F) << 3), uint8_t(((w >> 10) & 0x1F) << 3)};
}

// Pixel readers and writers for the layouts.
enum class Layout { Yuy2, Rgb24, Rgb32, Rgb555, Rgb565 };
inline uint32_t BytesPerPixel(Layout l) {
    return l == Layout::Rgb24 ? 3 : l == Layout::Rgb32 ? 4 : 2;
}
inline Bgr ReadRgb(Layout l, const uint8_t* p) {
    if (l == Layout::Rgb555) return From555(uint16_t(p[0] | (p[1] << 8)));
    return Bgr{p[0], p[1], p[2]};
}
inline void WriteRgb(Layout l, uint8_t* p, const Bgr& c) {
    if (l == Layout::Rgb565) {
        const uint16_t w = To565(c);
        p[0] = uint8_t(w);
        p[1] = uint8_t(w >> 8);
        return;
    }
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
    if (l == Layout::Rgb32) p[3] = 0xFF;
}

// One row from in to out over width pixels, by the rules above; YUY2 on either side works in pairs
// and leaves an odd last pixel alone.
inline void ConvertRow(Layout in, Layout out, const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    if (in == Layout::Yuy2) {
        const uint32_t bpp = BytesPerPixel(out);
        for (uint32_t p = 0; p < width / 2; ++p, pSrc += 4) {
            WriteRgb(out, pDst + (2 * p) * bpp, YuvToBgr(pSrc[0], pSrc[1], pSrc[3]));
            WriteRgb(out, pDst + (2 * p + 1) * bpp, YuvToBgr(pSrc[2], pSrc[1], pSrc[3]));
        }
    } else if (out == Layout::Yuy2) {
        const uint32_t bpp = BytesPerPixel(in);
        for (uint32_t p = 0; p < width / 2; ++p, pDst += 4) {
            const Bgr a = ReadRgb(in, pSrc + (2 * p) * bpp), b = ReadRgb(in, pSrc + (2 * p + 1) * bpp);
            pDst[0] = uint8_t(LumaOf(a));
            pDst[1] = uint8_t((CbOf(a) + CbOf(b)) / 2);
            pDst[2] = uint8_t(LumaOf(b));
            pDst[3] = uint8_t((CrOf(a) + CrOf(b)) / 2);
        }
    } else {
        const uint32_t bi = BytesPerPixel(in), bo = BytesPerPixel(out);
        for (uint32_t i = 0; i < width; ++i) WriteRgb(out, pDst + i * bo, ReadRgb(in, pSrc + i * bi));
    }
}

// The conversions the kernel sets cover, with their member and layouts.
struct KernelCase {
    const char* pszName;
    BulkRowFn BulkKernels::*pMember;
    Layout in, out;
};
inline const KernelCase* KernelCases(size_t* pCount) {
    static const KernelCase kCases[] = {
        {"Yuy2ToRgb32", &BulkKernels::pfnYuy2ToRgb32, Layout::Yuy2, Layout::Rgb32},
        {"Yuy2ToRgb24", &BulkKernels::pfnYuy2ToRgb24, Layout::Yuy2, Layout::Rgb24},
        {"Yuy2ToRgb565", &BulkKernels::pfnYuy2ToRgb565, Layout::Yuy2, Layout::Rgb565},
        {"Rgb24ToYuy2", &BulkKernels::pfnRgb24ToYuy2, Layout::Rgb24, Layout::Yuy2},
        {"Rgb32ToYuy2", &BulkKernels::pfnRgb32ToYuy2, Layout::Rgb32, Layout::Yuy2},
        {"Rgb555ToYuy2", &BulkKernels::pfnRgb555ToYuy2, Layout::Rgb555, Layout::Yuy2},
        {"Rgb24ToRgb32", &BulkKernels::pfnRgb24ToRgb32, Layout::Rgb24, Layout::Rgb32},
        {"Rgb24ToRgb565", &BulkKernels::pfnRgb24ToRgb565, Layout::Rgb24, Layout::Rgb565},
        {"Rgb32ToRgb24", &BulkKernels::pfnRgb32ToRgb24, Layout::Rgb32, Layout::Rgb24},
        {"Rgb32ToRgb565", &BulkKernels::pfnRgb32ToRgb565, Layout::Rgb32, Layout::Rgb565},
        {"Rgb555ToRgb32", &BulkKernels::pfnRgb555ToRgb32, Layout::Rgb555, Layout::Rgb32},
        {"Rgb555ToRgb24", &BulkKernels::pfnRgb555ToRgb24, Layout::Rgb555, Layout::Rgb24},
        {"Rgb555ToRgb565", &BulkKernels::pfnRgb555ToRgb565, Layout::Rgb555, Layout::Rgb565},
    };
    *pCount = sizeof(kCases) / sizeof(kCases[0]);
    return kCases;
}

// A kernel's leading run followed by the closed form for the rest of the row: what a dispatched row
// does with its scalar tail.
inline void RunKernelRow(const KernelCase& c, BulkRowFn fn, const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    const uint32_t done = fn(pSrc, pDst, width);
    const uint32_t bi = BytesPerPixel(c.in), bo = BytesPerPixel(c.out);
    ConvertRow(c.in, c.out, pSrc + done * bi, pDst + done * bo, width - done);
}

// Every kernel set this build has and this processor can run.
struct KernelSet { const char* pszName; const BulkKernels* pKernels; };
inline std::vector<KernelSet> RunnableKernelSets() {
    std::vector<KernelSet> sets;
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    if (g_pBulkSse2 && __builtin_cpu_supports("sse2")) sets.push_back({"sse2", g_pBulkSse2});
    if (g_pBulkSsse3 && __builtin_cpu_supports("ssse3")) sets.push_back({"ssse3", g_pBulkSsse3});
    if (g_pBulkAvx2 && __builtin_cpu_supports("avx2")) sets.push_back({"avx2", g_pBulkAvx2});
    if (g_pBulkAvx512 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        sets.push_back({"avx512", g_pBulkAvx512});
#endif
    return sets;
}

}  // namespace simdref
