// YUY2 to RGB row kernels, written once against the vector traits of vec.h.
//
// The table path computes, with x = U - 128 and z = V - 128 (both -128 ... 127):
//   blue  offset = (116130·x + 32768) >> 16
//   red   offset = ( 91881·z + 32768) >> 16
//   green offset = (-22554·x - 46802·z + 32768) >> 16
// and then clamps Y + offset to 0 ... 255. The vectors reproduce these integers exactly, using only
// products of signed 16-bit values:
// - blue: 116130 = 2·65536 - 14942, so the offset is 2x + ((-14942·x + 32768) >> 16). The 16-bit
//   high product of 2x and C is floor(2Cx / 65536); adding 1 and halving (arithmetic) gives
//   floor((2Cx + 65536) / 131072) = floor((Cx + 32768) / 65536), the rounded product itself.
// - red: 91881 = 65536 + 26345, so the offset is z + ((26345·z + 32768) >> 16), by the same step.
// - green: -46802 = -65536 + 18734. A 32-bit multiply-add of the word pair (x, z) with
//   (-22554, 18734) is exact; subtracting z·65536 (the pair's high word with the low word cleared)
//   and adding 32768 gives the very sum the tables add, shifted once as they shift it. With a byte
//   shuffle at hand, a shorter form: both coefficients are even, so the multiply-add of (2x, 2z)
//   with (-11277, -23401) is that sum minus the half; after adding 32768 the high word of the 32-bit
//   result is the offset, and one shuffle copies it to both pixels of the group.
// The clamp is the unsigned saturation of a 16-bit pack (or min/max), which equals the range-limit
// lookup over the whole index range the sums reach (-227 ... 480).
#pragma once

#include "core/simd/pack24_simd.h"
#include "core/simd/vec.h"

namespace {

// Per-pixel blue, green and red before the clamp, as 16-bit words in pixel order, for the 8 pixels
// of one 16-byte lane of YUY2.
template <class V> struct Yuy2Planes { typename V::T b, g, r; };

template <class V> inline Yuy2Planes<V> Yuy2ToPlanes(typename V::T src) {
    typedef typename V::T T;
    const T y = V::And(src, V::Set16(0x00FF));
    const T uv = V::Sub16(V::template Srli16<8>(src), V::Set16(128));  // x, z, x, z ...
    const T uv2 = V::Add16(uv, uv);

    // Blue and red offsets side by side: words x -> blue, z -> red.
    T p = V::MulHi16(uv2, V::Set16x2(-14942, 26345));
    p = V::template Srai16<1>(V::Add16(p, V::Set16(1)));

    Yuy2Planes<V> out;
    if constexpr (V::kHasShuffle) {
        // 2x for blue and z for red in one multiply.
        const T br = V::Add16(p, V::Mullo16(uv, V::Set16x2(2, 1)));
        // Green: -22554 and -46802 are even, so the pair (2x, 2z) times their halves is the tables'
        // sum exactly; with the rounding half added, the high word of each 32-bit sum is the offset.
        const T g = V::Add32(V::Madd(uv2, V::Set16x2(-11277, -23401)), V::Set32(32768));
        // Each offset serves both pixels of its group: copy its word into both halves.
        static const int8_t kLow[16] = {0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13};
        static const int8_t kHigh[16] = {2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15};
        const T high = V::Bytes(kHigh);
        out.b = V::Add16(y, V::Shuffle8(br, V::Bytes(kLow)));
        out.r = V::Add16(y, V::Shuffle8(br, high));
        out.g = V::Add16(y, V::Shuffle8(g, high));
    } else {
        const T br = V::Add16(V::Add16(p, uv), V::And(uv, V::Set32(0x0000FFFF)));
        T g = V::Madd(uv, V::Set16x2(-22554, 18734));
        g = V::Sub32(g, V::And(uv, V::Set32(int32_t(0xFFFF0000u))));
        g = V::template Srai32<16>(V::Add32(g, V::Set32(32768)));
        g = V::Packs32(g, g);
        // Each offset serves both pixels of its group.
        out.b = V::Add16(y, V::template ShuffleHi16<0xA0>(V::template ShuffleLo16<0xA0>(br)));
        out.r = V::Add16(y, V::template ShuffleHi16<0xF5>(V::template ShuffleLo16<0xF5>(br)));
        out.g = V::Add16(y, V::Unpacklo16(g, g));
    }
    return out;
}

// Eight clamped pixels as blue, green, red, 255: the first four in lo, the last four in hi.
template <class V> inline void PlanesToBgra(const Yuy2Planes<V>& px, typename V::T& lo, typename V::T& hi) {
    typedef typename V::T T;
    const T br = V::Packus16(px.b, px.r);
    const T ga = V::Packus16(px.g, V::Set16(255));
    const T bg = V::Unpacklo8(br, ga);
    const T ra = V::Unpackhi8(br, ga);
    lo = V::Unpacklo16(bg, ra);
    hi = V::Unpackhi16(bg, ra);
}

template <class V> uint32_t Yuy2ToRgb32Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    uint32_t i = 0;
    // Two blocks a turn give the processor two independent chains to overlap.
    for (; i + 2 * block <= n; i += 2 * block, pSrc += 4 * block, pDst += 8 * block) {
        T lo0, hi0, lo1, hi1;
        const T a = V::LoadQuarters(pSrc), b = V::LoadQuarters(pSrc + 2 * block);
        PlanesToBgra<V>(Yuy2ToPlanes<V>(a), lo0, hi0);
        PlanesToBgra<V>(Yuy2ToPlanes<V>(b), lo1, hi1);
        V::StorePair(pDst, lo0, hi0);
        V::StorePair(pDst + 4 * block, lo1, hi1);
    }
    for (; i < n; i += block, pSrc += 2 * block, pDst += 4 * block) {
        T lo, hi;
        PlanesToBgra<V>(Yuy2ToPlanes<V>(V::LoadQuarters(pSrc)), lo, hi);
        V::StorePair(pDst, lo, hi);
    }
    return n;
}

template <class V> uint32_t Yuy2ToRgb565Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    const T zero = V::Zero(), full = V::Set16(255);
    for (uint32_t i = 0; i < n; i += block, pSrc += 2 * block, pDst += 2 * block) {
        T in[1];
        V::template LoadChunk<1>(pSrc, in);
        const Yuy2Planes<V> px = Yuy2ToPlanes<V>(in[0]);
        const T b = V::Min16(V::Max16(px.b, zero), full);
        const T g = V::Min16(V::Max16(px.g, zero), full);
        const T r = V::Min16(V::Max16(px.r, zero), full);
        T out[1];
        out[0] = V::Or(V::Or(V::template Slli16<8>(V::And(r, V::Set16(0xF8))),
                             V::template Slli16<3>(V::And(g, V::Set16(0xFC)))),
                       V::template Srli16<3>(b));
        V::template StoreChunk<1>(pDst, out);
    }
    return n;
}

// Needs a byte shuffle: 16 pixels per lane, the four blocks of BGRA compressed to 48 bytes.
template <class V> uint32_t Yuy2ToRgb24Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 2 * block, pDst += 3 * block) {
        T in[2], q[4], out[3];
        V::template LoadChunk<2>(pSrc, in);
        PlanesToBgra<V>(Yuy2ToPlanes<V>(in[0]), q[0], q[1]);
        PlanesToBgra<V>(Yuy2ToPlanes<V>(in[1]), q[2], q[3]);
        Compress24<V>(q, out);
        V::template StoreChunk<3>(pDst, out);
    }
    return n;
}

}  // namespace
