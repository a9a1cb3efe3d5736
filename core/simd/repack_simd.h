// RGB repacking row kernels, written once against the vector traits of vec.h. They only move and
// mask bits: narrowing drops low bits, widening a 5-bit field is f << 3, the fourth byte of a 32-bit
// destination is 0xFF, exactly as the scalar rows do.
#pragma once

#include "core/simd/pack24_simd.h"
#include "core/simd/vec.h"

namespace {

// RGB565 words from x = blue | green << 8 and z = green | red << 8 word vectors.
template <class V> inline typename V::T PackRgb565(typename V::T x, typename V::T z) {
    // Red is taken from z already in place, green keeps its top 6 bits and blue its top 5. The
    // masks also clear the neighbouring colour's bits that each shift drags in. For blue 0xFF,
    // green 0x80, red 0x08: x = 0x80FF and z = 0x0880 give 0x0800 | 0x0400 | 0x001F = 0x0C1F.
    return V::Or(V::Or(V::And(z, V::Set16(0xF800)), V::And(V::template Srli16<5>(x), V::Set16(0x07E0))),
                 V::And(V::template Srli16<3>(x), V::Set16(0x001F)));
}

// Eight RGB555 words into blue | green << 8 and red | 0xFF00 word vectors.
template <class V> inline void Rgb555ToWords(typename V::T w, typename V::T& bg, typename V::T& ra) {
    bg = V::Or(V::And(V::template Slli16<3>(w), V::Set16(0x00F8)),
               V::And(V::template Slli16<6>(w), V::Set16(0xF800)));
    // Bit 15 of the source lands on bit 8 here and is masked off, so it has no effect on the
    // result. For w = 0x7C1F, bg is 0x00F8 and ra is 0xFFF8.
    ra = V::Or(V::And(V::template Srli16<7>(w), V::Set16(0x00F8)), V::Set16(0xFF00));
}

// Converts whole blocks only and returns how many pixels that was; the caller must finish the
// remaining width - n. With one lane, a width of 21 gives 16 and leaves 5, and a width below 8
// returns 0 without touching either buffer.
template <class V> uint32_t Rgb555ToRgb32Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 2 * block, pDst += 4 * block) {
        T in[1], bg, ra, out[2];
        V::template LoadChunk<1>(pSrc, in);
        Rgb555ToWords<V>(in[0], bg, ra);
        // Interleaving the words gives the bytes blue, green, red, 0xFF per pixel. The unpacks
        // work per lane, so out[0] and out[1] hold each lane's first and last four pixels, the
        // layout StoreChunk expects.
        out[0] = V::Unpacklo16(bg, ra);
        out[1] = V::Unpackhi16(bg, ra);
        V::template StoreChunk<2>(pDst, out);
    }
    return n;
}

// Masking with 0x7FE0 before the shift keeps blue's top bit from moving into green's new low bit.
// Full green 0x03E0 becomes 0x07C0, that is 31 becomes 62.
template <class V> uint32_t Rgb555ToRgb565Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 2 * block, pDst += 2 * block) {
        T in[1], out[1];
        V::template LoadChunk<1>(pSrc, in);
        // Red and green move up one bit (green's new low bit is zero); blue stays.
        out[0] = V::Or(V::template Slli16<1>(V::And(in[0], V::Set16(0x7FE0))), V::And(in[0], V::Set16(0x001F)));
        V::template StoreChunk<1>(pDst, out);
    }
    return n;
}

template <class V> uint32_t Rgb32ToRgb565Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 8 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 4 * block, pDst += 2 * block) {
        T in[2], x, z, out[1];
        V::template LoadChunk<2>(pSrc, in);
        if constexpr (V::kHasShuffle) {
            // One shuffle prepares both words: the low half gathers blue and green of four pixels,
            // the high half their green and red. The 64-bit unpacks then join the halves of two
            // registers into x and z for eight pixels.
            static const int8_t kXz[16] = {0, 1, 4, 5, 8, 9, 12, 13, 1, 2, 5, 6, 9, 10, 13, 14};
            const T idx = V::Bytes(kXz);
            const T s0 = V::Shuffle8(in[0], idx), s1 = V::Shuffle8(in[1], idx);
            x = V::Unpacklo64(s0, s1);
            z = V::Unpackhi64(s0, s1);
        } else {
            // Sign-extend each 16-bit field so the saturating pack keeps it whole.
            x = V::Packs32(V::template Srai32<16>(V::template Slli32<16>(in[0])),
                           V::template Srai32<16>(V::template Slli32<16>(in[1])));
            // Shifting left by 8 first pushes the fourth byte out and leaves green and red in the
            // upper half: 0xFF088010 becomes 0x08801000, then 0x0880.
            z = V::Packs32(V::template Srai32<16>(V::template Slli32<8>(in[0])),
                           V::template Srai32<16>(V::template Slli32<8>(in[1])));
        }
        out[0] = PackRgb565<V>(x, z);
        V::template StoreChunk<1>(pDst, out);
    }
    return n;
}

// The kernels below need a byte shuffle.

template <class V> uint32_t Rgb24ToRgb32Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    // An index of -1 makes the shuffle write zero, which leaves the fourth byte free for the OR
    // with alpha.
    static const int8_t kSpread[16] = {0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1};
    const T idx = V::Bytes(kSpread), alpha = V::Set32(int32_t(0xFF000000u));
    // Sixteen 3-byte pixels are 48 bytes, exactly three 16-byte pieces, so no pixel straddles two
    // blocks.
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 3 * block, pDst += 4 * block) {
        T in[3], w[4], out[4];
        V::template LoadChunk<3>(pSrc, in);
        // kSpread reads bytes 0 to 11 only, so each window must begin with four whole pixels in
        // every lane.
        Windows24<V>(in, w);
        for (int k = 0; k < 4; ++k) out[k] = V::Or(V::Shuffle8(w[k], idx), alpha);
        V::template StoreChunk<4>(pDst, out);
    }
    return n;
}

template <class V> uint32_t Rgb32ToRgb24Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 4 * block, pDst += 3 * block) {
        T in[4], out[3];
        V::template LoadChunk<4>(pSrc, in);
        Compress24<V>(in, out);
        V::template StoreChunk<3>(pDst, out);
    }
    return n;
}

template <class V> uint32_t Rgb24ToRgb565Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    // Same split as for 32-bit pixels, but with pixels starting at bytes 0, 3, 6 and 9.
    static const int8_t kXz[16] = {0, 1, 3, 4, 6, 7, 9, 10, 1, 2, 4, 5, 7, 8, 10, 11};
    const T idx = V::Bytes(kXz);
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 3 * block, pDst += 2 * block) {
        T in[3], w[4], out[2];
        V::template LoadChunk<3>(pSrc, in);
        Windows24<V>(in, w);
        const T s0 = V::Shuffle8(w[0], idx), s1 = V::Shuffle8(w[1], idx);
        const T s2 = V::Shuffle8(w[2], idx), s3 = V::Shuffle8(w[3], idx);
        // Windows 0 and 1 supply the first eight pixels of each lane, windows 2 and 3 the next
        // eight; swapping the pairs would reorder the row.
        out[0] = PackRgb565<V>(V::Unpacklo64(s0, s1), V::Unpackhi64(s0, s1));
        out[1] = PackRgb565<V>(V::Unpacklo64(s2, s3), V::Unpackhi64(s2, s3));
        V::template StoreChunk<2>(pDst, out);
    }
    return n;
}

template <class V> uint32_t Rgb555ToRgb24Bulk(const uint8_t* pSrc, uint8_t* pDst, uint32_t width) {
    typedef typename V::T T;
    const uint32_t block = 16 * V::kLanes;
    const uint32_t n = width / block * block;
    for (uint32_t i = 0; i < n; i += block, pSrc += 2 * block, pDst += 3 * block) {
        T in[2], q[4], bg, ra, out[3];
        V::template LoadChunk<2>(pSrc, in);
        // The pixels are widened to 32-bit form first, then packed by Compress24. bg and ra are
        // reused, so q[0] and q[1] must be built before the second call overwrites them.
        Rgb555ToWords<V>(in[0], bg, ra);
        q[0] = V::Unpacklo16(bg, ra);
        q[1] = V::Unpackhi16(bg, ra);
        Rgb555ToWords<V>(in[1], bg, ra);
        q[2] = V::Unpacklo16(bg, ra);
        q[3] = V::Unpackhi16(bg, ra);
        Compress24<V>(q, out);
        V::template StoreChunk<3>(pDst, out);
    }
    // With two lanes the block is 32 pixels, so a width of 40 returns 32 and leaves 8 to the
    // caller.
    return n;
}

}  // namespace
