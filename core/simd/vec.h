// Vector traits shared by the row kernels. A kernel is written once against these operations and
// instantiated per instruction set in its own translation unit (built with that set's flags).
//
// Every operation here works inside 128-bit lanes. The 256-bit traits therefore behave like two
// 128-bit machines side by side: lane 0 works on one contiguous chunk of the row and lane 1 on the
// chunk that follows it. LoadChunk/StoreChunk move such a pair of chunks between memory and k
// registers, so a kernel never needs to know how wide its registers are.
//
// Everything sits in an unnamed namespace on purpose: each instruction-set file gets its own private
// copy, so the linker can never fold an AVX2-compiled body into the SSE2 path.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#if defined(__AVX2__) || defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace {

// Two 16-bit words as one 32-bit value, lo in the low half (built unsigned: hi may be negative).
constexpr int32_t Pack16x2(int16_t lo, int16_t hi) {
    return int32_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
}

#if defined(__SSE2__)
struct VecSse2 {
    typedef __m128i T;
    static constexpr int kLanes = 1;
    static constexpr bool kHasShuffle = false;

    static T Zero() { return _mm_setzero_si128(); }
    static T Set32(int32_t v) { return _mm_set1_epi32(v); }
    static T Set16(int v) { return _mm_set1_epi16(int16_t(v)); }
    static T Set16x2(int16_t lo, int16_t hi) { return _mm_set1_epi32(Pack16x2(lo, hi)); }
    static T Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T CmpGt16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
    static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
    static T Sub32(T a, T b) { return _mm_sub_epi32(a, b); }
    static T Madd(T a, T b) { return _mm_madd_epi16(a, b); }
    // acc + Madd(a, b).
    static T MaddAdd(T acc, T a, T b) { return _mm_add_epi32(acc, _mm_madd_epi16(a, b)); }
    static T MulHi16(T a, T b) { return _mm_mulhi_epi16(a, b); }
    static T Mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
    static T Min16(T a, T b) { return _mm_min_epi16(a, b); }
    static T Packs32(T a, T b) { return _mm_packs_epi32(a, b); }
    static T Packus16(T a, T b) { return _mm_packus_epi16(a, b); }
    static T Unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T Unpackhi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
    static T Unpacklo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T Unpackhi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
    static T Unpacklo64(T a, T b) { return _mm_unpacklo_epi64(a, b); }
    static T Unpackhi64(T a, T b) { return _mm_unpackhi_epi64(a, b); }
    template <int N> static T Srli16(T a) { return _mm_srli_epi16(a, N); }
    template <int N> static T Slli16(T a) { return _mm_slli_epi16(a, N); }
    template <int N> static T Srai16(T a) { return _mm_srai_epi16(a, N); }
    template <int N> static T Srli32(T a) { return _mm_srli_epi32(a, N); }
    template <int N> static T Slli32(T a) { return _mm_slli_epi32(a, N); }
    template <int N> static T Srai32(T a) { return _mm_srai_epi32(a, N); }
    template <int N> static T ByteSrl(T a) { return _mm_srli_si128(a, N); }
    template <int N> static T ByteSll(T a) { return _mm_slli_si128(a, N); }
    template <int M> static T ShuffleLo16(T a) { return _mm_shufflelo_epi16(a, M); }
    template <int M> static T ShuffleHi16(T a) { return _mm_shufflehi_epi16(a, M); }

    // Dwords 0 and 2 of a, then 0 and 2 of b (the even pixels of a and b); Odd: dwords 1 and 3.
    static T EvenDwords(T a, T b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0x88));
    }
    static T OddDwords(T a, T b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0xDD));
    }
    // Per dword: the high word of a in the low half, the high word of b in the high half.
    static T PackHigh16(T a, T b) { return Or(Srli32<16>(a), And(b, Set32(int32_t(0xFFFF0000u)))); }

    // k consecutive 16-byte pieces of memory into k registers.
    template <int K> static void LoadChunk(const uint8_t* p, T* r) {
        for (int i = 0; i < K; ++i) r[i] = Load(p + 16 * i);
    }
    // One register whose 8-byte quarters, widened to 16 bytes each and paired per lane by an
    // unpacklo/unpackhi, give two registers that StorePair writes in memory order. With one lane
    // that is a plain load.
    static T LoadQuarters(const uint8_t* p) { return Load(p); }
    static void StorePair(uint8_t* p, T lo, T hi) {
        Store(p, lo);
        Store(p + 16, hi);
    }
    // The inverse arrangement for narrowing kernels: a register built lane by lane from two plain
    // loads, stored in memory order. With one lane that is a plain store.
    static void StoreQuarters(uint8_t* p, T v) { Store(p, v); }
    template <int K> static void StoreChunk(uint8_t* p, const T* r) {
        for (int i = 0; i < K; ++i) Store(p + 16 * i, r[i]);
    }
};
#endif

#if defined(__SSSE3__)
struct VecSsse3 : VecSse2 {
    static constexpr bool kHasShuffle = true;
    static T Shuffle8(T a, T idx) { return _mm_shuffle_epi8(a, idx); }
    // Unsigned bytes of a times signed bytes of b, adjacent products summed into words.
    static T MaddUbs(T a, T b) { return _mm_maddubs_epi16(a, b); }
    // (a·b + 16384) >> 15 per signed word: the high half of the doubled product, rounded.
    static T MulHrs16(T a, T b) { return _mm_mulhrs_epi16(a, b); }
    // Bytes N.. of the pair (hi:lo), the low 16 bytes of the 32-byte concatenation shifted down by N.
    template <int N> static T Align(T hi, T lo) { return _mm_alignr_epi8(hi, lo, N); }
    static T Bytes(const int8_t (&b)[16]) {
        return _mm_setr_epi8(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                             b[13], b[14], b[15]);
    }
};
#endif

#if defined(__AVX2__)
struct VecAvx2 {
    typedef __m256i T;
    static constexpr int kLanes = 2;
    static constexpr bool kHasShuffle = true;

    static T Zero() { return _mm256_setzero_si256(); }
    static T Set32(int32_t v) { return _mm256_set1_epi32(v); }
    static T Set16(int v) { return _mm256_set1_epi16(int16_t(v)); }
    static T Set16x2(int16_t lo, int16_t hi) {
        return _mm256_set1_epi32(Pack16x2(lo, hi));
    }
    static T Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T CmpGt16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
    static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
    static T Madd(T a, T b) { return _mm256_madd_epi16(a, b); }
    static T MaddAdd(T acc, T a, T b) { return _mm256_add_epi32(acc, _mm256_madd_epi16(a, b)); }
    static T MulHi16(T a, T b) { return _mm256_mulhi_epi16(a, b); }
    static T MulHrs16(T a, T b) { return _mm256_mulhrs_epi16(a, b); }
    static T Mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
    static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
    static T Packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    static T Packus16(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T Unpacklo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T Unpackhi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
    static T Unpacklo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T Unpackhi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
    static T Unpacklo64(T a, T b) { return _mm256_unpacklo_epi64(a, b); }
    static T Unpackhi64(T a, T b) { return _mm256_unpackhi_epi64(a, b); }
    template <int N> static T Srli16(T a) { return _mm256_srli_epi16(a, N); }
    template <int N> static T Slli16(T a) { return _mm256_slli_epi16(a, N); }
    template <int N> static T Srai16(T a) { return _mm256_srai_epi16(a, N); }
    template <int N> static T Srli32(T a) { return _mm256_srli_epi32(a, N); }
    template <int N> static T Slli32(T a) { return _mm256_slli_epi32(a, N); }
    template <int N> static T Srai32(T a) { return _mm256_srai_epi32(a, N); }
    template <int N> static T ByteSrl(T a) { return _mm256_srli_si256(a, N); }
    template <int N> static T ByteSll(T a) { return _mm256_slli_si256(a, N); }
    template <int M> static T ShuffleLo16(T a) { return _mm256_shufflelo_epi16(a, M); }
    template <int M> static T ShuffleHi16(T a) { return _mm256_shufflehi_epi16(a, M); }
    static T Shuffle8(T a, T idx) { return _mm256_shuffle_epi8(a, idx); }
    static T EvenDwords(T a, T b) {
        return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
    }
    static T OddDwords(T a, T b) {
        return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
    }
    static T PackHigh16(T a, T b) { return _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA); }
    static T MaddUbs(T a, T b) { return _mm256_maddubs_epi16(a, b); }
    template <int N> static T Align(T hi, T lo) { return _mm256_alignr_epi8(hi, lo, N); }
    static T Bytes(const int8_t (&b)[16]) {
        const __m128i v = _mm_setr_epi8(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                                        b[12], b[13], b[14], b[15]);
        return _mm256_broadcastsi128_si256(v);
    }

    // Quarters 0 and 2 into lane 0, 1 and 3 into lane 1: the low halves of the two lanes then widen
    // to the first 32 bytes of output, the high halves to the next 32.
    static T LoadQuarters(const uint8_t* p) { return _mm256_permute4x64_epi64(Load(p), 0xD8); }
    static void StorePair(uint8_t* p, T lo, T hi) {
        Store(p, lo);
        Store(p + 32, hi);
    }
    // Each lane holds two 8-byte results, the first from the first load and the second from the
    // second: quarters 0, 2 (lane 0) and 1, 3 (lane 1) go back to memory order.
    static void StoreQuarters(uint8_t* p, T v) { Store(p, _mm256_permute4x64_epi64(v, 0xD8)); }

    // Lane 0 of the k registers holds the first chunk of 16·k bytes, lane 1 the chunk after it.
    template <int K> static void LoadChunk(const uint8_t* p, T* r) {
        if constexpr (K == 1) {
            r[0] = Load(p);
        } else if constexpr (K == 2) {
            const T a = Load(p), b = Load(p + 32);
            r[0] = _mm256_permute2x128_si256(a, b, 0x20);
            r[1] = _mm256_permute2x128_si256(a, b, 0x31);
        } else if constexpr (K == 3) {
            const T a = Load(p), b = Load(p + 32), c = Load(p + 64);
            r[0] = _mm256_permute2x128_si256(a, b, 0x30);
            r[1] = _mm256_permute2x128_si256(a, c, 0x21);
            r[2] = _mm256_permute2x128_si256(b, c, 0x30);
        } else {
            static_assert(K == 4, "chunks of 1 to 4 registers");
            const T a = Load(p), b = Load(p + 32), c = Load(p + 64), d = Load(p + 96);
            r[0] = _mm256_permute2x128_si256(a, c, 0x20);
            r[1] = _mm256_permute2x128_si256(a, c, 0x31);
            r[2] = _mm256_permute2x128_si256(b, d, 0x20);
            r[3] = _mm256_permute2x128_si256(b, d, 0x31);
        }
    }
    template <int K> static void StoreChunk(uint8_t* p, const T* r) {
        if constexpr (K == 1) {
            Store(p, r[0]);
        } else if constexpr (K == 2) {
            Store(p, _mm256_permute2x128_si256(r[0], r[1], 0x20));
            Store(p + 32, _mm256_permute2x128_si256(r[0], r[1], 0x31));
        } else if constexpr (K == 3) {
            Store(p, _mm256_permute2x128_si256(r[0], r[1], 0x20));
            Store(p + 32, _mm256_permute2x128_si256(r[2], r[0], 0x30));
            Store(p + 64, _mm256_permute2x128_si256(r[1], r[2], 0x31));
        } else {
            static_assert(K == 4, "chunks of 1 to 4 registers");
            Store(p, _mm256_permute2x128_si256(r[0], r[1], 0x20));
            Store(p + 32, _mm256_permute2x128_si256(r[2], r[3], 0x20));
            Store(p + 64, _mm256_permute2x128_si256(r[0], r[1], 0x31));
            Store(p + 96, _mm256_permute2x128_si256(r[2], r[3], 0x31));
        }
    }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__)
// Four lanes. Only what the kernels of the AVX-512 set use; a kernel that needs more adds it here.
struct VecAvx512 {
    typedef __m512i T;
    static constexpr int kLanes = 4;
    static constexpr bool kHasShuffle = true;

    static T Zero() { return _mm512_setzero_si512(); }
    static T Set32(int32_t v) { return _mm512_set1_epi32(v); }
    static T Set16(int v) { return _mm512_set1_epi16(int16_t(v)); }
    static T Set16x2(int16_t lo, int16_t hi) { return _mm512_set1_epi32(Pack16x2(lo, hi)); }
    static T Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint8_t* p, T v) { _mm512_storeu_si512(p, v); }

    static T And(T a, T b) { return _mm512_and_si512(a, b); }
    static T Or(T a, T b) { return _mm512_or_si512(a, b); }
    static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
    static T Add16(T a, T b) { return _mm512_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm512_sub_epi16(a, b); }
    static T Add32(T a, T b) { return _mm512_add_epi32(a, b); }
    static T Sub32(T a, T b) { return _mm512_sub_epi32(a, b); }
    static T Madd(T a, T b) { return _mm512_madd_epi16(a, b); }
    // One instruction where the file is built for AVX-512 VNNI.
    static T MaddAdd(T acc, T a, T b) {
#if defined(__AVX512VNNI__)
        return _mm512_dpwssd_epi32(acc, a, b);
#else
        return _mm512_add_epi32(acc, _mm512_madd_epi16(a, b));
#endif
    }
    static T MaddUbs(T a, T b) { return _mm512_maddubs_epi16(a, b); }
    static T MulHi16(T a, T b) { return _mm512_mulhi_epi16(a, b); }
    static T Mullo16(T a, T b) { return _mm512_mullo_epi16(a, b); }
    static T Max16(T a, T b) { return _mm512_max_epi16(a, b); }
    static T Min16(T a, T b) { return _mm512_min_epi16(a, b); }
    static T Packs32(T a, T b) { return _mm512_packs_epi32(a, b); }
    static T Packus16(T a, T b) { return _mm512_packus_epi16(a, b); }
    static T Unpacklo8(T a, T b) { return _mm512_unpacklo_epi8(a, b); }
    static T Unpackhi8(T a, T b) { return _mm512_unpackhi_epi8(a, b); }
    static T Unpacklo16(T a, T b) { return _mm512_unpacklo_epi16(a, b); }
    static T Unpackhi16(T a, T b) { return _mm512_unpackhi_epi16(a, b); }
    static T Shuffle8(T a, T idx) { return _mm512_shuffle_epi8(a, idx); }
    template <int N> static T Srli16(T a) { return _mm512_srli_epi16(a, N); }
    template <int N> static T Slli16(T a) { return _mm512_slli_epi16(a, N); }
    template <int N> static T Srai16(T a) { return _mm512_srai_epi16(a, N); }
    template <int N> static T Srli32(T a) { return _mm512_srli_epi32(a, N); }
    template <int N> static T Slli32(T a) { return _mm512_slli_epi32(a, N); }
    template <int N> static T Srai32(T a) { return _mm512_srai_epi32(a, N); }
    template <int N> static T ByteSrl(T a) { return _mm512_bsrli_epi128(a, N); }
    template <int N> static T ByteSll(T a) { return _mm512_bslli_epi128(a, N); }
    template <int M> static T ShuffleLo16(T a) { return _mm512_shufflelo_epi16(a, M); }
    template <int M> static T ShuffleHi16(T a) { return _mm512_shufflehi_epi16(a, M); }
    template <int N> static T Align(T hi, T lo) { return _mm512_alignr_epi8(hi, lo, N); }
    // Written out so that it folds into one constant vector, loaded once outside the loops.
    static T Bytes(const int8_t (&b)[16]) {
        auto d = [&b](int i) {
            return int32_t(uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8 |
                           uint32_t(uint8_t(b[i + 2])) << 16 | uint32_t(uint8_t(b[i + 3])) << 24);
        };
        return _mm512_set4_epi32(d(12), d(8), d(4), d(0));
    }
    static T EvenDwords(T a, T b) {
        return _mm512_castps_si512(_mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), 0x88));
    }
    static T OddDwords(T a, T b) {
        return _mm512_castps_si512(_mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), 0xDD));
    }
    static T PackHigh16(T a, T b) { return _mm512_mask_blend_epi16(0xAAAAAAAAu, _mm512_srli_epi32(a, 16), b); }
    // Quarter j into the low half of lane j and quarter j + 4 into its high half: the low halves of
    // the four lanes then widen to the first 64 bytes of output, the high halves to the next 64.
    static T LoadQuarters(const uint8_t* p) {
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7), Load(p));
    }
    static void StorePair(uint8_t* p, T lo, T hi) {
        Store(p, lo);
        Store(p + 64, hi);
    }
    // Lane k holds two 8-byte results from the first load's lane k, then two from the second's:
    // the quarters 0, 2, 4, 6 then 1, 3, 5, 7 go back to memory order.
    static void StoreQuarters(uint8_t* p, T v) {
        Store(p, _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), v));
    }

    // Lane j of the k registers holds chunk j of 16·k bytes, as with two lanes: register i, lane j
    // is the 16-byte piece k·j + i of memory.
    template <int K> static void LoadChunk(const uint8_t* p, T* r) {
        if constexpr (K == 1) {
            r[0] = Load(p);
        } else if constexpr (K == 2) {
            const T a = Load(p), b = Load(p + 64);
            r[0] = _mm512_shuffle_i64x2(a, b, 0x88);
            r[1] = _mm512_shuffle_i64x2(a, b, 0xDD);
        } else if constexpr (K == 3) {
            // Each register takes pieces from all three loads: two of them merged first.
            const T a = Load(p), b = Load(p + 64), c = Load(p + 128);
            r[0] = _mm512_permutex2var_epi64(_mm512_mask_blend_epi64(0x0C, a, c), Lanes(0, 3, 6, 1), b);
            r[1] = _mm512_permutex2var_epi64(_mm512_mask_blend_epi64(0x30, b, c), Lanes(5, 0, 3, 2), a);
            r[2] = _mm512_permutex2var_epi64(_mm512_mask_blend_epi64(0x0C, a, b), Lanes(2, 1, 4, 7), c);
        } else {
            static_assert(K == 4, "chunks of 1 to 4 registers");
            const T a = Load(p), b = Load(p + 64), c = Load(p + 128), d = Load(p + 192);
            const T ab0 = _mm512_shuffle_i64x2(a, b, 0x88), ab1 = _mm512_shuffle_i64x2(a, b, 0xDD);
            const T cd0 = _mm512_shuffle_i64x2(c, d, 0x88), cd1 = _mm512_shuffle_i64x2(c, d, 0xDD);
            r[0] = _mm512_shuffle_i64x2(ab0, cd0, 0x88);
            r[1] = _mm512_shuffle_i64x2(ab1, cd1, 0x88);
            r[2] = _mm512_shuffle_i64x2(ab0, cd0, 0xDD);
            r[3] = _mm512_shuffle_i64x2(ab1, cd1, 0xDD);
        }
    }
    template <int K> static void StoreChunk(uint8_t* p, const T* r) {
        if constexpr (K == 1) {
            Store(p, r[0]);
        } else if constexpr (K == 2) {
            Store(p, _mm512_permutex2var_epi64(r[0], Lanes(0, 4, 1, 5), r[1]));
            Store(p + 64, _mm512_permutex2var_epi64(r[0], Lanes(2, 6, 3, 7), r[1]));
        } else if constexpr (K == 3) {
            // Two registers' pieces by a permute, the third's moved into the remaining lane.
            const T a = _mm512_permutex2var_epi64(r[0], Lanes(0, 4, 0, 1), r[1]);
            const T b = _mm512_permutex2var_epi64(r[1], Lanes(1, 1, 6, 2), r[0]);
            const T c = _mm512_permutex2var_epi64(r[2], Lanes(2, 7, 2, 3), r[0]);
            Store(p, _mm512_mask_shuffle_i64x2(a, 0x30, r[2], r[2], 0x00));
            Store(p + 64, _mm512_mask_shuffle_i64x2(b, 0x0C, r[2], r[2], 0x04));
            Store(p + 128, _mm512_mask_shuffle_i64x2(c, 0x30, r[1], r[1], 0x30));
        } else {
            static_assert(K == 4, "chunks of 1 to 4 registers");
            const T ab0 = _mm512_shuffle_i64x2(r[0], r[1], 0x44), ab1 = _mm512_shuffle_i64x2(r[0], r[1], 0xEE);
            const T cd0 = _mm512_shuffle_i64x2(r[2], r[3], 0x44), cd1 = _mm512_shuffle_i64x2(r[2], r[3], 0xEE);
            Store(p, _mm512_shuffle_i64x2(ab0, cd0, 0x88));
            Store(p + 64, _mm512_shuffle_i64x2(ab0, cd0, 0xDD));
            Store(p + 128, _mm512_shuffle_i64x2(ab1, cd1, 0x88));
            Store(p + 192, _mm512_shuffle_i64x2(ab1, cd1, 0xDD));
        }
    }

private:
    // Index of a two-source permute of 16-byte lanes: 0 ... 3 the first source's, 4 ... 7 the second's.
    static T Lanes(int l0, int l1, int l2, int l3) {
        return _mm512_setr_epi64(2 * l0, 2 * l0 + 1, 2 * l1, 2 * l1 + 1, 2 * l2, 2 * l2 + 1, 2 * l3, 2 * l3 + 1);
    }
};
#endif

}  // namespace
