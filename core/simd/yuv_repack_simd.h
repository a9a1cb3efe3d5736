// Row kernels between the YUV layouts, written once against the vector traits of vec.h. Samples
// only move, except the mean of two 4:2:2 rows' chroma, which is (a + b) >> 1 in 16-bit words, the
// truncation the scalar rows use (not the rounding average instructions).
#pragma once

#include "core/simd/planar_kernels.h"
#include "core/simd/vec.h"

namespace {

// Bytes of the words of a and b (each lane's words first from a, then from b), in memory order.
template <class V> inline typename V::T PackusInOrder(typename V::T a, typename V::T b) {
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4)
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packus_epi16(a, b));
    else
#endif
#if defined(__AVX2__)
    if constexpr (V::kLanes == 2)
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    else
#endif
        return V::Packus16(a, b);
}

// Per lane U bytes then V bytes of the (U, V) byte pairs of uv, out to the two planes.
template <class V> inline void StoreSplit(typename V::T uv, uint8_t* u, uint8_t* v) {
    const typename V::T split = V::Packus16(V::And(uv, V::Set16(0x00FF)), V::template Srli16<8>(uv));
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4) {
        const __m512i q = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), split);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(u), _mm512_castsi512_si256(q));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), _mm512_extracti64x4_epi64(q, 1));
    } else
#endif
#if defined(__AVX2__)
    if constexpr (V::kLanes == 2) {
        const __m256i q = _mm256_permute4x64_epi64(split, 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(q, 1));
    } else
#endif
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u), split);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_srli_si128(split, 8));
    }
}

// 32 bytes of U and of V as 64 interleaved bytes U V U V ..., in memory order.
template <class V> inline typename V::T LoadMerged(const uint8_t* u, const uint8_t* v) {
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4) {
        // Quarter j of each source into lane j, then the bytes of each lane interleaved.
        const __m512i spread = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
        const __m512i a = _mm512_permutexvar_epi64(spread, _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u))));
        const __m512i b = _mm512_permutexvar_epi64(spread, _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v))));
        return _mm512_unpacklo_epi8(a, b);
    }
#endif
    return typename V::T();
}

// The interleaving kernels unpack each lane's low and high halves. A register is first put in the
// order whose unpacks come out in memory order: 8-byte quarter j of lane k taken from memory quarter
// k + j·lanes. With one lane that is the order it was loaded in.
template <class V> inline typename V::T ForUnpack(typename V::T x) {
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4)
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7), x);
    else
#endif
#if defined(__AVX2__)
    if constexpr (V::kLanes == 2)
        return _mm256_permute4x64_epi64(x, 0xD8);
    else
#endif
        return x;
}

// 8·lanes bytes of U and of V as 16·lanes interleaved bytes U V U V ..., in ForUnpack's order: each
// plane's 4-byte pieces moved to where their pairs belong, then merged by one unpack.
template <class V> inline typename V::T LoadMergedForUnpack(const uint8_t* u, const uint8_t* v) {
#if defined(__AVX512BW__)
    if constexpr (V::kLanes == 4) {
        const __m512i spread = _mm512_setr_epi32(0, 4, 0, 0, 1, 5, 0, 0, 2, 6, 0, 0, 3, 7, 0, 0);
        const __m512i a = _mm512_permutexvar_epi32(spread, _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u))));
        const __m512i b = _mm512_permutexvar_epi32(spread, _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v))));
        return _mm512_unpacklo_epi8(a, b);
    } else
#endif
#if defined(__AVX2__)
    if constexpr (V::kLanes == 2) {
        const __m256i spread = _mm256_setr_epi32(0, 2, 0, 0, 1, 3, 0, 0);
        const __m256i a = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), spread);
        const __m256i b = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), spread);
        return _mm256_unpacklo_epi8(a, b);
    } else
#endif
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
}

// Two packed 4:2:2 rows to two luma rows and one 4:2:0 chroma row: 16·lanes pixels a step.
template <class V, bool Uyvy, bool Nv12>
PLANAR_KERNEL uint32_t PackedTo420Bulk(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* c0, uint8_t* c1,
                         uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    const T low = V::Set16(0x00FF);
    for (uint32_t i = 0; i < n; i += block) {
        const T a0 = V::Load(s0 + 2 * i), a1 = V::Load(s0 + 2 * i + sizeof(T));
        const T b0 = V::Load(s1 + 2 * i), b1 = V::Load(s1 + 2 * i + sizeof(T));
        auto luma = [&](T x) { return Uyvy ? V::template Srli16<8>(x) : V::And(x, low); };
        auto chroma = [&](T x) { return Uyvy ? V::And(x, low) : V::template Srli16<8>(x); };
        V::Store(y0 + i, PackusInOrder<V>(luma(a0), luma(a1)));
        V::Store(y1 + i, PackusInOrder<V>(luma(b0), luma(b1)));
        const T m0 = V::template Srli16<1>(V::Add16(chroma(a0), chroma(b0)));
        const T m1 = V::template Srli16<1>(V::Add16(chroma(a1), chroma(b1)));
        const T uv = PackusInOrder<V>(m0, m1);
        if constexpr (Nv12)
            V::Store(c0 + i, uv);
        else
            StoreSplit<V>(uv, c0 + i / 2, c1 + i / 2);
    }
    return n;
}

// Two 4:2:0 rows sharing a chroma row (luma in y0, y1; NV12's pairs in c0, or U in c0 and V in c1)
// to two packed 4:2:2 rows: the chroma is read and merged once for both. 16·lanes pixels a step.
// For an odd last row y1 = y0 and d1 = d0, which writes the same bytes twice.
template <class V, bool Nv12, bool Uyvy>
PLANAR_KERNEL uint32_t PlanarToPackedBulk(const uint8_t* y0, const uint8_t* y1, const uint8_t* c0, const uint8_t* c1,
                                          uint8_t* d0, uint8_t* d1, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    auto put = [](uint8_t* d, T y, T uv) {
        V::Store(d, Uyvy ? V::Unpacklo8(uv, y) : V::Unpacklo8(y, uv));
        V::Store(d + sizeof(T), Uyvy ? V::Unpackhi8(uv, y) : V::Unpackhi8(y, uv));
    };
#if defined(__AVX512BW__)
    // At four lanes the pair of rows interleaved in one loop ran slower than one row after the other
    // (measured on an AMD EPYC), so each row is written on its own, its results put in memory order as
    // they are stored.
    if constexpr (V::kLanes == 4) {
        auto row = [&](const uint8_t* y, uint8_t* d) {
            for (uint32_t i = 0; i < n; i += block) {
                const T uv = Nv12 ? V::Load(c0 + i) : LoadMerged<V>(c0 + i / 2, c1 + i / 2);
                const T luma = V::Load(y + i);
                T out[2];
                out[0] = Uyvy ? V::Unpacklo8(uv, luma) : V::Unpacklo8(luma, uv);
                out[1] = Uyvy ? V::Unpackhi8(uv, luma) : V::Unpackhi8(luma, uv);
                V::template StoreChunk<2>(d + 2 * i, out);
            }
        };
        row(y0, d0);
        if (d1 != d0)
            row(y1, d1);
        return n;
    }
#endif
    for (uint32_t i = 0; i < n; i += block) {
        const T uv = Nv12 ? ForUnpack<V>(V::Load(c0 + i)) : LoadMergedForUnpack<V>(c0 + i / 2, c1 + i / 2);
        put(d0 + 2 * i, ForUnpack<V>(V::Load(y0 + i)), uv);
        put(d1 + 2 * i, ForUnpack<V>(V::Load(y1 + i)), uv);
    }
    return n;
}

// YUY2 <-> UYVY: the two bytes of every word change places.
template <class V> PLANAR_KERNEL uint32_t SwapPackedBulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block) {
        const T x = V::Load(pSrc + 2 * i);
        V::Store(pDst + 2 * i, V::Or(V::template Slli16<8>(x), V::template Srli16<8>(x)));
    }
    return n;
}

// NV12's U V pairs to two planes, and back: 16·lanes pairs a step.
template <class V> PLANAR_KERNEL uint32_t SplitChromaBulk(const uint8_t* uv, uint8_t* u, uint8_t* v, uint32_t pairs) {
    typedef typename V::T T;
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = pairs / block * block;
    const T low = V::Set16(0x00FF);
    for (uint32_t i = 0; i < n; i += block) {
        const T a = V::Load(uv + 2 * i), b = V::Load(uv + 2 * i + sizeof(T));
        V::Store(u + i, PackusInOrder<V>(V::And(a, low), V::And(b, low)));
        V::Store(v + i, PackusInOrder<V>(V::template Srli16<8>(a), V::template Srli16<8>(b)));
    }
    return n;
}

template <class V> PLANAR_KERNEL uint32_t MergeChromaBulk(const uint8_t* u, const uint8_t* v, uint8_t* uv, uint32_t pairs) {
    typedef typename V::T T;
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = pairs / block * block;
    for (uint32_t i = 0; i < n; i += block) {
        T in[2], out[2];
        V::template LoadChunk<1>(u + i, in);
        V::template LoadChunk<1>(v + i, in + 1);
        out[0] = V::Unpacklo8(in[0], in[1]);
        out[1] = V::Unpackhi8(in[0], in[1]);
        V::template StoreChunk<2>(uv + 2 * i, out);
    }
    return n;
}

template <class V> constexpr void FillYuvRepack(PlanarKernels& k) {
    k.packedTo420[0][0] = PackedTo420Bulk<V, false, true>;
    k.packedTo420[0][1] = PackedTo420Bulk<V, false, false>;
    k.packedTo420[1][0] = PackedTo420Bulk<V, true, true>;
    k.packedTo420[1][1] = PackedTo420Bulk<V, true, false>;
    k.planarToPacked[0][0] = PlanarToPackedBulk<V, true, false>;
    k.planarToPacked[0][1] = PlanarToPackedBulk<V, true, true>;
    k.planarToPacked[1][0] = PlanarToPackedBulk<V, false, false>;
    k.planarToPacked[1][1] = PlanarToPackedBulk<V, false, true>;
    k.pfnSwapPacked = SwapPackedBulk<V>;
    k.pfnSplitChroma = SplitChromaBulk<V>;
    k.pfnMergeChroma = MergeChromaBulk<V>;
}

}  // namespace
