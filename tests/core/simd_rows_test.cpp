// Vector kernels on random rows: every width 1 ... 130 and a few long rows, every source and
// destination alignment 0 ... 31, guard bytes around the destination. The source row ends exactly
// where its allocation ends, so a sanitizer build catches any read past the row.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/simd_reference.h"

namespace {

using namespace simdref;

constexpr uint32_t kGuard = 32;
constexpr uint8_t kFill = 0xA5;

// Widest block of any kernel: 16 pixels per 16-byte lane, four lanes.
constexpr uint32_t kMaxBlock = 64;

struct RowCase { uint32_t width, srcAlign, dstAlign; };

std::vector<RowCase> RowCases() {
    std::vector<RowCase> cases;
    for (uint32_t w = 1; w <= 130; ++w) {
        // Every alignment of each side once per width, the other side moving along with it.
        for (uint32_t a = 0; a < 32; ++a) {
            cases.push_back({w, a, (a * 7 + w) % 32});
            cases.push_back({w, (a * 11 + w) % 32, a});
        }
    }
    for (uint32_t w : {640u, 1281u, 1920u, 3840u})
        for (uint32_t a : {0u, 1u, 13u, 31u}) cases.push_back({w, a, 31 - a});
    return cases;
}

void CheckKernel(const KernelCase& c, const KernelSet& s, const RowCase& r, std::mt19937& rng) {
    const BulkRowFn fn = s.pKernels->*c.pMember;
    const uint32_t inBytes = r.width * BytesPerPixel(c.in), outBytes = r.width * BytesPerPixel(c.out);
    // Exactly sized: the row's last byte is the allocation's last byte.
    std::unique_ptr<uint8_t[]> src(new uint8_t[r.srcAlign + inBytes]);
    for (uint32_t i = 0; i < r.srcAlign + inBytes; ++i) src[i] = uint8_t(rng());
    const uint8_t* pSrc = src.get() + r.srcAlign;

    std::vector<uint8_t> want(r.dstAlign + outBytes + 2 * kGuard, kFill), got = want;
    ConvertRow(c.in, c.out, pSrc, want.data() + kGuard + r.dstAlign, r.width);
    const uint32_t done = fn(pSrc, got.data() + kGuard + r.dstAlign, r.width);
    ASSERT_LE(done, r.width);
    ASSERT_LT(r.width - done, kMaxBlock) << "the kernel left more than one block to the scalar tail";
    if (c.in == Layout::Yuy2 || c.out == Layout::Yuy2) {
        ASSERT_EQ(done % 2, 0u);
    }
    // Up to done the kernel alone wrote; compare that before the tail fills in the rest.
    const uint32_t doneBytes = done * BytesPerPixel(c.out);
    for (uint32_t i = 0; i < got.size(); ++i) {
        const bool inKernelPart = i >= kGuard + r.dstAlign && i < kGuard + r.dstAlign + doneBytes;
        const uint8_t expected = inKernelPart ? want[i] : kFill;
        if (got[i] != expected) {
            FAIL() << "byte " << int(i) - int(kGuard + r.dstAlign) << " of the row is " << int(got[i])
                   << ", expected " << int(expected) << " (kernel covered " << done << " pixels)";
        }
    }
}

TEST(SimdRows, RandomRowsEveryWidthAndAlignmentKeepGuards) {
    const std::vector<KernelSet> sets = RunnableKernelSets();
    if (sets.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    size_t count = 0;
    const KernelCase* cases = KernelCases(&count);
    const std::vector<RowCase> rows = RowCases();
    std::mt19937 rng(9);
    for (const KernelSet& s : sets) {
        for (size_t k = 0; k < count; ++k) {
            if (!(s.pKernels->*cases[k].pMember)) continue;
            for (const RowCase& r : rows) {
                SCOPED_TRACE(::testing::Message() << s.pszName << ' ' << cases[k].pszName << " width " << r.width
                                                  << " src+" << r.srcAlign << " dst+" << r.dstAlign);
                CheckKernel(cases[k], s, r, rng);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(SimdRows, EachSetOffersTheKernelsItsInstructionsAllow) {
    // SSE2 lacks a byte shuffle, so its 24-bit kernels are absent; AVX-512 has only the YUY2 to RGB
    // kernels and the 32-bit to YUY2 one; the others have all thirteen.
    size_t count = 0;
    const KernelCase* cases = KernelCases(&count);
    for (const KernelSet& s : RunnableKernelSets()) {
        SCOPED_TRACE(s.pszName);
        for (size_t k = 0; k < count; ++k) {
            const bool touches24 = cases[k].in == Layout::Rgb24 || cases[k].out == Layout::Rgb24;
            const bool expected = s.pKernels == g_pBulkAvx512
                                      ? cases[k].in == Layout::Yuy2 || cases[k].pMember == &BulkKernels::pfnRgb32ToYuy2
                                      : !(s.pKernels == g_pBulkSse2 && touches24);
            EXPECT_EQ(s.pKernels->*cases[k].pMember != nullptr, expected) << cases[k].pszName;
        }
    }
}

TEST(SimdRows, CopyKernelsCopyExactlyTheLengthAtEveryAlignment) {
    std::vector<RowCopyFn> kernels;
    std::vector<const char*> names;
    std::vector<bool> strings;
    for (const KernelSet& s : RunnableKernelSets()) {
        if (s.pKernels->pfnCopyRow) {
            kernels.push_back(s.pKernels->pfnCopyRow), names.push_back(s.pszName), strings.push_back(false);
        }
        // The string-move copies run wherever they are built: every x86 processor has the
        // instruction, the feature bit only says it is fast.
        if (s.pKernels->pfnCopyRowErms) {
            kernels.push_back(s.pKernels->pfnCopyRowErms), names.push_back("erms"), strings.push_back(true);
        }
    }
    if (kernels.empty()) GTEST_SKIP() << "no vector copy on this processor";
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 300; ++n) lengths.push_back(n);
    // Both sides of where the string moves take over, and long enough for the streaming stores,
    // with a ragged end.
    for (uint32_t n : {511u, 512u, 513u, 4096u + 7u, (8u << 20) + 37u}) lengths.push_back(n);
    std::mt19937 rng(5);
    for (size_t k = 0; k < kernels.size(); ++k) {
        for (uint32_t n : lengths) {
            // String moves have no separate path for streaming lengths.
            if (strings[k] && n > (8u << 20)) continue;
            const uint32_t alignments = n > 4096 ? 4 : 32;
            for (uint32_t a = 0; a < alignments; ++a) {
                const uint32_t dstAlign = n > 4096 ? a * 9 : a, srcAlign = (a * 5 + n) % 32;
                SCOPED_TRACE(::testing::Message() << names[k] << " length " << n << " dst+" << dstAlign
                                                  << " src+" << srcAlign);
                std::unique_ptr<uint8_t[]> src(new uint8_t[srcAlign + n]);
                for (uint32_t i = 0; i < srcAlign + n; ++i) src[i] = uint8_t(rng());
                std::vector<uint8_t> dst(dstAlign + n + 2 * kGuard, kFill);
                ASSERT_EQ(kernels[k](dst.data() + kGuard + dstAlign, src.get() + srcAlign, n), n);
                for (uint32_t i = 0; i < kGuard + dstAlign; ++i) ASSERT_EQ(dst[i], kFill) << "before, at " << i;
                ASSERT_EQ(std::memcmp(dst.data() + kGuard + dstAlign, src.get() + srcAlign, n), 0);
                for (uint32_t i = kGuard + dstAlign + n; i < dst.size(); ++i) ASSERT_EQ(dst[i], kFill) << "after";
            }
        }
    }
}

}  // namespace
