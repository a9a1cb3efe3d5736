// Every input value through every vector kernel this processor runs, against the closed forms:
// each (Y, U, V) for YUY2 input, each 24-bit colour (left and right of a pair) for RGB input, each
// 16-bit word for RGB555 input. Built twice: the full sweep, and a strided one for sanitizer builds
// (ZORCONV_SIMD_SWEEP_STEP > 1), which still visits both ends of every range.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/simd_reference.h"

#ifndef ZORCONV_SIMD_SWEEP_STEP
#define ZORCONV_SIMD_SWEEP_STEP 1
#endif

namespace {

using namespace simdref;

constexpr uint32_t kStep = ZORCONV_SIMD_SWEEP_STEP;

// Runs every runnable set's kernel for c over one source row and compares with the closed form.
// Returns false after the first mismatch so a broken kernel reports once, not millions of times.
bool RowMatches(const KernelCase& c, const std::vector<KernelSet>& sets, const uint8_t* pSrc, uint32_t width,
                std::vector<uint8_t>& want, std::vector<uint8_t>& got) {
    const size_t outBytes = size_t(width) * BytesPerPixel(c.out);
    want.assign(outBytes, 0);
    ConvertRow(c.in, c.out, pSrc, want.data(), width);
    for (const KernelSet& s : sets) {
        const BulkRowFn fn = s.pKernels->*c.pMember;
        if (!fn) continue;
        got.assign(outBytes, 0);
        RunKernelRow(c, fn, pSrc, got.data(), width);
        if (std::memcmp(got.data(), want.data(), outBytes) != 0) {
            size_t i = 0;
            while (got[i] == want[i]) ++i;
            ADD_FAILURE() << s.pszName << ' ' << c.pszName << ": byte " << i << " is " << int(got[i])
                          << ", expected " << int(want[i]);
            return false;
        }
    }
    return true;
}

std::vector<KernelCase> CasesFrom(Layout in) {
    size_t count = 0;
    const KernelCase* p = KernelCases(&count);
    std::vector<KernelCase> out;
    for (size_t i = 0; i < count; ++i)
        if (p[i].in == in) out.push_back(p[i]);
    return out;
}

std::vector<uint32_t> Sweep(uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i <= last; i += kStep) v.push_back(i);
    if (v.back() != last) v.push_back(last);
    return v;
}

TEST(SimdExhaustive, EveryYuvTripleThroughEveryYuy2Kernel) {
    const std::vector<KernelSet> sets = RunnableKernelSets();
    if (sets.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    // One row per (U, V): 128 groups carrying Y = 0 ... 255 in order.
    std::vector<uint8_t> row(512), want, got;
    for (const KernelCase& c : CasesFrom(Layout::Yuy2)) {
        SCOPED_TRACE(c.pszName);
        bool ok = true;
        for (uint32_t u : Sweep(255)) {
            for (uint32_t v : Sweep(255)) {
                for (uint32_t k = 0; k < 128; ++k) {
                    row[4 * k] = uint8_t(2 * k);
                    row[4 * k + 1] = uint8_t(u);
                    row[4 * k + 2] = uint8_t(2 * k + 1);
                    row[4 * k + 3] = uint8_t(v);
                }
                ok = RowMatches(c, sets, row.data(), 256, want, got);
                if (!ok) break;
            }
            if (!ok) break;
        }
    }
}

TEST(SimdExhaustive, EveryColourThroughEveryRgbKernel) {
    const std::vector<KernelSet> sets = RunnableKernelSets();
    if (sets.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    // Rows of 2048 pairs: colour c on the left, a bijective scramble of c on the right, so that each
    // colour also meets many partners' chroma in the pair mean.
    constexpr uint32_t kPairs = 2048;
    std::vector<uint8_t> src24(kPairs * 6), src32(kPairs * 8), want, got;
    std::vector<KernelCase> cases24 = CasesFrom(Layout::Rgb24), cases32 = CasesFrom(Layout::Rgb32);
    std::vector<bool> ok(cases24.size() + cases32.size(), true);
    const uint32_t colours = 1u << 24;
    for (uint32_t first = 0; first < colours; first += kPairs * kStep) {
        for (uint32_t p = 0; p < kPairs; ++p) {
            const uint32_t a = (first + p * kStep) & 0xFFFFFF;
            const uint32_t b = (a * 0x9E3779u + 0x5A5A5Au) & 0xFFFFFF;
            for (int k = 0; k < 3; ++k) {
                src24[6 * p + k] = uint8_t(a >> (8 * k));
                src24[6 * p + 3 + k] = uint8_t(b >> (8 * k));
                src32[8 * p + k] = uint8_t(a >> (8 * k));
                src32[8 * p + 4 + k] = uint8_t(b >> (8 * k));
            }
            // The fourth byte must not matter.
            src32[8 * p + 3] = uint8_t(a * 7 + 3);
            src32[8 * p + 7] = uint8_t(b >> 5);
        }
        for (size_t i = 0; i < cases24.size(); ++i)
            if (ok[i]) ok[i] = RowMatches(cases24[i], sets, src24.data(), 2 * kPairs, want, got);
        for (size_t i = 0; i < cases32.size(); ++i)
            if (ok[cases24.size() + i])
                ok[cases24.size() + i] = RowMatches(cases32[i], sets, src32.data(), 2 * kPairs, want, got);
    }
}

TEST(SimdExhaustive, EveryRgb555WordThroughEveryKernel) {
    const std::vector<KernelSet> sets = RunnableKernelSets();
    if (sets.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    // Every word on the left of a pair and, scrambled, on the right; bit 15 varies with the word.
    std::vector<uint8_t> src(65536 * 4), want, got;
    for (uint32_t w = 0; w < 65536; ++w) {
        const uint32_t partner = (w * 40503u + 12345u) & 0xFFFF;
        src[4 * w] = uint8_t(w), src[4 * w + 1] = uint8_t(w >> 8);
        src[4 * w + 2] = uint8_t(partner), src[4 * w + 3] = uint8_t(partner >> 8);
    }
    for (const KernelCase& c : CasesFrom(Layout::Rgb555)) {
        SCOPED_TRACE(c.pszName);
        RowMatches(c, sets, src.data(), 2 * 65536, want, got);
    }
}

}  // namespace
