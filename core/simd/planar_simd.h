// Row kernels of the planar converters, written once against the vector traits of vec.h and
// instantiated per instruction set and per colour standard (its coefficients are constants here).
//
// YUV to RGB. The scalar rows compute, per pixel, with x = U - 128, z = V - 128 and the half and
// the luma offset folded into one constant K = 32768 - yo·ys:
//   B = (ys·Y + bu·x + K) >> 16,  G = (ys·Y - gu·x - gv·z + K) >> 16,  R = (ys·Y + rv·z + K) >> 16.
// The vectors form the same 32-bit sums exactly. The chroma part C of a pair (or block) comes from
// one multiply-add of its word pair (U, V), the 128s folded into the constant: a coefficient c
// beyond 16 bits is split as c = 65536·h + l with l a signed 16-bit factor, the 65536·h·U (or V)
// part being h times the pair shifted (or masked) into the high word. C = 65536·h + l is then
// spread to the pixels as two words. With ys = 65536 (full range) the luma part is 65536·Y, which
// leaves the floor alone: X = Y + h. Otherwise ys·Y = 65536·a + b, both words from one 16-bit
// multiply each, and X = a + h plus the carry of b + l out of 16 bits, which is b > 65535 - l
// unsigned: one compare. With a rounding multiply (SSSE3 on) the split is rounded instead: a is
// the nearest integer to ys·Y / 65536 and b, the remainder, a signed word (the plain low word of
// the product); C = 65536·h + l with l signed too, b + l is then -65536 ... 65534 and
// X = a + h - 1 plus one where b > -1 - l, a signed compare of words as they come. A 4:2:0 row
// pair shares its chroma row, so its sums are formed once for
// both rows. The clamp is the 16-bit pack's unsigned saturation, which equals the
// range-limit lookup over every sum the standards reach.
//
// RGB to YUV. With n0 = g - b, n1 = g - r and the row sums T = yr + yg + yb, ur + ug + ub = 0,
// vr + vg + vb = 0:
//   Y  = T·g - yb·n0 - yr·n1 + (yo << 16) + 32768
//   Cb = -ub·n0 - ur·n1 + (128 << 16) + 32767,   Cr = -vb·n0 - vr·n1 + (128 << 16) + 32767
// (ub = vr is at most 32768, so -ub fits a signed 16-bit factor). T·g is g << 16, less
// (65536 - T)·g for limited range: the same sums the tables add, shifted once. A 4:2:0 block adds
// the two rows' chroma words and then the pair's with a multiply-add by (1, 1), shifts by two.
#pragma once

#include <cstring>

#include "core/colour_standard.h"
#include "core/simd/pack24_simd.h"
#include "core/simd/planar_kernels.h"
#include "core/simd/vec.h"
#include "core/simd/yuv_repack_simd.h"
#include "core/simd/yuy2_to_rgb_simd.h"

namespace {

// c = 65536·Hi16(c) + Lo16(c), Lo16(c) in -32768 ... 32767.
constexpr int32_t Hi16(int32_t c) { return c >= -32768 ? (c + 32768) / 65536 : -((-(c + 32768) + 65535) / 65536); }
constexpr int16_t Lo16(int32_t c) { return int16_t(c - 65536 * Hi16(c)); }

// h·v for the small h the standards need.
template <class V, int H> inline typename V::T Times(typename V::T v) {
    static_assert(H >= -2 && H <= 2, "coefficient out of reach");
    if constexpr (H == 0)
        return V::Zero();
    else if constexpr (H == 1)
        return v;
    else if constexpr (H == 2)
        return V::Add32(v, v);
    else if constexpr (H == -1)
        return V::Sub32(V::Zero(), v);
    else
        return V::Sub32(V::Zero(), V::Add32(v, v));
}

// ---- Loads: 8 pixels per 16-byte lane, lane 1 the 8 pixels after lane 0's ----

// 8 bytes per lane, zero-extended to words.
template <class V> inline typename V::T LoadWiden8(const uint8_t* p) {
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4)
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    else
#endif
#if defined(__AVX2__)
    if constexpr (V::kLanes == 2)
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    else
#endif
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// 4 bytes of U and of V per lane, interleaved into (U, V) word pairs.
template <class V> inline typename V::T LoadUv420(const uint8_t* u, const uint8_t* v) {
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        return _mm512_cvtepu8_epi16(_mm256_setr_m128i(_mm_unpacklo_epi8(a, b), _mm_unpackhi_epi8(a, b)));
    } else
#endif
#if defined(__AVX2__)
    if constexpr (V::kLanes == 2) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
        return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a, b));
    } else
#endif
    {
        int32_t a, b;
        std::memcpy(&a, u, 4);
        std::memcpy(&b, v, 4);
        return _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), _mm_setzero_si128());
    }
}

// Luma words and (U, V) chroma word pairs of the pixels from `px` on.
template <class V, uint32_t Kind>
inline void LoadYuv(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint32_t px, typename V::T& y,
                    typename V::T& uv) {
    typedef typename V::T T;
    if constexpr (Kind == kYuvKindYuy2 || Kind == kYuvKindUyvy) {
        const T s = V::Load(p0 + 2 * px);
        const T lo = V::And(s, V::Set16(0x00FF)), hi = V::template Srli16<8>(s);
        y = Kind == kYuvKindYuy2 ? lo : hi;
        uv = Kind == kYuvKindYuy2 ? hi : lo;
    } else if constexpr (Kind == kYuvKindNv12) {
        y = LoadWiden8<V>(p0 + px);
        uv = LoadWiden8<V>(p1 + px);
    } else {
        y = LoadWiden8<V>(p0 + px);
        uv = LoadUv420<V>(p1 + px / 2, p2 + px / 2);
    }
}

// ---- YUV to RGB ----

// The three 32-bit chroma sums (blue, green, red) of four pairs per lane, the constant included.
template <class V> struct ChromaSums { typename V::T b, g, r; };

// The carry test compares the low words of the luma product with 65535 - l, unsigned: AVX-512
// has that compare, the others compare signed with both sides offset by 32768. The chroma sums
// carry the low word it wants (65535 - l, or that less 32768) in place of l.
template <class V> constexpr int32_t kCarryFlip = V::kLanes == 4 ? 0xFFFF : 0x7FFF;

// SSSE3 and AVX2 split the luma product rounded (see the top of the file). Their chroma sums then
// hold C - 32768: the high word h - 1, the low word l offset by 32768, whose flip by 0x7FFF is
// -1 - l.
template <class V> constexpr bool kRoundedLuma = V::kHasShuffle && V::kLanes <= 2;

// The multiplier m with (m·Y + 16384) >> 15 = round(c·Y / 65536) for every luma byte, c = ys - 65536:
// c is odd, so m is c / 2 rounded either way when one of them fits every Y.
constexpr bool RoundsAsHalf(int32_t c, int32_t m) {
    for (int32_t y = 0; y < 256; ++y)
        if (((m * y + 16384) >> 15) != ((c * y + 32768) >> 16)) return false;
    return true;
}
constexpr int32_t RoundedHalf(int32_t c) { return RoundsAsHalf(c, c / 2) ? c / 2 : c / 2 + 1; }

template <class V, uint32_t S, bool CarryTest = true> inline ChromaSums<V> ChromaOfPairs(typename V::T uv) {
    typedef typename V::T T;
    constexpr ColourCoefficients k = kColourCoefficients[S];
    constexpr bool kRounded = kRoundedLuma<V> && k.ys != 65536 && CarryTest;
    constexpr int32_t kHalf = 32768 - k.yo * k.ys - (kRounded ? 32768 : 0);
    const T uH = V::template Slli32<16>(uv);                 // 65536·U
    const T vH = V::And(uv, V::Set32(int32_t(0xFFFF0000u)));  // 65536·V
    ChromaSums<V> c;
    // Every standard's bu has the high part 2: 131072·U is the pair shifted by 17.
    static_assert(Hi16(k.bu) == 2, "blue's high part");
    const T bHigh = V::Add32(V::template Slli32<17>(uv), V::Set32(kHalf - 128 * k.bu));
    const T rHigh = V::Add32(Times<V, Hi16(k.rv)>(vH), V::Set32(kHalf - 128 * k.rv));
    const T gHigh = V::Add32(V::Add32(Times<V, Hi16(-k.gu)>(uH), Times<V, Hi16(-k.gv)>(vH)),
                             V::Set32(kHalf + 128 * (k.gu + k.gv)));
    c.b = V::MaddAdd(bHigh, uv, V::Set16x2(Lo16(k.bu), 0));
    c.r = V::MaddAdd(rHigh, uv, V::Set16x2(0, Lo16(k.rv)));
    c.g = V::MaddAdd(gHigh, uv, V::Set16x2(Lo16(-k.gu), Lo16(-k.gv)));
    if constexpr (k.ys != 65536 && CarryTest) {
        const T flip = V::Set32(kCarryFlip<V>);
        c.b = V::Xor(c.b, flip);
        c.g = V::Xor(c.g, flip);
        c.r = V::Xor(c.r, flip);
    }
    return c;
}

// s plus one where b > f, unsigned, for the words b and f = 65535 - l of ChromaOfPairs: the carry
// of b + l out of 16 bits. Without an unsigned compare, b and f arrive offset by 32768.
template <class V> inline typename V::T AddCarry(typename V::T s, typename V::T b, typename V::T f) {
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4)
        return _mm512_mask_sub_epi16(s, _mm512_cmpgt_epu16_mask(b, f), s, _mm512_set1_epi16(-1));
    else
#endif
        return V::Sub16(s, V::CmpGt16(b, f));
}

// The high word (h) or the low word (l) of each pair's 32-bit sum, in both of its pixels' words.
template <class V, bool High> inline typename V::T SpreadWord(typename V::T v) {
    if constexpr (V::kHasShuffle) {
        static const int8_t kHigh[16] = {2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15};
        static const int8_t kLow[16] = {0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13};
        return V::Shuffle8(v, V::Bytes(High ? kHigh : kLow));
    } else {
        constexpr int kOrder = High ? 0xF5 : 0xA0;
        return V::template ShuffleHi16<kOrder>(V::template ShuffleLo16<kOrder>(v));
    }
}

// The chroma sums spread to the pixels, as 16-bit words: C = 65536·h + l per channel.
template <class V> struct PixelChroma { typename V::T hb, hg, hr, lb, lg, lr; };

template <class V, uint32_t S> inline PixelChroma<V> SpreadChroma(const ChromaSums<V>& c) {
    PixelChroma<V> p;
    p.hb = SpreadWord<V, true>(c.b);
    p.hg = SpreadWord<V, true>(c.g);
    p.hr = SpreadWord<V, true>(c.r);
    if constexpr (kColourCoefficients[S].ys != 65536) {
        p.lb = SpreadWord<V, false>(c.b);
        p.lg = SpreadWord<V, false>(c.g);
        p.lr = SpreadWord<V, false>(c.r);
    }
    return p;
}

// Eight pixels' blue, green and red words per lane (before the clamp) from their luma words and
// their chroma. Full range: 65536·Y leaves the floor alone, X = Y + h. Limited range: ys·Y is
// 65536·a + b with a = Y + mulhi(Y, ys - 65536) and b the low word of the product, and
// X = a + h + (b + l > 65535); rounded, a = Y + mulhrs(Y, m) and b the same low word, signed.
template <class V, uint32_t S> inline Yuy2Planes<V> LumaPlus(typename V::T y, const PixelChroma<V>& p) {
    typedef typename V::T T;
    constexpr ColourCoefficients k = kColourCoefficients[S];
    Yuy2Planes<V> out;
    if constexpr (k.ys == 65536) {
        out.b = V::Add16(y, p.hb);
        out.g = V::Add16(y, p.hg);
        out.r = V::Add16(y, p.hr);
    } else {
        constexpr int32_t c = k.ys - 65536;
        const T f = V::Set16(c);
        T a, b = V::Mullo16(y, f);
        if constexpr (kRoundedLuma<V>) {
            static_assert(RoundsAsHalf(c, RoundedHalf(c)), "no rounding multiplier for this luma scale");
            a = V::Add16(y, V::MulHrs16(y, V::Set16(RoundedHalf(c))));
        } else {
            a = V::Add16(y, V::MulHi16(y, f));
            if constexpr (kCarryFlip<V> == 0x7FFF)
                b = V::Xor(b, V::Set16(0x8000));
        }
        auto channel = [&](T h, T l) { return AddCarry<V>(V::Add16(a, h), b, l); };
        out.b = channel(p.hb, p.lb);
        out.g = channel(p.hg, p.lg);
        out.r = channel(p.hr, p.lr);
    }
    return out;
}

// Pixels a kernel step stores: 8 per lane, 16 for RGB24, whose compression wants 16 per lane.
template <class V, uint32_t O> constexpr uint32_t kGroups = O == kRgbOutRgb24 ? 2 : 1;
template <uint32_t O> constexpr uint32_t kOutBytes = O == kRgbOutRgb24 ? 3 : O == kRgbOutRgb32 ? 4 : 2;

// kGroups<V, O> sets of 8 pixels per lane (lane 1 the 8 after lane 0's) to memory.
template <class V, uint32_t O> inline void StorePlanes(uint8_t* pDst, const Yuy2Planes<V>* px) {
    typedef typename V::T T;
    if constexpr (O == kRgbOutRgb32) {
        T out[2];
        PlanesToBgra<V>(px[0], out[0], out[1]);
        V::template StoreChunk<2>(pDst, out);
    } else if constexpr (O == kRgbOutRgb565) {
        const T zero = V::Zero(), full = V::Set16(255);
        const T b = V::Min16(V::Max16(px[0].b, zero), full);
        const T g = V::Min16(V::Max16(px[0].g, zero), full);
        const T r = V::Min16(V::Max16(px[0].r, zero), full);
        T out[1];
        out[0] = V::Or(V::Or(V::template Slli16<8>(V::And(r, V::Set16(0xF8))),
                             V::template Slli16<3>(V::And(g, V::Set16(0xFC)))),
                       V::template Srli16<3>(b));
        V::template StoreChunk<1>(pDst, out);
    } else {
        T q[4], out[3];
        PlanesToBgra<V>(px[0], q[0], q[1]);
        PlanesToBgra<V>(px[1], q[2], q[3]);
#if defined(__AVX512BW__)
        if constexpr (V::kLanes == 4) {
            // Lane j of the first set holds pixels 8j ... 8j + 7, of the second 32 + 8j ...: lane j of
            // the compressed registers takes 16j ... 16j + 15.
            const T a = q[0], b = q[1], c = q[2], d = q[3];
            q[0] = _mm512_shuffle_i64x2(a, c, 0x88);
            q[1] = _mm512_shuffle_i64x2(b, d, 0x88);
            q[2] = _mm512_shuffle_i64x2(a, c, 0xDD);
            q[3] = _mm512_shuffle_i64x2(b, d, 0xDD);
        }
#endif
#if defined(__AVX2__)
        if constexpr (V::kLanes == 2) {
            // The first set's lanes hold pixels 0-7 and 8-15, the second's 16-23 and 24-31; each lane
            // of the compressed registers must hold 16 consecutive pixels.
            const T a = q[0], b = q[1], c = q[2], d = q[3];
            q[0] = _mm256_permute2x128_si256(a, c, 0x20);
            q[1] = _mm256_permute2x128_si256(b, d, 0x20);
            q[2] = _mm256_permute2x128_si256(a, c, 0x31);
            q[3] = _mm256_permute2x128_si256(b, d, 0x31);
        }
#endif
        Compress24<V>(q, out);
        V::template StoreChunk<3>(pDst, out);
    }
}

template <class V, uint32_t Kind, uint32_t O, uint32_t S>
PLANAR_KERNEL uint32_t YuvToRgbBulk(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint8_t* pDst,
                                    uint32_t width) {
    constexpr uint32_t kSet = 8 * V::kLanes, kG = kGroups<V, O>;
    const uint32_t n = width / (kSet * kG) * (kSet * kG);
    for (uint32_t i = 0; i < n; i += kSet * kG) {
        Yuy2Planes<V> px[kG];
        for (uint32_t g = 0; g < kG; ++g) {
            typename V::T y, uv;
            LoadYuv<V, Kind>(p0, p1, p2, i + g * kSet, y, uv);
            px[g] = LumaPlus<V, S>(y, SpreadChroma<V, S>(ChromaOfPairs<V, S>(uv)));
        }
        StorePlanes<V, O>(pDst + size_t(i) * kOutBytes<O>, px);
    }
    return n;
}

// Two rows of a 4:2:0 frame that share one chroma row: its sums are formed once for both.
template <class V, uint32_t Kind, uint32_t O, uint32_t S>
PLANAR_KERNEL uint32_t Yuv420ToRgbBulk2(const uint8_t* y0, const uint8_t* y1, const uint8_t* c0, const uint8_t* c1,
                                        uint8_t* d0, uint8_t* d1, uint32_t width) {
    constexpr uint32_t kSet = 8 * V::kLanes, kG = kGroups<V, O>;
    const uint32_t n = width / (kSet * kG) * (kSet * kG);
    for (uint32_t i = 0; i < n; i += kSet * kG) {
        PixelChroma<V> c[kG];
        for (uint32_t g = 0; g < kG; ++g) {
            typename V::T y, uv;
            LoadYuv<V, Kind>(y0, c0, c1, i + g * kSet, y, uv);  // the unused luma load is dropped
            c[g] = SpreadChroma<V, S>(ChromaOfPairs<V, S>(uv));
        }
        Yuy2Planes<V> px[kG];
        for (uint32_t g = 0; g < kG; ++g) px[g] = LumaPlus<V, S>(LoadWiden8<V>(y0 + i + g * kSet), c[g]);
        StorePlanes<V, O>(d0 + size_t(i) * kOutBytes<O>, px);
        for (uint32_t g = 0; g < kG; ++g) px[g] = LumaPlus<V, S>(LoadWiden8<V>(y1 + i + g * kSet), c[g]);
        StorePlanes<V, O>(d1 + size_t(i) * kOutBytes<O>, px);
    }
    return n;
}

// The luma part ys·Y of the left and right pixels' sums of the four dwords of each lane, from the
// bytes Byte0 + Stride·k (left) and one Step after it (right) of dword k's lane: a packed pair's own
// dword, or a 4:2:0 row's bytes spread so that each lane holds its blocks' luma. The dword
// Y | Y << 16 is 65537·Y, and one multiply-add of its words by (ys - 65537, 0) adds the rest.
template <class V, uint32_t S, int Byte0, int Step, int Stride>
inline void PairLuma(typename V::T src, typename V::T& left, typename V::T& right) {
    constexpr int32_t ys = kColourCoefficients[S].ys;
    auto pick = [](int b) {
        constexpr int d = Stride;
        const int8_t kTwice[16] = {int8_t(b),         -1, int8_t(b),         -1, int8_t(b + d),     -1,
                                   int8_t(b + d),     -1, int8_t(b + 2 * d), -1, int8_t(b + 2 * d), -1,
                                   int8_t(b + 3 * d), -1, int8_t(b + 3 * d), -1};
        return V::Bytes(kTwice);
    };
    const typename V::T f = V::Set16x2(int16_t(ys - 65537), 0);
    left = V::Shuffle8(src, pick(Byte0));
    right = V::Shuffle8(src, pick(Byte0 + Step));
    left = V::MaddAdd(left, left, f);
    right = V::MaddAdd(right, right, f);
}

#if defined(__AVX2__)
// Limited-range packed 4:2:2 to RGB on two lanes, in 32 bits: a pair's dword holds its chroma and
// both of its luma bytes, so each channel's sums of the left and of the right pixels are the pair's
// chroma sum plus their luma parts, and one blend of the two registers' high words, the channel's
// values, puts them in pixel order. Spreading the chroma and testing carries costs more here,
// where every pair's chroma serves two pixels only.
template <uint32_t Kind, uint32_t S> inline Yuy2Planes<VecAvx2> PackedToPlanes256(__m256i src) {
    typedef VecAvx2 V;
    constexpr bool kYuy2 = Kind == kYuvKindYuy2;
    const __m256i uv = kYuy2 ? V::template Srli16<8>(src) : V::And(src, V::Set16(0x00FF));
    const ChromaSums<V> c = ChromaOfPairs<V, S, false>(uv);
    __m256i left, right;
    PairLuma<V, S, kYuy2 ? 0 : 1, 2, 4>(src, left, right);
    auto channel = [&](__m256i sum) {
        return _mm256_blend_epi16(_mm256_srli_epi32(V::Add32(sum, left), 16), V::Add32(sum, right), 0xAA);
    };
    return {channel(c.b), channel(c.g), channel(c.r)};
}

template <uint32_t Kind, uint32_t O, uint32_t S>
PLANAR_KERNEL uint32_t PackedToRgbBulk256(const uint8_t* p0, const uint8_t*, const uint8_t*, uint8_t* pDst,
                                          uint32_t width) {
    typedef VecAvx2 V;
    constexpr uint32_t kG = kGroups<V, O>;
    const uint32_t n = width / (16 * kG) * (16 * kG);
    for (uint32_t i = 0; i < n; i += 16 * kG) {
        if constexpr (O == kRgbOutRgb32) {
            // Quarters 0, 2 | 1, 3: the BGRA interleave then leaves pixels 0-7 in one register, 8-15 in the other.
            __m256i lo, hi;
            PlanesToBgra<V>(PackedToPlanes256<Kind, S>(V::LoadQuarters(p0 + 2 * i)), lo, hi);
            V::StorePair(pDst + 4 * size_t(i), lo, hi);
        } else {
            Yuy2Planes<V> px[kG];
            for (uint32_t g = 0; g < kG; ++g) px[g] = PackedToPlanes256<Kind, S>(V::Load(p0 + 2 * (i + 16 * g)));
            StorePlanes<V, O>(pDst + size_t(i) * kOutBytes<O>, px);
        }
    }
    return n;
}
#endif

#if defined(__AVX2__)
// 4:2:0 to RGB on two lanes, 32 pixels a step in two sets of 16 that the lanes hold in the order the
// store wants: the kernels' steps work lane by lane, so where a lane's pixels come from decides
// which permutes are left for the end. The sets hold
//   RGB32: 0-3, 8-11 | 4-7, 12-15 and 16-19, 24-27 | 20-23, 28-31: the BGRA interleave of a set
//          then gives two registers of 8 consecutive pixels;
//   RGB24: 0-7 | 16-23 and 8-15 | 24-31: lane 0 of the four BGRA registers holds pixels 0-15 and
//          lane 1 pixels 16-31, as the 3-byte compression wants.
// RGB565 stores a set's words as they come, lane 0 then lane 1, which the plain kernel's order fits.

// Set g's words from 32 bytes: those of the lanes' low (g = 0) or high (g = 1) halves.
inline __m256i SetWords(__m256i bytes, int set) {
    const __m256i zero = _mm256_setzero_si256();
    return set ? _mm256_unpackhi_epi8(bytes, zero) : _mm256_unpacklo_epi8(bytes, zero);
}

// Set g's words from the 32 bytes at p: luma, or NV12's (U, V) pairs, whose 32 bytes belong to the
// same 32 pixels, dword for dword. RGB32 shuffles a copy of the set's 16 bytes in both lanes rather
// than permute dwords across the lanes.
template <uint32_t O> inline __m256i LoadSetWords(const uint8_t* p, int set) {
    if constexpr (O == kRgbOutRgb32) {
        alignas(32) static const int8_t kHalves[32] = {0, -1, 1, -1, 2, -1, 3, -1, 8,  -1, 9,  -1, 10, -1, 11, -1,
                                                       4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1};
        const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * set));
        return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(half),
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(kHalves)));
    } else {
        return SetWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), set);
    }
}

// I420's U and V of 32 pixels as the (U, V) pair bytes whose halves SetWords takes: each plane's 16
// bytes, copied into both lanes, shuffled to the pairs' even (U) or odd (V) bytes and merged.
struct LaneBytes32 { int8_t b[32]; };
template <uint32_t O, bool V> constexpr LaneBytes32 PlaneToPairs() {
    LaneBytes32 p{};
    for (int j = 0; j < 32; ++j) {
        const int lane = j / 16, k = j % 16 / 2;  // the lane's k-th pair
        const int pair = O == kRgbOutRgb32 ? 4 * (k / 2) + 2 * lane + k % 2 : 8 * lane + k;
        p.b[j] = j % 2 == int(V) ? int8_t(pair) : int8_t(-1);
    }
    return p;
}
template <uint32_t O> inline __m256i I420Pairs(const uint8_t* u, const uint8_t* v) {
    static constexpr LaneBytes32 kU = PlaneToPairs<O, false>(), kV = PlaneToPairs<O, true>();
    auto lanes = [](const uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    };
    auto idx = [](const LaneBytes32& k) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k.b)); };
    return _mm256_or_si256(_mm256_shuffle_epi8(lanes(u), idx(kU)), _mm256_shuffle_epi8(lanes(v), idx(kV)));
}

// A set's pixels of one row: RGB32 stores them at once, RGB24 keeps their BGRA registers until the
// other set's join them (q[0], q[1] from set 0, q[2], q[3] from set 1).
template <uint32_t O>
inline void StoreOrderedSet(uint8_t* pDst, int set, const Yuy2Planes<VecAvx2>& px, __m256i* q) {
    typedef VecAvx2 V;
    if constexpr (O == kRgbOutRgb32) {
        __m256i lo, hi;
        PlanesToBgra<V>(px, lo, hi);
        V::StorePair(pDst + 64 * set, lo, hi);
    } else {
        static_assert(O == kRgbOutRgb24, "RGB32 or RGB24");
        PlanesToBgra<V>(px, q[2 * set], q[2 * set + 1]);
        if (set == 1) {
            __m256i out[3];
            Compress24<V>(q, out);
            V::template StoreChunk<3>(pDst, out);
        }
    }
}

// Two 4:2:0 rows sharing a chroma row, 32 pixels a step: each set's chroma sums once, then the
// set's pixels of both rows.
template <uint32_t Kind, uint32_t O, uint32_t S>
PLANAR_KERNEL uint32_t Yuv420ToRgbBulk256(const uint8_t* y0, const uint8_t* y1, const uint8_t* c0, const uint8_t* c1,
                                          uint8_t* d0, uint8_t* d1, uint32_t width) {
    typedef VecAvx2 V;
    const uint32_t n = width / 32 * 32;
    for (uint32_t i = 0; i < n; i += 32) {
        __m256i i420;
        if constexpr (Kind == kYuvKindI420)
            i420 = I420Pairs<O>(c0 + i / 2, c1 + i / 2);
        const uint8_t* const ys[2] = {y0 + i, y1 + i};
        uint8_t* const ds[2] = {d0 + size_t(i) * kOutBytes<O>, d1 + size_t(i) * kOutBytes<O>};
        __m256i q[2][4];
        for (int g = 0; g < 2; ++g) {
            const __m256i uv = Kind == kYuvKindNv12 ? LoadSetWords<O>(c0 + i, g) : SetWords(i420, g);
            const PixelChroma<V> c = SpreadChroma<V, S>(ChromaOfPairs<V, S>(uv));
            for (int r = 0; r < 2; ++r)
                StoreOrderedSet<O>(ds[r], g, LumaPlus<V, S>(LoadSetWords<O>(ys[r], g), c), q[r]);
        }
    }
    return n;
}
#endif

#if defined(__AVX512BW__)
// Limited-range YUV to RGB on AVX-512, without spreading the chroma or testing carries: each
// channel's sum is formed in 32 bits for the left pixels of the pairs (or blocks) in one register
// and the right pixels in another, and the two-register word permute takes the high words, the
// channel's values, straight into the order the store wants. Full range keeps the spread: its
// luma part is a plain add there, cheaper than these sums.

// Where each output word comes from: pixel 2k + e of the 32 is the high word of dword k of the
// left (e = 0) or right (e = 1) sums. kInOrder puts the pixels in memory order; kHalvesInLanes puts
// pixels 4j ... 4j + 3 and 16 + 4j ... 16 + 4j + 3 into lane j, so that the BGRA interleave, which
// works lane by lane, leaves pixels 0-15 in one register and 16-31 in the other.
enum class WordOrder { kInOrder, kHalvesInLanes };

template <WordOrder Order> inline __m512i PairHighWords() {
    alignas(64) static const uint16_t kIdx[2][32] = {
        {1, 33, 3, 35, 5, 37, 7, 39, 9, 41, 11, 43, 13, 45, 15, 47,
         17, 49, 19, 51, 21, 53, 23, 55, 25, 57, 27, 59, 29, 61, 31, 63},
        {1, 33, 3, 35, 17, 49, 19, 51, 5, 37, 7, 39, 21, 53, 23, 55,
         9, 41, 11, 43, 25, 57, 27, 59, 13, 45, 15, 47, 29, 61, 31, 63}};
    return _mm512_load_si512(kIdx[Order == WordOrder::kInOrder ? 0 : 1]);
}

template <WordOrder Order>
inline Yuy2Planes<VecAvx512> PairsToPlanes512(const ChromaSums<VecAvx512>& c, __m512i left, __m512i right) {
    typedef VecAvx512 V;
    const __m512i idx = PairHighWords<Order>();
    auto channel = [&](__m512i sum) {
        return _mm512_permutex2var_epi16(V::Add32(sum, left), idx, V::Add32(sum, right));
    };
    return {channel(c.b), channel(c.g), channel(c.r)};
}

// 32 pixels of a packed row: pairs' chroma and luma come from the same dwords.
template <uint32_t Kind, uint32_t S, WordOrder Order> inline Yuy2Planes<VecAvx512> PackedToPlanes512(const uint8_t* p) {
    typedef VecAvx512 V;
    const __m512i src = V::Load(p);
    constexpr bool kYuy2 = Kind == kYuvKindYuy2;
    const __m512i uv = kYuy2 ? V::template Srli16<8>(src) : V::And(src, V::Set16(0x00FF));
    __m512i left, right;
    PairLuma<V, S, kYuy2 ? 0 : 1, 2, 4>(src, left, right);
    return PairsToPlanes512<Order>(ChromaOfPairs<V, S, false>(uv), left, right);
}

template <uint32_t Kind, uint32_t O, uint32_t S>
PLANAR_KERNEL uint32_t PackedToRgbBulk512(const uint8_t* p0, const uint8_t*, const uint8_t*, uint8_t* pDst,
                                          uint32_t width) {
    typedef VecAvx512 V;
    constexpr uint32_t kG = kGroups<V, O>;
    const uint32_t n = width / (32 * kG) * (32 * kG);
    for (uint32_t i = 0; i < n; i += 32 * kG) {
        if constexpr (O == kRgbOutRgb32) {
            __m512i lo, hi;
            PlanesToBgra<V>(PackedToPlanes512<Kind, S, WordOrder::kHalvesInLanes>(p0 + 2 * i), lo, hi);
            V::Store(pDst + 4 * size_t(i), lo);
            V::Store(pDst + 4 * size_t(i) + 64, hi);
        } else {
            Yuy2Planes<V> px[kG];
            for (uint32_t g = 0; g < kG; ++g)
                px[g] = PackedToPlanes512<Kind, S, WordOrder::kInOrder>(p0 + 2 * (i + 32 * g));
            StorePlanes<V, O>(pDst + size_t(i) * kOutBytes<O>, px);
        }
    }
    return n;
}

// Two rows of 4:2:0 sharing a chroma row, 32 pixels (16 blocks) a step: the chroma sums once, each
// row's 32 luma bytes spread so that lane j holds bytes 8j ... 8j + 7, the blocks of its dwords.
template <uint32_t Kind, uint32_t O, uint32_t S>
PLANAR_KERNEL uint32_t Yuv420ToRgbBulk512(const uint8_t* y0, const uint8_t* y1, const uint8_t* c0, const uint8_t* c1,
                                          uint8_t* d0, uint8_t* d1, uint32_t width) {
    typedef VecAvx512 V;
    constexpr uint32_t kG = kGroups<V, O>;
    constexpr WordOrder kOrder = O == kRgbOutRgb32 ? WordOrder::kHalvesInLanes : WordOrder::kInOrder;
    const uint32_t n = width / (32 * kG) * (32 * kG);
    const __m512i spread = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    auto row = [&](const uint8_t* y, const ChromaSums<V>& c) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
        const __m512i luma = _mm512_permutexvar_epi64(spread, _mm512_castsi256_si512(bytes));
        __m512i left, right;
        PairLuma<V, S, 0, 1, 2>(luma, left, right);
        return PairsToPlanes512<kOrder>(c, left, right);
    };
    for (uint32_t i = 0; i < n; i += 32 * kG) {
        ChromaSums<V> c[kG];
        for (uint32_t g = 0; g < kG; ++g) {
            const uint32_t px = i + 32 * g;
            const __m512i uv = Kind == kYuvKindNv12 ? LoadWiden8<V>(c0 + px) : LoadUv420<V>(c0 + px / 2, c1 + px / 2);
            c[g] = ChromaOfPairs<V, S, false>(uv);
        }
        const uint8_t* const ys[2] = {y0 + i, y1 + i};
        uint8_t* const ds[2] = {d0 + size_t(i) * kOutBytes<O>, d1 + size_t(i) * kOutBytes<O>};
        for (int r = 0; r < 2; ++r) {
            if constexpr (O == kRgbOutRgb32) {
                __m512i lo, hi;
                PlanesToBgra<V>(row(ys[r], c[0]), lo, hi);
                V::Store(ds[r], lo);
                V::Store(ds[r] + 64, hi);
            } else {
                Yuy2Planes<V> px[kG];
                for (uint32_t g = 0; g < kG; ++g) px[g] = row(ys[r] + 32 * g, c[g]);
                StorePlanes<V, O>(ds[r], px);
            }
        }
    }
    return n;
}
#endif

// ---- RGB to YUV ----

// Y, Cb, Cr of four pixels per lane as 32-bit values, from their (g - b, g - r) word pairs and g << 16.
template <class V> struct YccStd4 { typename V::T y, cb, cr; };

template <class V, uint32_t S> inline YccStd4<V> DiffsToYccStd(typename V::T n, typename V::T g16) {
    typedef typename V::T T;
    constexpr ColourCoefficients k = kColourCoefficients[S];
    constexpr int32_t kRow = k.yr + k.yg + k.yb;
    const T chromaBias = V::Set32((128 << 16) + 32767);
    YccStd4<V> r;
    T y = V::MaddAdd(g16, n, V::Set16x2(int16_t(-k.yb), int16_t(-k.yr)));
    if constexpr (kRow != 65536)
        y = V::MaddAdd(y, g16, V::Set16x2(0, int16_t(kRow - 65536)));
    r.y = V::template Srai32<16>(V::Add32(y, V::Set32((k.yo << 16) + 32768)));
    r.cb = V::template Srai32<16>(V::MaddAdd(chromaBias, n, V::Set16x2(int16_t(-k.ub), int16_t(-k.ur))));
    r.cr = V::template Srai32<16>(V::MaddAdd(chromaBias, n, V::Set16x2(int16_t(-k.vb), int16_t(-k.vr))));
    return r;
}

// Four 32-bit pixels per lane; the fourth byte is never looked at.
template <class V, uint32_t S> inline YccStd4<V> Bgrx32ToYccStd(typename V::T px) {
    typedef typename V::T T;
    if constexpr (V::kHasShuffle) {
        static const int8_t kBgrg[16] = {0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13};
        static const int8_t kG[16] = {-1, -1, 1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1};
        const T n = V::MaddUbs(V::Shuffle8(px, V::Bytes(kBgrg)), V::Set16(0x01FF));
        return DiffsToYccStd<V, S>(n, V::Shuffle8(px, V::Bytes(kG)));
    } else {
        const T ga = V::template Srli16<8>(px);  // (g, fourth byte)
        const T g16 = V::template Slli32<16>(ga);
        const T gg = V::Or(V::And(ga, V::Set32(0x0000FFFF)), g16);
        return DiffsToYccStd<V, S>(V::Sub16(gg, V::And(px, V::Set32(0x00FF00FF))), g16);
    }
}

// Four 3-byte pixels per lane in a window's bytes 0 ... 11.
template <class V, uint32_t S> inline YccStd4<V> Bgr24WindowToYccStd(typename V::T w) {
    static const int8_t kBgrg[16] = {0, 1, 2, 1, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10, 11, 10};
    static const int8_t kG[16] = {-1, -1, 1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1};
    const typename V::T n = V::MaddUbs(V::Shuffle8(w, V::Bytes(kBgrg)), V::Set16(0x01FF));
    return DiffsToYccStd<V, S>(n, V::Shuffle8(w, V::Bytes(kG)));
}

// Eight RGB555 words per lane: pixels 0-3 into a, 4-7 into b.
template <class V, uint32_t S> inline void Rgb555ToYccStd(typename V::T w, YccStd4<V>& a, YccStd4<V>& b) {
    typedef typename V::T T;
    const T mask = V::Set16(0xF8), zero = V::Zero();
    const T bl = V::And(V::template Slli16<3>(w), mask);
    const T g = V::And(V::template Srli16<2>(w), mask);
    const T r = V::And(V::template Srli16<7>(w), mask);
    const T gb = V::Sub16(g, bl), gr = V::Sub16(g, r);
    a = DiffsToYccStd<V, S>(V::Unpacklo16(gb, gr), V::Unpacklo16(zero, g));
    b = DiffsToYccStd<V, S>(V::Unpackhi16(gb, gr), V::Unpackhi16(zero, g));
}

// Eight pixels per lane (two sets of four) into one lane of packed 4:2:2 groups.
template <class V, bool Uyvy> inline typename V::T YccToPacked(const YccStd4<V>& a, const YccStd4<V>& b) {
    typedef typename V::T T;
    const T y = V::Packs32(a.y, b.y);
    const T one = V::Set16(1);
    const T u = V::template Srli32<1>(V::Madd(V::Packs32(a.cb, b.cb), one));
    const T v = V::template Srli32<1>(V::Madd(V::Packs32(a.cr, b.cr), one));
    const T uv = V::Or(u, V::template Slli32<16>(v));
    return Uyvy ? V::Or(uv, V::template Slli16<8>(y)) : V::Or(y, V::template Slli16<8>(uv));
}

template <class V, uint32_t In, bool Uyvy, uint32_t S>
PLANAR_KERNEL uint32_t RgbToPackedBulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    if constexpr (In == kRgbInRgb32) {
        const uint32_t block = 8 * V::kLanes;
        const uint32_t n = width / block * block;
        for (uint32_t i = 0; i < n; i += block, pSrc += 4 * block, pDst += 2 * block) {
            // Lane by lane the groups come out as the quarters StoreQuarters puts in order.
            const T a = V::Load(pSrc), b = V::Load(pSrc + sizeof(T));
            V::StoreQuarters(pDst, YccToPacked<V, Uyvy>(Bgrx32ToYccStd<V, S>(a), Bgrx32ToYccStd<V, S>(b)));
        }
        return n;
    } else if constexpr (In == kRgbInRgb24) {
        const uint32_t block = 16 * V::kLanes;
        const uint32_t n = width / block * block;
        for (uint32_t i = 0; i < n; i += block, pSrc += 3 * block, pDst += 2 * block) {
            T in[3], w[4], out[2];
            V::template LoadChunk<3>(pSrc, in);
            Windows24<V>(in, w);
            out[0] = YccToPacked<V, Uyvy>(Bgr24WindowToYccStd<V, S>(w[0]), Bgr24WindowToYccStd<V, S>(w[1]));
            out[1] = YccToPacked<V, Uyvy>(Bgr24WindowToYccStd<V, S>(w[2]), Bgr24WindowToYccStd<V, S>(w[3]));
            V::template StoreChunk<2>(pDst, out);
        }
        return n;
    } else {
        const uint32_t block = 8 * V::kLanes;
        const uint32_t n = width / block * block;
        for (uint32_t i = 0; i < n; i += block, pSrc += 2 * block, pDst += 2 * block) {
            T in[1], out[1];
            V::template LoadChunk<1>(pSrc, in);
            YccStd4<V> a, b;
            Rgb555ToYccStd<V, S>(in[0], a, b);
            out[0] = YccToPacked<V, Uyvy>(a, b);
            V::template StoreChunk<1>(pDst, out);
        }
        return n;
    }
}

// The Ycc of 16 pixels per lane (lane 1 the 16 after lane 0's), in four sets of four.
// AVX2 takes 32-bit pixels as they lie instead (register i, lane j: pixels 8i + 4j ... 8i + 4j + 3),
// which keeps the lane permutes of the chunk load off the path; the stores put the order right.
template <class V, uint32_t In> constexpr bool kRgb420Plain = V::kLanes == 2 && In == kRgbInRgb32;

template <class V, uint32_t In, uint32_t S> inline void Ycc16(const uint8_t* p, YccStd4<V>* q) {
    typedef typename V::T T;
    if constexpr (In == kRgbInRgb32) {
        T in[4];
        if constexpr (kRgb420Plain<V, In>)
            for (int i = 0; i < 4; ++i) in[i] = V::Load(p + sizeof(T) * i);
        else
            V::template LoadChunk<4>(p, in);
        for (int i = 0; i < 4; ++i) q[i] = Bgrx32ToYccStd<V, S>(in[i]);
    } else if constexpr (In == kRgbInRgb24) {
        T in[3], w[4];
        V::template LoadChunk<3>(p, in);
        Windows24<V>(in, w);
        for (int i = 0; i < 4; ++i) q[i] = Bgr24WindowToYccStd<V, S>(w[i]);
    } else {
        T in[2];
        V::template LoadChunk<2>(p, in);
        Rgb555ToYccStd<V, S>(in[0], q[0], q[1]);
        Rgb555ToYccStd<V, S>(in[1], q[2], q[3]);
    }
}

#if defined(__AVX512BW__)
// 32-bit RGB to 4:2:0 on AVX-512. The sums stay unshifted, each Y, Cb or Cr being the high word of
// its sum (never negative), and the two-register word permute takes the high words of two
// registers' sums in memory order at once: a row's luma in order, and the two pixels of a block
// side by side, so two rows' chroma add as words and one multiply-add by (1, 1) adds the pair.
// Green reaches its high word by a shift and a three-way logic operation that also sets the luma's
// rounding half: that keeps the byte shuffles, the busiest unit here, to one per register.
template <uint32_t S> inline void Bgrx32ToSums512(__m512i px, __m512i& y, __m512i& cb, __m512i& cr) {
    typedef VecAvx512 V;
    constexpr ColourCoefficients k = kColourCoefficients[S];
    constexpr int32_t kRow = k.yr + k.yg + k.yb;
    static const int8_t kBgrg[16] = {0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13};
    const __m512i n = V::MaddUbs(V::Shuffle8(px, V::Bytes(kBgrg)), V::Set16(0x01FF));
    // (px << 8) & 0xFF0000 | 0x8000: (g << 16) + 32768.
    const __m512i g16 =
        _mm512_ternarylogic_epi32(V::template Slli32<8>(px), V::Set32(0x00FF0000), V::Set32(0x8000), 0xEA);
    y = V::MaddAdd(g16, n, V::Set16x2(int16_t(-k.yb), int16_t(-k.yr)));
    // Limited range: its low word, -32768 as a factor, times -2·yo gives yo << 16.
    if constexpr (kRow != 65536)
        y = V::MaddAdd(y, g16, V::Set16x2(int16_t(-2 * k.yo), int16_t(kRow - 65536)));
    const __m512i chromaBias = V::Set32((128 << 16) + 32767);
    cb = V::MaddAdd(chromaBias, n, V::Set16x2(int16_t(-k.ub), int16_t(-k.ur)));
    cr = V::MaddAdd(chromaBias, n, V::Set16x2(int16_t(-k.vb), int16_t(-k.vr)));
}

// The high words of a's sums, then b's: 32 pixels' values in memory order.
inline __m512i HighWords512(__m512i a, __m512i b) {
    const __m512i odd = _mm512_set_epi16(63, 61, 59, 57, 55, 53, 51, 49, 47, 45, 43, 41, 39, 37, 35, 33, 31, 29, 27,
                                         25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    return _mm512_permutex2var_epi16(a, odd, b);
}

template <bool Nv12, uint32_t S>
PLANAR_KERNEL uint32_t Rgb32To420Bulk512(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* c0,
                                         uint8_t* c1, uint32_t width) {
    typedef VecAvx512 V;
    const uint32_t n = width / 64 * 64;
    const __m512i one = V::Set16(1), inOrder = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    for (uint32_t i = 0; i < n; i += 64) {
        __m512i luma[2][2], cb[2][2], cr[2][2];  // [row][half of 32 pixels]
        const uint8_t* src[2] = {s0 + 4 * size_t(i), s1 + 4 * size_t(i)};
        for (int r = 0; r < 2; ++r)
            for (int h = 0; h < 2; ++h) {
                __m512i ya, cba, cra, yb, cbb, crb;
                Bgrx32ToSums512<S>(V::Load(src[r] + 128 * h), ya, cba, cra);
                Bgrx32ToSums512<S>(V::Load(src[r] + 128 * h + 64), yb, cbb, crb);
                luma[r][h] = HighWords512(ya, yb);
                cb[r][h] = HighWords512(cba, cbb);
                cr[r][h] = HighWords512(cra, crb);
            }
        // Packing is lane by lane: 8-byte quarters back in memory order.
        V::Store(y0 + i, _mm512_permutexvar_epi64(inOrder, V::Packus16(luma[0][0], luma[0][1])));
        V::Store(y1 + i, _mm512_permutexvar_epi64(inOrder, V::Packus16(luma[1][0], luma[1][1])));
        for (int h = 0; h < 2; ++h) {
            // The blocks' sums of 16 blocks, at most 1020 each, in order.
            const __m512i u = V::template Srli32<2>(V::Madd(V::Add16(cb[0][h], cb[1][h]), one));
            const __m512i v = V::Madd(V::Add16(cr[0][h], cr[1][h]), one);
            if constexpr (Nv12) {
                // U | V << 8: the truncated mean of V is the bits of v << 6 from 8 on.
                const __m512i uv = _mm512_ternarylogic_epi32(u, V::template Slli32<6>(v), V::Set32(0xFF00), 0xF8);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(c0 + i + 32 * h), _mm512_cvtepi32_epi16(uv));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c0 + i / 2 + 16 * h), _mm512_cvtepi32_epi8(u));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c1 + i / 2 + 16 * h),
                                 _mm512_cvtepi32_epi8(V::template Srli32<2>(v)));
            }
        }
    }
    return n;
}
#endif

template <class V, uint32_t In, bool Nv12, uint32_t S>
PLANAR_KERNEL uint32_t RgbTo420Bulk(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* c0,
                                    uint8_t* c1, uint32_t width) {
    typedef typename V::T T;
    constexpr uint32_t kIn = In == kRgbInRgb24 ? 3 : In == kRgbInRgb32 ? 4 : 2;
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    const T one = V::Set16(1);
    for (uint32_t i = 0; i < n; i += block) {
        YccStd4<V> a[4], b[4];
        Ycc16<V, In, S>(s0 + i * kIn, a);
        Ycc16<V, In, S>(s1 + i * kIn, b);
        T ya[1] = {V::Packus16(V::Packs32(a[0].y, a[1].y), V::Packs32(a[2].y, a[3].y))};
        T yb[1] = {V::Packus16(V::Packs32(b[0].y, b[1].y), V::Packs32(b[2].y, b[3].y))};
#if defined(__AVX2__)
        // Plain loads: each lane's dwords hold pixels 0-3, 8-11, ... and 4-7, 12-15, ...
        const __m256i kDwordsInOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        if constexpr (kRgb420Plain<V, In>) {
            ya[0] = _mm256_permutevar8x32_epi32(ya[0], kDwordsInOrder);
            yb[0] = _mm256_permutevar8x32_epi32(yb[0], kDwordsInOrder);
        }
#endif
        V::template StoreChunk<1>(y0 + i, ya);
        V::template StoreChunk<1>(y1 + i, yb);
        // The blocks' sums: the rows' words first (at most 510 each), then the pairs.
        auto blocks = [&](T a0, T a1, T a2, T a3, T b0, T b1, T b2, T b3) {
            const T lo = V::Madd(V::Add16(V::Packs32(a0, a1), V::Packs32(b0, b1)), one);
            const T hi = V::Madd(V::Add16(V::Packs32(a2, a3), V::Packs32(b2, b3)), one);
            return V::Packs32(V::template Srli32<2>(lo), V::template Srli32<2>(hi));
        };
        const T u = blocks(a[0].cb, a[1].cb, a[2].cb, a[3].cb, b[0].cb, b[1].cb, b[2].cb, b[3].cb);
        const T v = blocks(a[0].cr, a[1].cr, a[2].cr, a[3].cr, b[0].cr, b[1].cr, b[2].cr, b[3].cr);
        if constexpr (Nv12) {
            T uv[1] = {V::Packus16(V::Unpacklo16(u, v), V::Unpackhi16(u, v))};
#if defined(__AVX2__)
            if constexpr (kRgb420Plain<V, In>)
                uv[0] = _mm256_permutevar8x32_epi32(uv[0], kDwordsInOrder);
#endif
            V::template StoreChunk<1>(c0 + i, uv);
        } else {
            const T uv = V::Packus16(u, v);  // per lane 8 U bytes, then 8 V bytes
#if defined(__AVX512BW__)
            if constexpr (V::kLanes == 4) {
                const __m512i q = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), uv);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(c0 + i / 2), _mm512_castsi512_si256(q));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(c1 + i / 2), _mm512_extracti64x4_epi64(q, 1));
            } else
#endif
#if defined(__AVX2__)
            if constexpr (V::kLanes == 2) {
                __m256i q = _mm256_permute4x64_epi64(uv, 0xD8);
                if constexpr (kRgb420Plain<V, In>) {
                    // Plain loads: each half's words (block pairs) alternate between the lanes' blocks.
                    static const int8_t kPairs[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};
                    q = V::Shuffle8(q, V::Bytes(kPairs));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c0 + i / 2), _mm256_castsi256_si128(q));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c1 + i / 2), _mm256_extracti128_si256(q, 1));
            } else
#endif
            {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(c0 + i / 2), uv);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(c1 + i / 2), _mm_srli_si128(uv, 8));
            }
        }
    }
    return n;
}

// ---- The table of one instruction set ----

template <class V, uint32_t S, uint32_t O> constexpr void FillToRgb(PlanarKernels& k) {
    k.toRgb[kYuvKindYuy2][O][S] = YuvToRgbBulk<V, kYuvKindYuy2, O, S>;
    k.toRgb[kYuvKindUyvy][O][S] = YuvToRgbBulk<V, kYuvKindUyvy, O, S>;
    k.toRgb[kYuvKindNv12][O][S] = YuvToRgbBulk<V, kYuvKindNv12, O, S>;
    k.toRgb[kYuvKindI420][O][S] = YuvToRgbBulk<V, kYuvKindI420, O, S>;
    k.toRgb2[0][O][S] = Yuv420ToRgbBulk2<V, kYuvKindNv12, O, S>;
    k.toRgb2[1][O][S] = Yuv420ToRgbBulk2<V, kYuvKindI420, O, S>;
#if defined(__AVX2__)
    if constexpr (V::kLanes == 2 && kColourCoefficients[S].ys != 65536) {
        k.toRgb[kYuvKindYuy2][O][S] = PackedToRgbBulk256<kYuvKindYuy2, O, S>;
        k.toRgb[kYuvKindUyvy][O][S] = PackedToRgbBulk256<kYuvKindUyvy, O, S>;
    }
    if constexpr (V::kLanes == 2 && O != kRgbOutRgb565) {
        k.toRgb2[0][O][S] = Yuv420ToRgbBulk256<kYuvKindNv12, O, S>;
        k.toRgb2[1][O][S] = Yuv420ToRgbBulk256<kYuvKindI420, O, S>;
    }
#endif
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4 && kColourCoefficients[S].ys != 65536) {
        k.toRgb[kYuvKindYuy2][O][S] = PackedToRgbBulk512<kYuvKindYuy2, O, S>;
        k.toRgb[kYuvKindUyvy][O][S] = PackedToRgbBulk512<kYuvKindUyvy, O, S>;
        k.toRgb2[0][O][S] = Yuv420ToRgbBulk512<kYuvKindNv12, O, S>;
        k.toRgb2[1][O][S] = Yuv420ToRgbBulk512<kYuvKindI420, O, S>;
    }
#endif
}

template <class V, uint32_t S> constexpr void FillStandard(PlanarKernels& k) {
    FillToRgb<V, S, kRgbOutRgb32>(k);
    FillToRgb<V, S, kRgbOutRgb565>(k);
    for (uint32_t t = 0; t < 2; ++t) {
        k.toPacked[t][kRgbInRgb32][S] = t ? RgbToPackedBulk<V, kRgbInRgb32, true, S> : RgbToPackedBulk<V, kRgbInRgb32, false, S>;
        k.toPacked[t][kRgbInRgb555][S] = t ? RgbToPackedBulk<V, kRgbInRgb555, true, S> : RgbToPackedBulk<V, kRgbInRgb555, false, S>;
    }
    if constexpr (V::kHasShuffle) {
        FillToRgb<V, S, kRgbOutRgb24>(k);
        k.toPacked[0][kRgbInRgb24][S] = RgbToPackedBulk<V, kRgbInRgb24, false, S>;
        k.toPacked[1][kRgbInRgb24][S] = RgbToPackedBulk<V, kRgbInRgb24, true, S>;
        k.to420[0][kRgbInRgb24][S] = RgbTo420Bulk<V, kRgbInRgb24, true, S>;
        k.to420[1][kRgbInRgb24][S] = RgbTo420Bulk<V, kRgbInRgb24, false, S>;
    }
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4) {
        k.to420[0][kRgbInRgb32][S] = Rgb32To420Bulk512<true, S>;
        k.to420[1][kRgbInRgb32][S] = Rgb32To420Bulk512<false, S>;
    } else
#endif
    {
        k.to420[0][kRgbInRgb32][S] = RgbTo420Bulk<V, kRgbInRgb32, true, S>;
        k.to420[1][kRgbInRgb32][S] = RgbTo420Bulk<V, kRgbInRgb32, false, S>;
    }
    k.to420[0][kRgbInRgb555][S] = RgbTo420Bulk<V, kRgbInRgb555, true, S>;
    k.to420[1][kRgbInRgb555][S] = RgbTo420Bulk<V, kRgbInRgb555, false, S>;
}

template <class V> constexpr PlanarKernels MakePlanarKernels(const char* pszName) {
    PlanarKernels k{};
    k.pszName = pszName;
    FillStandard<V, 0>(k);
    FillStandard<V, 1>(k);
    FillStandard<V, 2>(k);
    FillStandard<V, 3>(k);
    FillYuvRepack<V>(k);
    return k;
}

}  // namespace
