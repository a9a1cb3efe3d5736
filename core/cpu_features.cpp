#include "core/cpu_features.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#define ZORCONV_X86 1
#include <cpuid.h>
#endif

#ifdef ZORCONV_X86
// The ID flag (bit 21 of EFLAGS) can be changed only on processors that have CPUID.
static bool IdFlagToggles() {
    uintptr_t before, after;
#if defined(__x86_64__)
    // Step over the red zone first: the pushes below must not land on the compiler's locals.
    __asm__ volatile(
        "sub $128, %%rsp\n\t"
        "pushf\n\t"
        "pop %0\n\t"
        "mov %0, %1\n\t"
        "xor $0x200000, %1\n\t"
        "push %1\n\t"
        "popf\n\t"
        "pushf\n\t"
        "pop %1\n\t"
        "push %0\n\t"
        "popf\n\t"
        "add $128, %%rsp"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
#else
    __asm__ volatile(
        "pushf\n\t"
        "pop %0\n\t"
        "mov %0, %1\n\t"
        "xor $0x200000, %1\n\t"
        "push %1\n\t"
        "popf\n\t"
        "pushf\n\t"
        "pop %1\n\t"
        "push %0\n\t"
        "popf"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
#endif
    return ((before ^ after) & 0x200000) != 0;
}

static CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf = 0) {
    CpuidRegs r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// The extended control register 0: which register states the operating system saves.
static uint64_t ReadXcr0() {
    uint32_t lo, hi;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}
#endif

CpuidRecord ReadCpuid() {
    CpuidRecord rec;
    std::memset(&rec, 0, sizeof rec);
#ifdef ZORCONV_X86
    rec.bHasCpuid = IdFlagToggles();
    if (!rec.bHasCpuid)
        return rec;
    rec.leaf0 = Cpuid(0);
    if (rec.leaf0.eax == 0)
        return rec;
    rec.leaf1 = Cpuid(1);
    if (rec.leaf0.eax >= 7)
        rec.leaf7 = Cpuid(7, 0);
    if (rec.leaf1.ecx & (1u << 27))
        rec.xcr0 = ReadXcr0();
    rec.ext0 = Cpuid(0x80000000u);
    if (rec.ext0.eax > 0x80000000u)
        rec.ext1 = Cpuid(0x80000001u);
#endif
    return rec;
}

uint32_t DecodeCpuFeatures(const CpuidRecord& rec) {
    if (!rec.bHasCpuid || rec.leaf0.eax == 0)
        return 0;

    uint32_t features = 0;
    const uint32_t edx1 = rec.leaf1.edx;
    if (edx1 & (1u << 4))
        features |= CPU_TSC;
    if (edx1 & (1u << 23))
        features |= CPU_MMX;
    if (edx1 & (1u << 25))
        features |= CPU_MMXEXT | CPU_SSE;
    if (edx1 & (1u << 26))
        features |= CPU_SSE2;

    if (rec.ext0.eax <= 0x80000000u)
        return features;

    // The extended bits below mean these features on one vendor's processors only.
    char vendor[12];
    std::memcpy(vendor + 0, &rec.leaf0.ebx, 4);
    std::memcpy(vendor + 4, &rec.leaf0.edx, 4);
    std::memcpy(vendor + 8, &rec.leaf0.ecx, 4);
    if (std::memcmp(vendor, "AuthenticAMD", 12) != 0)
        return features;

    const uint32_t edx = rec.ext1.edx;
    if (edx & (1u << 31))
        features |= CPU_3DNOW;
    if (edx & (1u << 30))
        features |= CPU_3DNOWEXT;
    if (edx & (1u << 22))
        features |= CPU_MMXEXT;
    return features;
}

uint32_t DecodeVectorFeatures(const CpuidRecord& rec) {
    if (!rec.bHasCpuid || rec.leaf0.eax == 0)
        return 0;

    uint32_t features = 0;
    if (rec.leaf1.edx & (1u << 26))
        features |= CPU_SSE2;
    const uint32_t ecx1 = rec.leaf1.ecx;
    if (ecx1 & (1u << 9))
        features |= CPU_SSSE3;
    // AVX2 needs the instructions (leaf 7), AVX with OSXSAVE (leaf 1), and an operating system that
    // saves both the XMM and the YMM halves on a context switch (XCR0 bits 1 and 2).
    const bool bOsYmm = (ecx1 & (1u << 27)) && (ecx1 & (1u << 28)) && (rec.xcr0 & 6) == 6;
    if (bOsYmm && rec.leaf0.eax >= 7 && (rec.leaf7.ebx & (1u << 5)))
        features |= CPU_AVX2;
    // AVX-512 also needs the opmask registers and both halves of the ZMM file saved (XCR0 bits 5-7).
    const uint32_t kAvx512FBw = (1u << 16) | (1u << 30);
    if (bOsYmm && (rec.xcr0 & 0xE0) == 0xE0 && rec.leaf0.eax >= 7 && (rec.leaf7.ebx & kAvx512FBw) == kAvx512FBw) {
        features |= CPU_AVX512;
        if (rec.leaf7.ecx & (1u << 11))
            features |= CPU_AVX512VNNI;
    }
    if (rec.leaf0.eax >= 7 && (rec.leaf7.ebx & (1u << 9)))
        features |= CPU_ERMS;
    return features;
}

uint32_t DetectCpuFeatures() {
    return DecodeCpuFeatures(ReadCpuid());
}

uint32_t DetectVectorFeatures() {
    return DecodeVectorFeatures(ReadCpuid());
}
