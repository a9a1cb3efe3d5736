// Frames with guard bytes for the converter tests, and a whole-frame reference built on the closed
// forms of simd_reference.h (written apart from the converters and their tables).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/simd_reference.h"

namespace coretest {

using simdref::Layout;

constexpr uint8_t kGuardFill = 0xA5;
constexpr uint32_t kGuardBytes = 32;

// A destination frame: kGuardBytes before and after, rows `stride` bytes apart, every byte prefilled
// so that anything a converter must not write can be checked afterwards.
class GuardedFrame {
public:
    GuardedFrame(uint32_t stride, uint32_t height, uint32_t align = 0)
        : m_stride(stride), m_height(height), m_align(align),
          m_bytes(kGuardBytes + align + size_t(stride) * height + kGuardBytes, kGuardFill) {
        // A fill that differs between rows and padding, so a row written into the wrong place shows.
        for (size_t i = kGuardBytes + align; i + kGuardBytes < m_bytes.size(); ++i)
            m_bytes[i] = uint8_t(0x5A ^ (i * 13));
    }
    uint8_t* Data() { return m_bytes.data() + kGuardBytes + m_align; }
    int32_t Stride() const { return int32_t(m_stride); }
    uint32_t Height() const { return m_height; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    size_t Offset() const { return kGuardBytes + m_align; }

private:
    uint32_t m_stride, m_height, m_align;
    std::vector<uint8_t> m_bytes;
};

// A source frame allocated to exactly the bytes a converter may read: the last row ends where the
// allocation ends, so a sanitizer build reports any read past it.
class SourceFrame {
public:
    SourceFrame(uint32_t rowBytes, uint32_t stride, uint32_t height, uint32_t seed, uint32_t align = 0)
        : m_stride(stride), m_align(align) {
        m_size = align + (height ? size_t(stride) * (height - 1) + rowBytes : 0);
        m_p.reset(new uint8_t[m_size ? m_size : 1]);
        std::mt19937 rng(seed);
        for (size_t i = 0; i < m_size; ++i)
            m_p[i] = uint8_t(rng());
    }
    const uint8_t* Data() const { return m_p.get() + m_align; }
    uint8_t* Data() { return m_p.get() + m_align; }
    int32_t Stride() const { return int32_t(m_stride); }

private:
    std::unique_ptr<uint8_t[]> m_p;
    size_t m_size;
    uint32_t m_stride, m_align;
};

// Bytes of one row's pixels that a converter reads (in) or writes (out): YUY2 holds whole groups only.
inline uint32_t RowBytes(Layout l, uint32_t width) {
    return l == Layout::Yuy2 ? 4 * (width / 2) : width * simdref::BytesPerPixel(l);
}

// What a converter of these layouts writes: source row r into destination row r, or height - 1 - r.
inline void ReferenceFrame(Layout in, Layout out, bool flip, const uint8_t* pSrc, uint32_t width,
                           uint32_t height, int32_t srcStride, uint8_t* pDst, int32_t dstStride) {
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t d = flip ? height - 1 - r : r;
        simdref::ConvertRow(in, out, pSrc + ptrdiff_t(r) * srcStride, pDst + ptrdiff_t(d) * dstStride, width);
    }
}

// The colour-changing and repacking converters of the table (the copies behave differently: they
// copy whole strides and are tested apart).
struct ConverterCase {
    const char* pszName;
    ConvertFn pfn;
    Layout in, out;
    bool flip;
};

inline const std::vector<ConverterCase>& ConverterCases() {
    static const std::vector<ConverterCase> kCases = {
        {"Yuy2ToRgb32", Yuy2ToRgb32, Layout::Yuy2, Layout::Rgb32, false},
        {"Yuy2ToRgb32Flip", Yuy2ToRgb32Flip, Layout::Yuy2, Layout::Rgb32, true},
        {"Yuy2ToRgb24", Yuy2ToRgb24, Layout::Yuy2, Layout::Rgb24, false},
        {"Yuy2ToRgb24Flip", Yuy2ToRgb24Flip, Layout::Yuy2, Layout::Rgb24, true},
        {"Yuy2ToRgb565", Yuy2ToRgb565, Layout::Yuy2, Layout::Rgb565, false},
        {"Yuy2ToRgb565Flip", Yuy2ToRgb565Flip, Layout::Yuy2, Layout::Rgb565, true},
        {"Rgb24ToYuy2", Rgb24ToYuy2, Layout::Rgb24, Layout::Yuy2, false},
        {"Rgb24ToYuy2Flip", Rgb24ToYuy2Flip, Layout::Rgb24, Layout::Yuy2, true},
        {"Rgb32ToYuy2", Rgb32ToYuy2, Layout::Rgb32, Layout::Yuy2, false},
        {"Rgb32ToYuy2Flip", Rgb32ToYuy2Flip, Layout::Rgb32, Layout::Yuy2, true},
        {"Rgb555ToYuy2", Rgb555ToYuy2, Layout::Rgb555, Layout::Yuy2, false},
        {"Rgb555ToYuy2Flip", Rgb555ToYuy2Flip, Layout::Rgb555, Layout::Yuy2, true},
        {"Rgb24ToRgb32", Rgb24ToRgb32, Layout::Rgb24, Layout::Rgb32, false},
        {"Rgb24ToRgb32Flip", Rgb24ToRgb32Flip, Layout::Rgb24, Layout::Rgb32, true},
        {"Rgb24ToRgb565", Rgb24ToRgb565, Layout::Rgb24, Layout::Rgb565, false},
        {"Rgb24ToRgb565Flip", Rgb24ToRgb565Flip, Layout::Rgb24, Layout::Rgb565, true},
        {"Rgb32ToRgb24", Rgb32ToRgb24, Layout::Rgb32, Layout::Rgb24, false},
        {"Rgb32ToRgb24Flip", Rgb32ToRgb24Flip, Layout::Rgb32, Layout::Rgb24, true},
        {"Rgb32ToRgb565", Rgb32ToRgb565, Layout::Rgb32, Layout::Rgb565, false},
        {"Rgb32ToRgb565Flip", Rgb32ToRgb565Flip, Layout::Rgb32, Layout::Rgb565, true},
        {"Rgb555ToRgb32", Rgb555ToRgb32, Layout::Rgb555, Layout::Rgb32, false},
        {"Rgb555ToRgb32Flip", Rgb555ToRgb32Flip, Layout::Rgb555, Layout::Rgb32, true},
        {"Rgb555ToRgb24", Rgb555ToRgb24, Layout::Rgb555, Layout::Rgb24, false},
        {"Rgb555ToRgb24Flip", Rgb555ToRgb24Flip, Layout::Rgb555, Layout::Rgb24, true},
        {"Rgb555ToRgb565", Rgb555ToRgb565, Layout::Rgb555, Layout::Rgb565, false},
        {"Rgb555ToRgb565Flip", Rgb555ToRgb565Flip, Layout::Rgb555, Layout::Rgb565, true},
    };
    return kCases;
}

// Runs c over a random frame and compares every byte of the destination, guards and padding
// included, with the reference. Returns a description of the first difference, or "" when equal.
inline std::string CheckConverter(const ConverterCase& c, uint32_t width, uint32_t height, uint32_t srcPad,
                                  uint32_t dstPad, uint32_t srcAlign, uint32_t dstAlign, uint32_t seed) {
    const uint32_t inBytes = RowBytes(c.in, width), outBytes = RowBytes(c.out, width);
    SourceFrame src(inBytes, inBytes + srcPad, height, seed, srcAlign);
    GuardedFrame got(outBytes + dstPad, height, dstAlign);
    GuardedFrame want = got;
    ReferenceFrame(c.in, c.out, c.flip, src.Data(), width, height, src.Stride(), want.Data(), want.Stride());
    c.pfn(src.Data(), width, height, src.Stride(), got.Data(), got.Stride());
    const std::vector<uint8_t>& g = got.Bytes();
    const std::vector<uint8_t>& w = want.Bytes();
    for (size_t i = 0; i < g.size(); ++i) {
        if (g[i] != w[i]) {
            const long off = long(i) - long(got.Offset());
            std::string where = off < 0 ? "in the guard before the frame"
                                        : off >= long(got.Stride()) * long(height) ? "in the guard after the frame"
                                                                                   : "in the frame";
            return "byte " + std::to_string(off) + " (" + where + ") is " + std::to_string(g[i]) + ", expected " +
                   std::to_string(w[i]);
        }
    }
    return "";
}

}  // namespace coretest
