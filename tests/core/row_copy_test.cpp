// Row copy kernels, the frame copies that call them, the processor probe's decoding and the
// kernel choice.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/core.h"

namespace {

// The name goes into the failure trace, so a broken copy shows which kernel made it.
struct KernelCase { const char* name; RowCopyFn fn; };

// Builds the list from the live probe. The plain kernel is in it on every processor; the other two
// join only when their feature bit is set, because calling one on a processor without its
// instructions would end the test run with an illegal instruction.
std::vector<KernelCase> RunnableKernels() {
    std::vector<KernelCase> k = {{"CopyRowPlain", CopyRowPlain}};
    const uint32_t f = DetectCpuFeatures();
    if (f & CPU_MMX) k.push_back({"CopyRowMmx", CopyRowMmx});
    if (f & CPU_MMXEXT) k.push_back({"CopyRowMmxExt", CopyRowMmxExt});
    return k;
}

// Runs 301 lengths at 8 alignments per kernel. Length 0 is included: the kernel must then return 0
// and leave the whole buffer untouched.
TEST(RowCopy, KernelsCopyExactlyTheLengthAtEveryDestinationAlignment) {
    constexpr uint32_t kGuard = 16;
    // A fixed seed, so a failing length and alignment fail again with the same bytes on the next
    // run.
    std::mt19937 rng(3);
    for (const KernelCase& k : RunnableKernels()) {
        for (uint32_t n = 0; n <= 300; ++n) {
            for (uint32_t align = 0; align < 8; ++align) {
                SCOPED_TRACE(::testing::Message() << k.name << " length " << n << " dst+" << align);
                // The source ends where its allocation ends; the destination sits in guards. The
                // vector's storage is 16-aligned, so `align` is the address modulo 8.
                std::unique_ptr<uint8_t[]> src(new uint8_t[n ? n : 1]);
                for (uint32_t i = 0; i < n; ++i) src[i] = uint8_t(rng());
                // Room for the worst case: at align 7 and length 300 the copy ends at byte 16 + 7
                // + 300 = 323 of 340, which leaves 17 guard bytes after it. The 16-byte alignment
                // and the 16-byte front guard together make p modulo 8 equal to align.
                alignas(16) static uint8_t dst[kGuard + 8 + 300 + kGuard];
                // The buffer is static and shared by all iterations, so the fill has to be renewed
                // or the previous copy would show up as damage to the guards.
                std::memset(dst, 0xA5, sizeof dst);
                uint8_t* p = dst + kGuard + align;
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, align);
                // A kernel returns the number of bytes it copied.
                ASSERT_EQ(k.fn(p, src.get(), n), n);
                ASSERT_EQ(0, std::memcmp(p, src.get(), n));
                // Both guard loops print the offset relative to p: negative in front of the
                // destination, n or more behind it.
                for (uint8_t* q = dst; q < p; ++q) ASSERT_EQ(*q, 0xA5) << "before, at " << (q - p);
                for (uint8_t* q = p + n; q < dst + sizeof dst; ++q) ASSERT_EQ(*q, 0xA5) << "after, at " << (q - p);
            }
        }
    }
}

// The extension bit decides first, even without CPU_MMX beside it, then CPU_MMX. The TSC, SSE,
// SSE2 and 3DNow! bits don't change the choice, so SSE2 with 3DNow! alone still gives the plain
// kernel.
TEST(RowCopy, ChoiceFollowsTheFeatureBits) {
    static const struct { uint32_t features; RowCopyFn want; } kCases[] = {
        {0, CopyRowPlain},
        {CPU_TSC | CPU_SSE2 | CPU_3DNOW, CopyRowPlain},
        {CPU_MMX, CopyRowMmx},
        {CPU_MMX | CPU_TSC | CPU_3DNOW, CopyRowMmx},
        {CPU_MMX | CPU_MMXEXT | CPU_SSE, CopyRowMmxExt},
        {CPU_MMX | CPU_MMXEXT, CopyRowMmxExt},
        {CPU_MMXEXT, CopyRowMmxExt},
    };
    for (const auto& c : kCases) EXPECT_EQ(ChooseRowCopy(c.features), c.want) << std::hex << c.features;
}

// Checks the installed pointer twice: against the choice for the probed bits, and against a kernel
// fixed per architecture, so a probe that wrongly reports nothing on x86 can't pass by agreeing
// with itself.
TEST(RowCopy, SelectRowCopyInstallsTheKernelForThisProcessor) {
    SelectRowCopy();
    EXPECT_EQ(g_pfnCopyRow.load(), ChooseRowCopy(DetectCpuFeatures()));
#if defined(__i386__) || defined(__x86_64__)
    // Every x86 processor this builds for has SSE, so the extension kernel is the choice.
    EXPECT_EQ(g_pfnCopyRow.load(), CopyRowMmxExt);
#else
    EXPECT_EQ(g_pfnCopyRow.load(), CopyRowPlain);
#endif
}

// ---- probe decoding ----

CpuidRegs Vendor(const char (&v)[13], uint32_t maxLeaf) {
    // CPUID leaf 0 returns the highest leaf in EAX and the vendor text in the order EBX, EDX, ECX.
    // "GenuineIntel" is therefore split as "Genu" in EBX, "ineI" in EDX and "ntel" in ECX; the
    // array's 13th character is the terminator and is not copied.
    CpuidRegs r{maxLeaf, 0, 0, 0};
    std::memcpy(&r.ebx, v + 0, 4);
    std::memcpy(&r.edx, v + 4, 4);
    std::memcpy(&r.ecx, v + 8, 4);
    return r;
}

// A recorded processor: vendor and highest leaf, leaf 1 EDX/ECX, highest extended leaf and its
// leaf 0x80000001 EDX, leaf 7 EBX, XCR0 and leaf 7 ECX.
CpuidRecord Rec(bool bHasCpuid, const char (&vendor)[13], uint32_t maxLeaf, uint32_t edx1, uint32_t ecx1 = 0,
                uint32_t maxExt = 0x80000000u, uint32_t extEdx = 0, uint32_t ebx7 = 0, uint64_t xcr0 = 0,
                uint32_t ecx7 = 0) {
    CpuidRecord r;
    // Registers that the parameters don't cover stay zero, so a decoder sees no stray bits from
    // them.
    std::memset(&r, 0, sizeof r);
    r.bHasCpuid = bHasCpuid;
    r.leaf0 = Vendor(vendor, maxLeaf);
    r.leaf1.edx = edx1;
    r.leaf1.ecx = ecx1;
    r.ext0.eax = maxExt;
    r.ext1.edx = extEdx;
    r.leaf7.ebx = ebx7;
    r.leaf7.ecx = ecx7;
    r.xcr0 = xcr0;
    return r;
}

TEST(CpuProbe, DecodesRecordedProcessors) {
    // Leaf 1 EDX: bit 4 is TSC, 23 MMX, 25 SSE and 26 SSE2.
    const uint32_t kBit4 = 1u << 4, kBit23 = 1u << 23, kBit25 = 1u << 25, kBit26 = 1u << 26;
    // Extended leaf 0x80000001 EDX: bit 22 is AMD's MMX extensions, 30 the 3DNow! extensions and
    // 31 3DNow!. kHasExt is a highest extended leaf that covers 0x80000001; a plain 0x80000000
    // does not.
    const uint32_t kExt = (1u << 22) | (1u << 30) | (1u << 31), kHasExt = 0x80000008u;
    // SSSE3 is leaf 1 ECX bit 9. kOsAvx is OSXSAVE (27) and AVX (28) from the same register; AVX2
    // is leaf 7 EBX bit 5.
    const uint32_t kSsse3 = 1u << 9, kOsAvx = (1u << 27) | (1u << 28), kAvx2 = 1u << 5;
    // Leaf 7: AVX-512 F and BW are EBX bits 16 and 30, VNNI is ECX bit 11.
    const uint32_t kAvx512 = (1u << 16) | (1u << 30), kVnni = 1u << 11;
    // CPU_MMXEXT belongs to this level because SSE brings the MMX extension instructions along,
    // whatever the vendor.
    const uint32_t kSseLevel = CPU_TSC | CPU_MMX | CPU_MMXEXT | CPU_SSE | CPU_SSE2;
    const uint32_t kEdxModern = kBit4 | kBit23 | kBit25 | kBit26;
    // The row copy probe's bits, the vector probe's bits, the row copy kernel.
    struct Case { const char* name; CpuidRecord rec; uint32_t want, vector; RowCopyFn kernel; };
    // The XCR0 values in the rows: 7 has the x87, SSE and YMM state enabled and 3 lacks YMM. 0xE7
    // adds bits 5 to 7, the opmask and both ZMM parts, while 0x67 lacks bit 7, so AVX2 still
    // counts there and AVX-512 does not.
    const Case kCases[] = {
        {"no CPUID", Rec(false, "GenuineIntel", 1, kEdxModern, kSsse3, kHasExt, kExt), 0, 0, CopyRowPlain},
        {"no standard leaves", Rec(true, "AuthenticAMD", 0, kEdxModern, kSsse3, kHasExt, kExt), 0, 0, CopyRowPlain},
        {"MMX only", Rec(true, "GenuineIntel", 1, kBit23), CPU_MMX, 0, CopyRowMmx},
        {"MMX and TSC", Rec(true, "GenuineIntel", 1, kBit23 | kBit4, 0, kHasExt), CPU_MMX | CPU_TSC, 0, CopyRowMmx},
        {"SSE", Rec(true, "GenuineIntel", 2, kBit23 | kBit25), CPU_MMX | CPU_MMXEXT | CPU_SSE, 0, CopyRowMmxExt},
        {"SSE2", Rec(true, "GenuineIntel", 2, kEdxModern, 0, kHasExt), kSseLevel, CPU_SSE2, CopyRowMmxExt},
        {"AMD extensions", Rec(true, "AuthenticAMD", 1, kBit23, 0, kHasExt, kExt),
         CPU_MMX | CPU_MMXEXT | CPU_3DNOW | CPU_3DNOWEXT, 0, CopyRowMmxExt},
        {"AMD bit 22 alone", Rec(true, "AuthenticAMD", 1, kBit23, 0, kHasExt, 1u << 22), CPU_MMX | CPU_MMXEXT, 0,
         CopyRowMmxExt},
        {"AMD 3DNow! alone", Rec(true, "AuthenticAMD", 1, kBit23, 0, kHasExt, 1u << 31), CPU_MMX | CPU_3DNOW, 0,
         CopyRowMmx},
        {"AMD without extended leaf 1", Rec(true, "AuthenticAMD", 1, kBit23, 0, 0x80000000u, kExt), CPU_MMX, 0,
         CopyRowMmx},
        {"other vendor, AMD bits", Rec(true, "CyrixInstead", 1, kBit23, 0, kHasExt, kExt), CPU_MMX, 0, CopyRowMmx},
        {"near-miss vendor", Rec(true, "AuthenticAMd", 1, kBit23, 0, kHasExt, kExt), CPU_MMX, 0, CopyRowMmx},
        // The vector kernels' bits come from their own probe; the row copy probe stays at its seven.
        // AVX2 counts only when the OS saves the YMM state.
        {"SSSE3", Rec(true, "GenuineIntel", 5, kEdxModern, kSsse3), kSseLevel, CPU_SSE2 | CPU_SSSE3, CopyRowMmxExt},
        {"SSSE3 without SSE2", Rec(true, "GenuineIntel", 5, kBit23 | kBit25, kSsse3), CPU_MMX | CPU_MMXEXT | CPU_SSE,
         CPU_SSSE3, CopyRowMmxExt},
        {"AVX2", Rec(true, "GenuineIntel", 13, kEdxModern, kSsse3 | kOsAvx, kHasExt, 0, kAvx2, 7), kSseLevel,
         CPU_SSE2 | CPU_SSSE3 | CPU_AVX2, CopyRowMmxExt},
        {"AVX2, OS without YMM state", Rec(true, "GenuineIntel", 13, kEdxModern, kSsse3 | kOsAvx, kHasExt, 0, kAvx2, 3),
         kSseLevel, CPU_SSE2 | CPU_SSSE3, CopyRowMmxExt},
        {"AVX2, no OSXSAVE", Rec(true, "AuthenticAMD", 13, kEdxModern, kSsse3 | (1u << 28), kHasExt, 0, kAvx2, 7),
         kSseLevel, CPU_SSE2 | CPU_SSSE3, CopyRowMmxExt},
        {"AVX2 bit beyond the highest leaf", Rec(true, "GenuineIntel", 6, kEdxModern, kSsse3 | kOsAvx, kHasExt, 0,
                                                 kAvx2, 7),
         kSseLevel, CPU_SSE2 | CPU_SSSE3, CopyRowMmxExt},
        {"fast string moves", Rec(true, "GenuineIntel", 7, kEdxModern, 0, kHasExt, 0, 1u << 9), kSseLevel,
         CPU_SSE2 | CPU_ERMS, CopyRowMmxExt},
        {"fast string moves beyond the highest leaf", Rec(true, "GenuineIntel", 6, kEdxModern, 0, kHasExt, 0, 1u << 9),
         kSseLevel, CPU_SSE2, CopyRowMmxExt},
        // AVX-512 needs F and BW, and the OS saving the opmask and ZMM state on top of the YMM state.
        {"AVX-512", Rec(true, "AuthenticAMD", 13, kEdxModern, kSsse3 | kOsAvx, kHasExt, 0, kAvx2 | kAvx512, 0xE7),
         kSseLevel, CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512, CopyRowMmxExt},
        {"AVX-512 F without BW", Rec(true, "GenuineIntel", 13, kEdxModern, kSsse3 | kOsAvx, kHasExt, 0,
                                     kAvx2 | (1u << 16), 0xE7),
         kSseLevel, CPU_SSE2 | CPU_SSSE3 | CPU_AVX2, CopyRowMmxExt},
        {"AVX-512, OS without ZMM state", Rec(true, "GenuineIntel", 13, kEdxModern, kSsse3 | kOsAvx, kHasExt, 0,
                                              kAvx2 | kAvx512, 0x67),
         kSseLevel, CPU_SSE2 | CPU_SSSE3 | CPU_AVX2, CopyRowMmxExt},
        // VNNI counts only on top of the AVX-512 the vector kernels use.
        {"AVX-512 with VNNI", Rec(true, "AuthenticAMD", 13, kEdxModern, kSsse3 | kOsAvx, kHasExt, 0, kAvx2 | kAvx512,
                                  0xE7, kVnni),
         kSseLevel, CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512 | CPU_AVX512VNNI, CopyRowMmxExt},
        {"VNNI, OS without ZMM state", Rec(true, "GenuineIntel", 13, kEdxModern, kSsse3 | kOsAvx, kHasExt, 0,
                                           kAvx2 | kAvx512, 0x67, kVnni),
         kSseLevel, CPU_SSE2 | CPU_SSSE3 | CPU_AVX2, CopyRowMmxExt},
        {"every bit set", Rec(true, "AuthenticAMD", 13, ~0u, ~0u, kHasExt, ~0u, ~0u, ~0ull, ~0u),
         kSseLevel | CPU_3DNOW | CPU_3DNOWEXT, CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512 | CPU_AVX512VNNI | CPU_ERMS,
         CopyRowMmxExt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both decoders read the same record, so each row also shows that neither one reports bits
        // belonging to the other; CPU_SSE2 is the one they share.
        const uint32_t got = DecodeCpuFeatures(c.rec), vector = DecodeVectorFeatures(c.rec);
        EXPECT_EQ(got, c.want) << std::hex << got;
        EXPECT_EQ(vector, c.vector) << std::hex << vector;
        // Feeds the decoded bits, not the expected ones, into the choice, which ties the probe and
        // the kernel selection together.
        EXPECT_EQ(ChooseRowCopy(got), c.kernel);
    }
}

TEST(CpuProbe, ThisProcessorReportsWhatItRuns) {
    const uint32_t f = DetectCpuFeatures();
#if defined(__x86_64__)
    // x86-64 guarantees MMX, SSE and SSE2.
    EXPECT_EQ(f & (CPU_MMX | CPU_MMXEXT | CPU_SSE | CPU_SSE2), CPU_MMX | CPU_MMXEXT | CPU_SSE | CPU_SSE2);
    EXPECT_TRUE(ReadCpuid().bHasCpuid);
#elif !defined(__i386__)
    EXPECT_EQ(f, 0u);
#endif
    // Detection must equal decoding a fresh CPUID read, so the recorded cases above speak for the
    // live probe too.
    EXPECT_EQ(f, DecodeCpuFeatures(ReadCpuid()));
    EXPECT_EQ(DetectVectorFeatures(), DecodeVectorFeatures(ReadCpuid()));
    EXPECT_EQ(DetectVectorFeatures() & CPU_SSE2, f & CPU_SSE2);
}

// ---- frame copies ----

// Records every kernel call, then copies like the plain kernel.
struct CallLog { std::vector<std::pair<ptrdiff_t, uint32_t>> calls; const uint8_t* base; };
// A RowCopyFn carries no context argument, so the log is reached through this global. It is null
// outside a FrameCopy test, and LoggingCopy must not run then.
CallLog* g_pLog = nullptr;
uint32_t LoggingCopy(void* d, const void* s, uint32_t n) {
    // Stores the destination as an offset from base, which each test sets to its own buffer before
    // it copies.
    g_pLog->calls.push_back({static_cast<uint8_t*>(d) - g_pLog->base, n});
    return CopyRowPlain(d, s, n);
}

class FrameCopy : public ::testing::Test {
protected:
    // SelectRowCopy comes first so that m_saved holds a real kernel for TearDown to put back, not
    // whatever an earlier test left installed.
    void SetUp() override {
        SelectRowCopy();
        m_saved = g_pfnCopyRow.load();
        SetReferencePathForced(true);  // so that the kernel behind g_pfnCopyRow is the one called
        g_pfnCopyRow.store(LoggingCopy);
        g_pLog = &m_log;
    }
    void TearDown() override {
        // The real kernel returns before the log pointer is cleared; LoggingCopy would otherwise
        // stay installed with a null log.
        g_pfnCopyRow.store(m_saved);
        SetReferencePathForced(false);
        g_pLog = nullptr;
    }
    CallLog m_log;
    RowCopyFn m_saved;
};

TEST_F(FrameCopy, EqualStridesMakeOneCallForTheWholeFrame) {
    std::vector<uint8_t> src(1280 * 240), dst(1280 * 240);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
    m_log.base = dst.data();
    CopyFrame(src.data(), 640, 240, 1280, dst.data(), 1280);
    ASSERT_EQ(m_log.calls.size(), 1u);
    // 1280 bytes of stride times 240 rows is 307200, all in one call at offset 0.
    EXPECT_EQ(m_log.calls[0], std::make_pair(ptrdiff_t(0), 307200u));
    EXPECT_EQ(src, dst);
}

// Equal strides with a flip are in the table as well: reversed rows can't be merged into one
// block, so three calls are still expected.
TEST_F(FrameCopy, RowsCopyTheSmallerStrideAndKeepTheRest) {
    static const struct { int32_t srcStride, dstStride; bool flip; } kCases[] = {
        {1280, 1296, false}, {1296, 1280, false}, {1280, 1296, true}, {1296, 1280, true}, {1280, 1280, true},
    };
    constexpr uint32_t kHeight = 3;
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.srcStride << " -> " << c.dstStride << (c.flip ? " flip" : ""));
        m_log.calls.clear();
        // The 32 extra bytes lie behind the last row and catch a copy that runs past the frame.
        std::vector<uint8_t> src(size_t(c.srcStride) * kHeight), dst(size_t(c.dstStride) * kHeight + 32, 0xA5);
        // The i / 1000 term makes rows differ. With i * 7 alone, a stride of 1280 advances the
        // value by 8960 = 35 * 256, so every row would hold the same bytes and a wrong row order
        // would go unseen.
        for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / 1000);
        m_log.base = dst.data();
        (c.flip ? CopyFrameFlip : CopyFrame)(src.data(), 0, kHeight, c.srcStride, dst.data(), c.dstStride);
        ASSERT_EQ(m_log.calls.size(), kHeight);
        // The width passed above is 0, so the row length can come only from the strides.
        const uint32_t len = uint32_t(std::min(c.srcStride, c.dstStride));
        for (uint32_t r = 0; r < kHeight; ++r) {
            // Calls are logged in source order. With a flip and three rows, source row 0 lands in
            // row 2, at offset 2 * 1296 = 2592 for the wider destination.
            const uint32_t d = c.flip ? kHeight - 1 - r : r;
            EXPECT_EQ(m_log.calls[r], std::make_pair(ptrdiff_t(d) * c.dstStride, len));
            EXPECT_EQ(0, std::memcmp(&dst[size_t(d) * c.dstStride], &src[size_t(r) * c.srcStride], len));
            // Runs only when the destination stride is the larger: bytes 1280 to 1295 of each row
            // must keep their fill.
            for (uint32_t i = len; i < uint32_t(c.dstStride); ++i)
                ASSERT_EQ(dst[size_t(d) * c.dstStride + i], 0xA5) << "row " << d << " byte " << i;
        }
        for (size_t i = size_t(c.dstStride) * kHeight; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xA5);
    }
}

// The strides are equal, so this also covers the whole-frame path: no call is expected at all, not
// one of length 0.
TEST_F(FrameCopy, HeightZeroCopiesNothing) {
    uint8_t src[16] = {1}, dst[16] = {};
    m_log.base = dst;
    CopyFrame(src, 4, 0, 16, dst, 16);
    CopyFrameFlip(src, 4, 0, 16, dst, 16);
    EXPECT_TRUE(m_log.calls.empty());
    EXPECT_EQ(dst[0], 0);
}

}  // namespace
