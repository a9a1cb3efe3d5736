/*
 * Swaps rows in pairs from the outside in through one spare row; an odd height keeps its middle
 * row, and height 0 does nothing.
 */
#include "tools/zorconv/media.h"

#include <cstring>

void FlipRows(uint8_t* pFrame, uint32_t stride, uint32_t height) {
    std::vector<uint8_t> row(stride);
    for (uint32_t top = 0, bottom = height ? height - 1 : 0; top < bottom; ++top, --bottom) {
        uint8_t* a = pFrame + size_t(top) * stride;
        uint8_t* b = pFrame + size_t(bottom) * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}
