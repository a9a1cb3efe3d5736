// The converters of the table on every path this processor runs (the reference rows alone, and the
// vector kernels of each instruction set level), on random frames of widths 1 ... 130 and a few large
// ones, with every source and destination alignment 0 ... 31 met along the way, both row orders,
// padded strides and guard bytes: the same bytes as the closed forms, nothing outside written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame_fixture.h"

namespace {

using namespace coretest;

struct Path { const char* name; bool bForced; uint32_t features; };

// The reference and every level of vector kernels this processor can run.
std::vector<Path> Paths() {
    const uint32_t f = DetectVectorFeatures();
    std::vector<Path> paths = {{"reference", true, f}};
    static const struct { const char* name; uint32_t bits; } kLevels[] = {
        {"sse2", CPU_SSE2},
        {"ssse3", CPU_SSE2 | CPU_SSSE3},
        {"avx2", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2},
        {"avx512", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512},
    };
    for (const auto& l : kLevels) {
        if ((f & l.bits) == l.bits) paths.push_back({l.name, false, l.bits});
    }
    return paths;
}

// The same, and each level once more with the string-move copies where the processor has them.
std::vector<Path> CopyPaths() {
    std::vector<Path> paths = Paths();
    if (DetectVectorFeatures() & CPU_ERMS) {
        for (size_t i = 0, n = paths.size(); i < n; ++i)
            if (!paths[i].bForced) paths.push_back({paths[i].name, false, paths[i].features | CPU_ERMS});
    }
    return paths;
}

class FastPaths : public ::testing::Test {
protected:
    void SetUp() override {
        InitColourTables();
        SelectRowCopy();
    }
    void TearDown() override {
        SetReferencePathForced(false);
        SelectFastPaths(DetectVectorFeatures());
    }
    static void Use(const Path& p) {
        SelectFastPaths(p.features);
        SetReferencePathForced(p.bForced);
        ASSERT_STREQ(FastPathName(), p.name);
    }
};

struct FrameCase { uint32_t width, height, srcPad, dstPad, srcAlign, dstAlign; };

std::vector<FrameCase> FrameCases() {
    std::vector<FrameCase> cases;
    for (uint32_t w = 1; w <= 130; ++w) {
        // Across the widths every alignment of either side comes up, in changing combinations.
        cases.push_back({w, 2 + w % 2, w % 5, (w * 3) % 7, w % 32, (w * 7 + 3) % 32});
        cases.push_back({w, 1, 0, 0, (w * 11 + 5) % 32, w % 32});
    }
    for (uint32_t w : {640u, 1281u, 1920u})
        for (uint32_t a : {0u, 1u, 15u, 31u}) cases.push_back({w, 2, a % 3, 16, a, 31 - a});
    return cases;
}

TEST_F(FastPaths, EveryConverterOnEveryPathMatchesTheClosedForms) {
    const std::vector<FrameCase> frames = FrameCases();
    for (const Path& p : Paths()) {
        Use(p);
        for (const ConverterCase& c : ConverterCases()) {
            uint32_t seed = 11;
            for (const FrameCase& f : frames) {
                const std::string diff =
                    CheckConverter(c, f.width, f.height, f.srcPad, f.dstPad, f.srcAlign, f.dstAlign, seed++);
                if (!diff.empty()) {
                    ADD_FAILURE() << p.name << ' ' << c.pszName << ' ' << f.width << 'x' << f.height << " src+"
                                  << f.srcAlign << " dst+" << f.dstAlign << " pads " << f.srcPad << '/' << f.dstPad
                                  << ": " << diff;
                    break;
                }
            }
        }
    }
}

TEST_F(FastPaths, FrameCopiesOnEveryPathCopyWholeStrides) {
    static const struct { int32_t srcStride, dstStride; uint32_t height, srcAlign, dstAlign; } kCases[] = {
        {1280, 1280, 3, 0, 0}, {1283, 1283, 2, 5, 17}, {1280, 1296, 3, 1, 0}, {1296, 1280, 2, 0, 31},
        {7, 9, 4, 3, 3},       {64, 64, 1, 31, 1},     {0, 16, 2, 0, 0},      {7680, 7680, 300, 8, 24},
    };
    for (const Path& p : CopyPaths()) {
        Use(p);
        for (const auto& c : kCases) {
            for (bool flip : {false, true}) {
                SCOPED_TRACE(::testing::Message() << p.name << ((p.features & CPU_ERMS) ? "+erms " : " ")
                                                  << c.srcStride << " -> " << c.dstStride << " x" << c.height
                                                  << (flip ? " flip" : ""));
                const uint32_t len = uint32_t(std::min(c.srcStride, c.dstStride));
                SourceFrame src(uint32_t(c.srcStride), uint32_t(c.srcStride), c.height, 3, c.srcAlign);
                GuardedFrame got(uint32_t(c.dstStride), c.height, c.dstAlign);
                GuardedFrame want = got;
                for (uint32_t r = 0; r < c.height; ++r) {
                    const uint32_t d = flip ? c.height - 1 - r : r;
                    std::memcpy(want.Data() + size_t(d) * c.dstStride, src.Data() + size_t(r) * c.srcStride, len);
                }
                (flip ? CopyFrameFlip : CopyFrame)(src.Data(), 0, c.height, c.srcStride, got.Data(), c.dstStride);
                ASSERT_EQ(got.Bytes(), want.Bytes());
            }
        }
    }
}

TEST_F(FastPaths, TheTableKeepsItsNamedConverters) {
    // Whatever runs inside, the table hands out the converters by their own names.
    for (const Path& p : Paths()) {
        Use(p);
        EXPECT_STREQ(ConverterName(FindConverter(kSubtypeYuy2, kSubtypeRgb32, false)), "Yuy2ToRgb32Flip");
        EXPECT_STREQ(ConverterName(FindConverter(kSubtypeRgb32, kSubtypeArgb32, true)), "CopyFrame");
        EXPECT_STREQ(ConverterName(FindConverter(kSubtypeRgb555, kSubtypeRgb565, false)), "Rgb555ToRgb565Flip");
    }
}

TEST_F(FastPaths, DefaultChoiceIsTheBestLevelThisProcessorRuns) {
    SelectFastPaths(DetectVectorFeatures());
    const std::vector<Path> paths = Paths();
    EXPECT_STREQ(FastPathName(), paths.back().name);
    const uint32_t f = DetectVectorFeatures();
    if (f & CPU_AVX512) {
        EXPECT_STREQ(FastPathName(), "avx512");
    } else if (f & CPU_AVX2) {
        EXPECT_STREQ(FastPathName(), "avx2");
    }
    // The AVX-512 set has only some kernels; the rest come from the AVX2 set beneath it.
    if (f & CPU_AVX512) {
        EXPECT_EQ(CurrentFastKernels()->pfnRgb32ToYuy2, g_pBulkAvx512->pfnRgb32ToYuy2);
        EXPECT_EQ(CurrentFastKernels()->pfnYuy2ToRgb32, g_pBulkAvx512->pfnYuy2ToRgb32);
        EXPECT_EQ(CurrentFastKernels()->pfnRgb24ToRgb32, g_pBulkAvx2->pfnRgb24ToRgb32);
    }
    // Copies use string moves exactly when the processor has fast ones.
    const BulkKernels* k = CurrentFastKernels();
    if (k && (f & CPU_ERMS)) {
        EXPECT_EQ(k->pfnCopyRow, k->pfnCopyRowErms);
        SelectFastPaths(f & ~CPU_ERMS);
        EXPECT_NE(CurrentFastKernels()->pfnCopyRow, k->pfnCopyRowErms);
        SelectFastPaths(f);
    }
    // Asking for more than the processor has changes nothing.
    SelectFastPaths(~0u);
    EXPECT_STREQ(FastPathName(), paths.back().name);
    // A processor without SSE2 (as the probe reports it) gets no vector kernels at all.
    SelectFastPaths(f & ~CPU_SSE2);
    EXPECT_STREQ(FastPathName(), "reference");
    EXPECT_EQ(CurrentFastKernels(), nullptr);
    SelectFastPaths(0);
    EXPECT_STREQ(FastPathName(), "reference");
}

}  // namespace
