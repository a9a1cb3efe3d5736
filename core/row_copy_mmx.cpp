// The MMX kernels. Inline assembly rather than intrinsics: compilers may lower MMX intrinsics to
// SSE registers, and these must stay on the MMX unit the feature bits promise.
#include <cstddef>

#include "core/row_copy.h"
#include "core/row_copy_tail.h"

#if defined(__i386__) || defined(__x86_64__)

// Single bytes until the destination sits on an 8-byte boundary; the source keeps its alignment.
static inline uint32_t AlignDestination(uint8_t*& d, const uint8_t*& s, uint32_t n) {
    const uint32_t misalign = uint32_t(reinterpret_cast<uintptr_t>(d) & 7);
    if (misalign) {
        for (uint32_t head = 8 - misalign; head; --head, --n)
            *d++ = *s++;
    }
    return n;
}

__attribute__((target("mmx"))) uint32_t CopyRowMmx(void* pDst, const void* pSrc, uint32_t length) {
    uint8_t* d = static_cast<uint8_t*>(pDst);
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    if (length < 64) {
        CopyTail(d, s, length);
        return length;
    }
    uint32_t n = AlignDestination(d, s, length);
    uintptr_t blocks = n / 64;
    if (blocks) {
        __asm__ volatile(
            "1:\n\t"
            "movq (%[s]), %%mm0\n\t"
            "movq 8(%[s]), %%mm1\n\t"
            "movq %%mm0, (%[d])\n\t"
            "movq %%mm1, 8(%[d])\n\t"
            "movq 16(%[s]), %%mm2\n\t"
            "movq 24(%[s]), %%mm3\n\t"
            "movq %%mm2, 16(%[d])\n\t"
            "movq %%mm3, 24(%[d])\n\t"
            "movq 32(%[s]), %%mm4\n\t"
            "movq 40(%[s]), %%mm5\n\t"
            "movq %%mm4, 32(%[d])\n\t"
            "movq %%mm5, 40(%[d])\n\t"
            "movq 48(%[s]), %%mm6\n\t"
            "movq 56(%[s]), %%mm7\n\t"
            "movq %%mm6, 48(%[d])\n\t"
            "movq %%mm7, 56(%[d])\n\t"
            "add $64, %[s]\n\t"
            "add $64, %[d]\n\t"
            "dec %[blocks]\n\t"
            "jnz 1b"
            : [s] "+r"(s), [d] "+r"(d), [blocks] "+r"(blocks)
            :
            : "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "memory", "cc");
    }
    __asm__ volatile("emms" ::: "memory");
    CopyTail(d, s, n % 64);
    return length;
}

__attribute__((target("mmx"))) uint32_t CopyRowMmxExt(void* pDst, const void* pSrc, uint32_t length) {
    uint8_t* d = static_cast<uint8_t*>(pDst);
    const uint8_t* s = static_cast<const uint8_t*>(pSrc);
    // Prefetch hints never fault, so five lines ahead is safe even past the end of the source.
    __asm__ volatile(
        "prefetchnta (%0)\n\t"
        "prefetchnta 64(%0)\n\t"
        "prefetchnta 128(%0)\n\t"
        "prefetchnta 192(%0)\n\t"
        "prefetchnta 256(%0)"
        :
        : "r"(s));
    if (length < 64) {
        CopyTail(d, s, length);
        return length;
    }
    uint32_t n = AlignDestination(d, s, length);
    uintptr_t blocks = n / 64;
    if (blocks) {
        __asm__ volatile(
            "1:\n\t"
            "prefetchnta 320(%[s])\n\t"
            "movq (%[s]), %%mm0\n\t"
            "movq 8(%[s]), %%mm1\n\t"
            "movntq %%mm0, (%[d])\n\t"
            "movntq %%mm1, 8(%[d])\n\t"
            "movq 16(%[s]), %%mm2\n\t"
            "movq 24(%[s]), %%mm3\n\t"
            "movntq %%mm2, 16(%[d])\n\t"
            "movntq %%mm3, 24(%[d])\n\t"
            "movq 32(%[s]), %%mm4\n\t"
            "movq 40(%[s]), %%mm5\n\t"
            "movntq %%mm4, 32(%[d])\n\t"
            "movntq %%mm5, 40(%[d])\n\t"
            "movq 48(%[s]), %%mm6\n\t"
            "movq 56(%[s]), %%mm7\n\t"
            "movntq %%mm6, 48(%[d])\n\t"
            "movntq %%mm7, 56(%[d])\n\t"
            "add $64, %[s]\n\t"
            "add $64, %[d]\n\t"
            "dec %[blocks]\n\t"
            "jnz 1b"
            : [s] "+r"(s), [d] "+r"(d), [blocks] "+r"(blocks)
            :
            : "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "memory", "cc");
    }
    // Non-temporal stores must be ordered before anyone reads the frame.
    __asm__ volatile("sfence\n\temms" ::: "memory");
    CopyTail(d, s, n % 64);
    return length;
}

#else

// Never chosen here (the probe reports no features); kept so every name links.
uint32_t CopyRowMmx(void* pDst, const void* pSrc, uint32_t length) {
    return CopyRowPlain(pDst, pSrc, length);
}

uint32_t CopyRowMmxExt(void* pDst, const void* pSrc, uint32_t length) {
    return CopyRowPlain(pDst, pSrc, length);
}

#endif
