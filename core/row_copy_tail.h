// The tail copy every kernel ends with: short runs byte by byte, longer ones as 4-byte words
// followed by at most one 2-byte word and one byte.
#pragma once

#include <cstdint>
#include <cstring>

inline void CopyTail(uint8_t* d, const uint8_t* s, uint32_t n) {
    if (n <= 3) {
        for (; n; --n)
            *d++ = *s++;
        return;
    }
    for (uint32_t words = n / 4; words; --words, d += 4, s += 4)
        std::memcpy(d, s, 4);
    if (n & 2) {
        std::memcpy(d, s, 2);
        d += 2;
        s += 2;
    }
    if (n & 1)
        *d = *s;
}
