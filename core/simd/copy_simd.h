// Straight row copy with full-width vector moves: unaligned loads, destination-aligned stores, and
// for long runs streaming stores that bypass the caches (a frame copy's destination is not read back
// soon, and keeping it out of the caches leaves them to the source).
#pragma once

#include <cstring>

#include "core/simd/vec.h"

namespace {

// From this length on the stores stream past the caches: shorter copies (a 1080p YUY2 frame is 4 MB)
// still fit the last-level cache of current processors, where the next reader finds them.
constexpr uint32_t kStreamingCopyBytes = 1u << 23;

template <class V, class Stream>
uint32_t CopyRowVec(void* pDstV, const void* pSrcV, uint32_t length, Stream stream) {
    typedef typename V::T T;
    constexpr uint32_t kVec = sizeof(T);
    uint8_t* pDst = static_cast<uint8_t*>(pDstV);
    const uint8_t* pSrc = static_cast<const uint8_t*>(pSrcV);
    uint32_t n = length;
    if (n < kVec) {
        // Short rows: two fixed-size moves from either end, overlapping in the middle.
        if (n >= 16) {
            uint8_t a[16], b[16];
            std::memcpy(a, pSrc, 16);
            std::memcpy(b, pSrc + n - 16, 16);
            std::memcpy(pDst, a, 16);
            std::memcpy(pDst + n - 16, b, 16);
        } else if (n >= 8) {
            uint64_t a, b;
            std::memcpy(&a, pSrc, 8);
            std::memcpy(&b, pSrc + n - 8, 8);
            std::memcpy(pDst, &a, 8);
            std::memcpy(pDst + n - 8, &b, 8);
        } else if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, pSrc, 4);
            std::memcpy(&b, pSrc + n - 4, 4);
            std::memcpy(pDst, &a, 4);
            std::memcpy(pDst + n - 4, &b, 4);
        } else {
            for (uint32_t i = 0; i < n; ++i) pDst[i] = pSrc[i];
        }
        return length;
    }
    // The last vector is stored last, overlapping what the loop wrote with the same bytes.
    const T last = V::Load(pSrc + n - kVec);
    uint8_t* const pLast = pDst + n - kVec;
    // Head: one unaligned vector, then continue from the next aligned destination address.
    V::Store(pDst, V::Load(pSrc));
    const uint32_t head = kVec - uint32_t(reinterpret_cast<uintptr_t>(pDst) & (kVec - 1));
    pDst += head;
    pSrc += head;
    n -= head;
    const bool bStream = length >= kStreamingCopyBytes;
    while (n >= 4 * kVec) {
        const T a = V::Load(pSrc), b = V::Load(pSrc + kVec), c = V::Load(pSrc + 2 * kVec),
                d = V::Load(pSrc + 3 * kVec);
        if (bStream) {
            stream(pDst, a), stream(pDst + kVec, b), stream(pDst + 2 * kVec, c), stream(pDst + 3 * kVec, d);
        } else {
            V::Store(pDst, a), V::Store(pDst + kVec, b), V::Store(pDst + 2 * kVec, c), V::Store(pDst + 3 * kVec, d);
        }
        pDst += 4 * kVec;
        pSrc += 4 * kVec;
        n -= 4 * kVec;
    }
    while (n >= kVec) {
        V::Store(pDst, V::Load(pSrc));
        pDst += kVec;
        pSrc += kVec;
        n -= kVec;
    }
    V::Store(pLast, last);
    return length;
}

// On processors with fast string moves (CPU_ERMS) one `rep movsb` copies a long run fastest: it
// moves whole lines without first reading the destination's, where vector stores must fetch each
// line before they fill it. Its start costs more than a short copy takes, so short runs (a row of
// a small frame) stay with the vector loop.
constexpr uint32_t kStringCopyBytes = 512;

inline void StringCopy(void* pDst, const void* pSrc, uint32_t length) {
    size_t n = length;
    __asm__ volatile("rep movsb" : "+D"(pDst), "+S"(pSrc), "+c"(n) : : "memory");
}

}  // namespace
