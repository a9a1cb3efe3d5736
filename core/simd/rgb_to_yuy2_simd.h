// RGB to YUY2 row kernels, written once against the vector traits of vec.h.
//
// The table path sums three 16.16 products per output value and shifts once:
//   Y  = ( 19595·r + 38470·g +  7471·b +   32768) >> 16
//   Cb = (-11059·r - 21709·g + 32768·b + 8421375) >> 16
//   Cr = ( 32768·r - 27439·g -  5329·b + 8421375) >> 16
// and a pair's chroma is the truncated mean of its two pixels' values. 38470 and 32768 do not fit
// a signed 16-bit factor, so each pixel is held as two word pairs, E = (b, r) and O = (g, b), with
// the pixel's blue copied into the otherwise unused fourth byte. Then every sum is two exact 32-bit
// multiply-adds plus the table's constant:
//   Y  = E·(7471, 19595)    + 2·O·(19235, 0)     + 32768     (2·19235 = 38470)
//   Cb = E·(32767, -11059)  + O·(-21709, 1)      + 8421375   (32767 + 1 = 32768 for blue)
//   Cr = 2·E·(-2665, 16384) + O·(-27439, 1)      + 8421375   (-5330 + 1 = -5329, 2·16384 = 32768)
// Each sum is exactly the one the tables form, so the shifts give the same bytes; the pair means
// are a multiply-add with (1, 1) and a shift, as the table path truncates them.
#pragma once

#include "core/simd/pack24_simd.h"
#include "core/simd/vec.h"

namespace {

// Y, Cb and Cr of four pixels as 32-bit values, from their E and O word pairs.
template <class V> struct Ycc4 { typename V::T y, cb, cr; };

template <class V> inline Ycc4<V> PairsToYcc(typename V::T e, typename V::T o) {
    const typename V::T e2 = V::Add16(e, e), o2 = V::Add16(o, o);
    const typename V::T chromaBias = V::Set32(8421375);
    Ycc4<V> r;
    r.y = V::Add32(V::Add32(V::Madd(e, V::Set16x2(7471, 19595)), V::Madd(o2, V::Set16x2(19235, 0))),
                   V::Set32(32768));
    r.cb = V::Add32(V::Add32(V::Madd(e, V::Set16x2(32767, -11059)), V::Madd(o, V::Set16x2(-21709, 1))),
                    chromaBias);
    r.cr = V::Add32(V::Add32(V::Madd(e2, V::Set16x2(-2665, 16384)), V::Madd(o, V::Set16x2(-27439, 1))),
                    chromaBias);
    r.y = V::template Srai32<16>(r.y);
    r.cb = V::template Srai32<16>(r.cb);
    r.cr = V::template Srai32<16>(r.cr);
    return r;
}

// Four pixels as blue, green, red, blue bytes into their (b, r) and (g, b) word pairs.
template <class V> inline Ycc4<V> BgrbToYcc(typename V::T px) {
    return PairsToYcc<V>(V::And(px, V::Set32(0x00FF00FF)), V::template Srli16<8>(px));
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

// The fourth byte of each 4-byte pixel replaced by the pixel's blue.
template <class V> inline typename V::T BlueIntoFourth(typename V::T px) {
    if constexpr (V::kHasShuffle) {
        static const int8_t kBgrb[16] = {0, 1, 2, 0, 4, 5, 6, 4, 8, 9, 10, 8, 12, 13, 14, 12};
        return V::Shuffle8(px, V::Bytes(kBgrb));
    } else {
        return V::Or(V::And(px, V::Set32(0x00FFFFFF)), V::template Slli32<24>(px));
    }
}

template <class V> uint32_t Rgb32ToYuy2Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 4 * block, pDst += 2 * block) {
        T in[2], out[1];
        V::template LoadChunk<2>(pSrc, in);
        out[0] = YccToYuy2<V>(BgrbToYcc<V>(BlueIntoFourth<V>(in[0])), BgrbToYcc<V>(BlueIntoFourth<V>(in[1])));
        V::template StoreChunk<1>(pDst, out);
    }
    return n;
}

// Needs a byte shuffle: 16 pixels per lane from 48 bytes.
template <class V> uint32_t Rgb24ToYuy2Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    static const int8_t kBgrb[16] = {0, 1, 2, 0, 3, 4, 5, 3, 6, 7, 8, 6, 9, 10, 11, 9};
    const T idx = V::Bytes(kBgrb);
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 3 * block, pDst += 2 * block) {
        T in[3], w[4], out[2];
        V::template LoadChunk<3>(pSrc, in);
        Windows24<V>(in, w);
        out[0] = YccToYuy2<V>(BgrbToYcc<V>(V::Shuffle8(w[0], idx)), BgrbToYcc<V>(V::Shuffle8(w[1], idx)));
        out[1] = YccToYuy2<V>(BgrbToYcc<V>(V::Shuffle8(w[2], idx)), BgrbToYcc<V>(V::Shuffle8(w[3], idx)));
        V::template StoreChunk<2>(pDst, out);
    }
    return n;
}

// RGB555 fields widen by f << 3 alone, so the three colour words are masks of shifted copies.
template <class V> uint32_t Rgb555ToYuy2Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    const T mask = V::Set16(0xF8);
    for (uint32_t i = 0; i < n; i += block, pSrc += 2 * block, pDst += 2 * block) {
        T in[1], out[1];
        V::template LoadChunk<1>(pSrc, in);
        const T b = V::And(V::template Slli16<3>(in[0]), mask);
        const T g = V::And(V::template Srli16<2>(in[0]), mask);
        const T r = V::And(V::template Srli16<7>(in[0]), mask);
        out[0] = YccToYuy2<V>(PairsToYcc<V>(V::Unpacklo16(b, r), V::Unpacklo16(g, b)),
                              PairsToYcc<V>(V::Unpackhi16(b, r), V::Unpackhi16(g, b)));
        V::template StoreChunk<1>(pDst, out);
    }
    return n;
}

}  // namespace
