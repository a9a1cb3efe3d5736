// Moving between 3-byte and 4-byte pixels inside vectors, for the kernels that read or write 24-bit
// rows. These need a byte shuffle, so only the traits that have one instantiate them.
#pragma once

#include "core/simd/vec.h"

namespace {

// Four registers of four 4-byte pixels (16 pixels per lane) into three registers of 48 bytes of
// 3-byte pixels; the fourth byte of each pixel is dropped.
template <class V> inline void Compress24(const typename V::T* q, typename V::T* out) {
    typedef typename V::T T;
    static const int8_t kDrop4th[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1};
    const T idx = V::Bytes(kDrop4th);
    const T c0 = V::Shuffle8(q[0], idx), c1 = V::Shuffle8(q[1], idx);
    const T c2 = V::Shuffle8(q[2], idx), c3 = V::Shuffle8(q[3], idx);
    out[0] = V::Or(c0, V::template ByteSll<12>(c1));
    out[1] = V::Or(V::template ByteSrl<4>(c1), V::template ByteSll<8>(c2));
    out[2] = V::Or(V::template ByteSrl<8>(c2), V::template ByteSll<4>(c3));
}

// Three registers of 48 bytes of 3-byte pixels into four windows, each with four whole pixels in
// its bytes 0 ... 11 (the rest is whatever follows), ready for one shuffle each.
template <class V> inline void Windows24(const typename V::T* in, typename V::T* w) {
    w[0] = in[0];
    w[1] = V::template Align<12>(in[1], in[0]);
    w[2] = V::template Align<8>(in[2], in[1]);
    w[3] = V::template ByteSrl<4>(in[2]);
}

}  // namespace
