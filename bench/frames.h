// What every benchmark of bench/ shares: the conversions of the table by name, the frame sizes and
// the buffers. A benchmark is named <implementation>/<conversion>/<width>x<height>, where the
// conversion is <in>><out>, with ":flip" when the two frames store their rows in opposite order;
// bench/ratios.py pairs the implementations by the last two parts.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"

namespace bench {

struct Size { uint32_t width, height; };
inline const std::vector<Size>& Sizes() {
    static const std::vector<Size> kSizes = {{640, 480}, {1920, 1080}, {3840, 2160}};
    return kSizes;
}

inline std::string ConversionName(const SubtypeId& in, const SubtypeId& out, bool bSame) {
    return std::string(SubtypeName(in)) + ">" + SubtypeName(out) + (bSame ? "" : ":flip");
}

inline std::string BenchName(const char* impl, const std::string& conversion, const Size& s) {
    return std::string(impl) + "/" + conversion + "/" + std::to_string(s.width) + "x" + std::to_string(s.height);
}

// A 64-byte aligned buffer of random bytes, touched once so page faults stay out of the timing.
class Buffer {
public:
    explicit Buffer(size_t size) : m_size(size) {
        m_p = static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64));
        // xorshift64: quick enough that setting up a 4K frame stays out of the way.
        uint64_t x = 0x9E3779B97F4A7C15ull ^ size;
        for (size_t i = 0; i < size; i += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::memcpy(m_p + i, &x, std::min<size_t>(8, size - i));
        }
    }
    ~Buffer() { std::free(m_p); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    uint8_t* Data() const { return m_p; }
    size_t Size() const { return m_size; }

private:
    uint8_t* m_p;
    size_t m_size;
};

// Source and destination frames of one conversion at one size, packed rows.
struct Frames {
    Frames(const SubtypeId& in, const SubtypeId& out, const Size& s)
        : srcStride(int32_t(s.width * SubtypeBytesPerPixel(in))), dstStride(int32_t(s.width * SubtypeBytesPerPixel(out))),
          src(size_t(srcStride) * s.height), dst(size_t(dstStride) * s.height) {}
    int32_t srcStride, dstStride;
    Buffer src, dst;
};

// Bytes read plus bytes written per frame, the same for every implementation of a conversion.
inline void Account(benchmark::State& state, const Frames& f) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.src.Size() + f.dst.Size()));
}

// The settings every benchmark shares. Besides the median, the fastest repetition is reported: on a
// shared machine it is the one least disturbed by others, and the ratios use it.
inline void Configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->UseRealTime()->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

void RegisterTable();
void RegisterPeers();
void RegisterPlanar();

}  // namespace bench
