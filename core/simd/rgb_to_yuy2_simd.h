// RGB to YUY2 row kernels, written once against the vector traits of vec.h.
//
// The table path sums three 16.16 products per output value and shifts once:
//   Y  = ( 19595·r + 38470·g +  7471·b +   32768) >> 16
//   Cb = (-11059·r - 21709·g + 32768·b + 8421375) >> 16
//   Cr = ( 32768·r - 27439·g -  5329·b + 8421375) >> 16
// and a pair's chroma is the truncated mean of its two pixels' values. 38470 and 32768 do not fit a
// signed 16-bit factor, but the chroma rows sum to 0 and the luma row to 65536, so each sum can be
// written over the differences n0 = g - b and n1 = g - r alone (each -255 ... 255):
//   Y  = g + ((-7471·n0 - 19595·n1 + 32768) >> 16)     (65536·g leaves the floor unchanged)
//   Cb = (-32768·n0 + 11059·n1 + 8421375) >> 16
//   Cr = (  5329·n0 - 32768·n1 + 8421375) >> 16
// With (n0, n1) as a word pair per pixel, each is one exact 32-bit multiply-add plus constants, and
// the sums equal the tables' sums (Y's minus 65536·g, added back before the shift), so the shifts
// give the same bytes. The pair means are a multiply-add with (1, 1) and a shift, truncating as the
// table path does.
//
// The 32-bit kernel keeps the sums unshifted instead: each value is then the high word of its sum
// (the sums are never negative), and the kernel takes the left pixels of the pairs into one register
// and the right pixels into another, so that the high words of the two land side by side in one
// dword per pair. A pair's two chroma values are then added as words and the truncated mean
// ((Cb0 + Cb1) >> 1) is the bits a shift by 7 moves into the group's byte 1 (and Cr's into byte 3).
#pragma once

#include "core/simd/pack24_simd.h"
#include "core/simd/vec.h"

namespace {

// Y, Cb and Cr of four pixels as 32-bit values, from their (g - b, g - r) word pairs and g << 16.
template <class V> struct Ycc4 { typename V::T y, cb, cr; };

// The three sums before their shift: Y, Cb and Cr are the high words.
template <class V> inline Ycc4<V> DiffsToSums(typename V::T n, typename V::T g16) {
    const typename V::T chromaBias = V::Set32(8421375);
    Ycc4<V> r;
    r.y = V::Add32(V::Add32(V::Madd(n, V::Set16x2(-7471, -19595)), g16), V::Set32(32768));
    r.cb = V::Add32(V::Madd(n, V::Set16x2(-32768, 11059)), chromaBias);
    r.cr = V::Add32(V::Madd(n, V::Set16x2(5329, -32768)), chromaBias);
    return r;
}

template <class V> inline Ycc4<V> DiffsToYcc(typename V::T n, typename V::T g16) {
    Ycc4<V> r = DiffsToSums<V>(n, g16);
    r.y = V::template Srai32<16>(r.y);
    r.cb = V::template Srai32<16>(r.cb);
    r.cr = V::template Srai32<16>(r.cr);
    return r;
}

// Four pixels, with byte shuffles: kBgrg picks each pixel's blue, green, red, green (the word pairs
// (b, g) and (r, g), which one multiply-add of bytes by (-1, 1) turns into the differences) and kG
// its green alone into byte 2 (g << 16).
template <class V> inline Ycc4<V> ShuffledToYcc(typename V::T px, typename V::T kBgrg, typename V::T kG) {
    const typename V::T n = V::MaddUbs(V::Shuffle8(px, kBgrg), V::Set16(0x01FF));
    return DiffsToYcc<V>(n, V::Shuffle8(px, kG));
}

// The unshifted sums of four 32-bit pixels; the fourth byte is never looked at.
template <class V> inline Ycc4<V> Bgrx32ToSums(typename V::T px) {
    if constexpr (V::kHasShuffle) {
        static const int8_t kBgrg[16] = {0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13};
        static const int8_t kG[16] = {-1, -1, 1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1};
        const typename V::T n = V::MaddUbs(V::Shuffle8(px, V::Bytes(kBgrg)), V::Set16(0x01FF));
        return DiffsToSums<V>(n, V::Shuffle8(px, V::Bytes(kG)));
    } else {
        const typename V::T ga = V::template Srli16<8>(px);  // (g, fourth byte)
        const typename V::T g16 = V::template Slli32<16>(ga);
        const typename V::T gg = V::Or(V::And(ga, V::Set32(0x0000FFFF)), g16);
        return DiffsToSums<V>(V::Sub16(gg, V::And(px, V::Set32(0x00FF00FF))), g16);
    }
}

// Pairs of pixels whose left pixels' sums are in l and right pixels' in r, dword for dword, into
// one YUY2 group per dword: Y0, U, Y1, V.
template <class V> inline typename V::T PairSumsToYuy2(const Ycc4<V>& l, const Ycc4<V>& r) {
    typedef typename V::T T;
    const T y = V::PackHigh16(l.y, r.y);                                   // Y0 | Y1 << 16
    const T sum = V::Add16(V::PackHigh16(l.cb, l.cr), V::PackHigh16(r.cb, r.cr));  // Cb0 + Cb1 | Cr0 + Cr1
    // Each sum has 9 bits: shifted left by 7 its top 8 (the truncated mean) fill byte 1, and byte 3.
    const T uv = V::And(V::template Slli32<7>(sum), V::Set32(int32_t(0xFF00FF00u)));
    return V::Or(y, uv);
}

// Eight pixels (two sets of four) into one 16-byte lane of YUY2 groups.
template <class V> inline typename V::T YccToYuy2(const Ycc4<V>& a, const Ycc4<V>& b) {
    typedef typename V::T T;
    const T y = V::Packs32(a.y, b.y);
    const T one = V::Set16(1);
    const T u = V::template Srli32<1>(V::Madd(V::Packs32(a.cb, b.cb), one));
    const T v = V::template Srli32<1>(V::Madd(V::Packs32(a.cr, b.cr), one));
    const T uv = V::Or(u, V::template Slli32<16>(v));
    return V::Or(y, V::template Slli16<8>(uv));
}

template <class V> uint32_t Rgb32ToYuy2Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 4 * block, pDst += 2 * block) {
        // The left and the right pixels of the pairs of each lane; lane by lane the groups come out
        // as the quarters StoreQuarters puts in order.
        const T a = V::Load(pSrc), b = V::Load(pSrc + sizeof(T));
        const Ycc4<V> l = Bgrx32ToSums<V>(V::EvenDwords(a, b)), r = Bgrx32ToSums<V>(V::OddDwords(a, b));
        V::StoreQuarters(pDst, PairSumsToYuy2<V>(l, r));
    }
    return n;
}

// Needs a byte shuffle: 16 pixels per lane from 48 bytes.
template <class V> uint32_t Rgb24ToYuy2Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    static const int8_t kBgrg[16] = {0, 1, 2, 1, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10, 11, 10};
    static const int8_t kG[16] = {-1, -1, 1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1};
    const T bgrg = V::Bytes(kBgrg), g = V::Bytes(kG);
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 3 * block, pDst += 2 * block) {
        T in[3], w[4], out[2];
        V::template LoadChunk<3>(pSrc, in);
        Windows24<V>(in, w);
        out[0] = YccToYuy2<V>(ShuffledToYcc<V>(w[0], bgrg, g), ShuffledToYcc<V>(w[1], bgrg, g));
        out[1] = YccToYuy2<V>(ShuffledToYcc<V>(w[2], bgrg, g), ShuffledToYcc<V>(w[3], bgrg, g));
        V::template StoreChunk<2>(pDst, out);
    }
    return n;
}

// RGB555 fields widen by f << 3 alone, so the three colour words are masks of shifted copies.
template <class V> uint32_t Rgb555ToYuy2Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    const T mask = V::Set16(0xF8), zero = V::Zero();
    for (uint32_t i = 0; i < n; i += block, pSrc += 2 * block, pDst += 2 * block) {
        T in[1], out[1];
        V::template LoadChunk<1>(pSrc, in);
        const T b = V::And(V::template Slli16<3>(in[0]), mask);
        const T g = V::And(V::template Srli16<2>(in[0]), mask);
        const T r = V::And(V::template Srli16<7>(in[0]), mask);
        const T gb = V::Sub16(g, b), gr = V::Sub16(g, r);
        out[0] = YccToYuy2<V>(DiffsToYcc<V>(V::Unpacklo16(gb, gr), V::Unpacklo16(zero, g)),
                              DiffsToYcc<V>(V::Unpackhi16(gb, gr), V::Unpackhi16(zero, g)));
        V::template StoreChunk<1>(pDst, out);
    }
    return n;
}

}  // namespace
