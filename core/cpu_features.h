// Processor feature probes. ReadCpuid is the thin shim around the instruction; the decoders turn
// recorded register values into CPU_* bits and are pure, so any processor can be replayed.
//
// Two probes read the same record: DetectCpuFeatures gives the seven bits the row copy choice is made
// from, DetectVectorFeatures the instruction sets the vector row kernels are chosen from.
#pragma once

#include <cstdint>

constexpr uint32_t CPU_MMX = 0x1;
constexpr uint32_t CPU_MMXEXT = 0x2;  // also set by SSE: an SSE processor has the MMX extensions
constexpr uint32_t CPU_SSE = 0x4;
constexpr uint32_t CPU_SSE2 = 0x8;
constexpr uint32_t CPU_3DNOW = 0x10;
constexpr uint32_t CPU_3DNOWEXT = 0x20;
constexpr uint32_t CPU_TSC = 0x40;
// The vector probe's bits beyond CPU_SSE2, which it reports as well (the base the vector kernels build
// on). The row copy probe never sets them.
constexpr uint32_t CPU_SSSE3 = 0x80;  // leaf 1, ECX bit 9
constexpr uint32_t CPU_AVX2 = 0x100;  // leaf 7, EBX bit 5, and the OS saves the YMM state (XCR0)
constexpr uint32_t CPU_ERMS = 0x200;  // leaf 7, EBX bit 9: string moves as fast as vector copies
// AVX-512 F and BW (leaf 7, EBX bits 16 and 30) with the OS saving the opmask and ZMM state as well.
constexpr uint32_t CPU_AVX512 = 0x400;
// AVX-512 VNNI (leaf 7, ECX bit 11), reported only with CPU_AVX512.
constexpr uint32_t CPU_AVX512VNNI = 0x800;

struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

// What the probe read. Leaves the probe had no reason to execute stay all zero.
struct CpuidRecord {
    bool bHasCpuid;       // the EFLAGS ID bit could be toggled
    CpuidRegs leaf0;      // highest standard leaf; vendor in ebx, edx, ecx
    CpuidRegs leaf1;      // standard feature flags
    CpuidRegs ext0;       // highest extended leaf
    CpuidRegs ext1;       // extended feature flags (leaf 0x80000001)
    CpuidRegs leaf7;      // structured extended flags (leaf 7, subleaf 0), when leaf 0 reaches it
    uint64_t xcr0;        // XGETBV(0), when leaf 1 reports OSXSAVE
};

// Executes CPUID as far as the decoding needs it. On a processor other than x86 the record is
// all zero, which decodes to no features.
CpuidRecord ReadCpuid();

// CPU_MMX ... CPU_TSC: the row copy kernels' bits, nothing else.
uint32_t DecodeCpuFeatures(const CpuidRecord& rec);
// CPU_SSE2, CPU_SSSE3, CPU_AVX2, CPU_AVX512, CPU_AVX512VNNI and CPU_ERMS: what the vector row
// kernels and copies may use.
uint32_t DecodeVectorFeatures(const CpuidRecord& rec);

// DecodeCpuFeatures(ReadCpuid()).
uint32_t DetectCpuFeatures();
// DecodeVectorFeatures(ReadCpuid()).
uint32_t DetectVectorFeatures();
