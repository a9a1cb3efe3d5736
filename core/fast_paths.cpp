#include "core/fast_paths.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/colour_tables.h"
#include "core/cpu_features.h"

namespace {

// One merged set per level: each level takes the kernels of its own set and falls back, member by
// member, to the lower levels' ones (SSE2 has no 24-bit kernels; SSSE3 no copy of its own; AVX-512
// only the kernels that gain from its width: the planar rows, the YUY2 to RGB rows and the 32-bit to
// YUY2 row).
enum Level { kSse2, kSsse3, kAvx2, kAvx512, kLevels };

BulkKernels g_Merged[kLevels];
BulkKernels g_MergedErms[kLevels];  // the same, copying with string moves where the set has such a copy
PlanarKernels g_PlanarMerged[kLevels];
// The AVX-512 level's planar set with the VNNI build's kernels over it, for processors with VNNI.
PlanarKernels g_PlanarVnni;
bool g_bHave[kLevels];
bool g_bHaveVnni;
std::once_flag g_once;
std::atomic<const BulkKernels*> g_pChosen{nullptr};
std::atomic<const PlanarKernels*> g_pPlanarChosen{nullptr};
std::atomic<bool> g_bForced{false};
uint32_t g_detected;  // the vector probe's bits, read once

void Overlay(BulkKernels& to, const BulkKernels& from) {
    BulkRowFn BulkKernels::*const kRows[] = {
        &BulkKernels::pfnYuy2ToRgb32,   &BulkKernels::pfnYuy2ToRgb24,   &BulkKernels::pfnYuy2ToRgb565,
        &BulkKernels::pfnRgb24ToYuy2,   &BulkKernels::pfnRgb32ToYuy2,   &BulkKernels::pfnRgb555ToYuy2,
        &BulkKernels::pfnRgb24ToRgb32,  &BulkKernels::pfnRgb24ToRgb565, &BulkKernels::pfnRgb32ToRgb24,
        &BulkKernels::pfnRgb32ToRgb565, &BulkKernels::pfnRgb555ToRgb32, &BulkKernels::pfnRgb555ToRgb24,
        &BulkKernels::pfnRgb555ToRgb565,
    };
    for (BulkRowFn BulkKernels::*m : kRows) {
        if (from.*m)
            to.*m = from.*m;
    }
    if (from.pfnCopyRow)
        to.pfnCopyRow = from.pfnCopyRow;
    if (from.pfnCopyRowErms)
        to.pfnCopyRowErms = from.pfnCopyRowErms;
    to.pszName = from.pszName;
}

void OverlayPlanar(PlanarKernels& to, const PlanarKernels& from) {
    for (uint32_t s = 0; s < kColourStandardCount; ++s) {
        for (uint32_t k = 0; k < kYuvKinds; ++k)
            for (uint32_t o = 0; o < kRgbOuts; ++o)
                if (from.toRgb[k][o][s])
                    to.toRgb[k][o][s] = from.toRgb[k][o][s];
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t o = 0; o < kRgbOuts; ++o)
                if (from.toRgb2[k][o][s])
                    to.toRgb2[k][o][s] = from.toRgb2[k][o][s];
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t i = 0; i < kRgbIns; ++i) {
                if (from.toPacked[k][i][s])
                    to.toPacked[k][i][s] = from.toPacked[k][i][s];
                if (from.to420[k][i][s])
                    to.to420[k][i][s] = from.to420[k][i][s];
            }
    }
    for (uint32_t a = 0; a < 2; ++a)
        for (uint32_t b = 0; b < 2; ++b) {
            if (from.packedTo420[a][b])
                to.packedTo420[a][b] = from.packedTo420[a][b];
            if (from.planarToPacked[a][b])
                to.planarToPacked[a][b] = from.planarToPacked[a][b];
        }
    if (from.pfnSwapPacked)
        to.pfnSwapPacked = from.pfnSwapPacked;
    if (from.pfnSplitChroma)
        to.pfnSplitChroma = from.pfnSplitChroma;
    if (from.pfnMergeChroma)
        to.pfnMergeChroma = from.pfnMergeChroma;
    to.pszName = from.pszName;
}

const BulkKernels* ChooseFor(uint32_t features) {
    // Each level also needs every level below it: the merged sets fall back on their kernels.
    int level = -1;
    if ((features & CPU_SSE2) && g_bHave[kSse2]) {
        level = kSse2;
        if ((features & CPU_SSSE3) && g_bHave[kSsse3]) {
            level = kSsse3;
            if ((features & CPU_AVX2) && g_bHave[kAvx2]) {
                level = kAvx2;
                if ((features & CPU_AVX512) && g_bHave[kAvx512])
                    level = kAvx512;
            }
        }
    }
    if (level < 0)
        return nullptr;
    return (features & CPU_ERMS) ? &g_MergedErms[level] : &g_Merged[level];
}

// The planar set of the chosen level, whichever of the level's two merged sets is chosen.
const PlanarKernels* PlanarFor(const BulkKernels* k, uint32_t features) {
    for (int i = 0; k && i < kLevels; ++i) {
        if (k == &g_Merged[i] || k == &g_MergedErms[i])
            return i == kAvx512 && (features & CPU_AVX512VNNI) && g_bHaveVnni ? &g_PlanarVnni : &g_PlanarMerged[i];
    }
    return nullptr;
}

void Choose(uint32_t features) {
    const BulkKernels* k = ChooseFor(features);
    g_pChosen.store(k, std::memory_order_relaxed);
    g_pPlanarChosen.store(PlanarFor(k, features), std::memory_order_relaxed);
}

void Init() {
    std::call_once(g_once, [] {
        // Every converter passes through here before its first row, so the scalar rows never read
        // unbuilt tables, whether or not a filter was constructed first: a program that links the
        // library calls converters directly.
        InitColourTables();
        const BulkKernels* const kSets[kLevels] = {g_pBulkSse2, g_pBulkSsse3, g_pBulkAvx2, g_pBulkAvx512};
        const PlanarKernels* const kPlanar[kLevels] = {g_pPlanarSse2, g_pPlanarSsse3, g_pPlanarAvx2, g_pPlanarAvx512};
        BulkKernels acc;
        std::memset(&acc, 0, sizeof acc);
        PlanarKernels planar;
        std::memset(&planar, 0, sizeof planar);
        for (int i = 0; i < kLevels; ++i) {
            g_bHave[i] = kSets[i] != nullptr;
            if (kSets[i])
                Overlay(acc, *kSets[i]);
            if (kPlanar[i])
                OverlayPlanar(planar, *kPlanar[i]);
            g_Merged[i] = acc;
            g_MergedErms[i] = acc;
            if (acc.pfnCopyRowErms)
                g_MergedErms[i].pfnCopyRow = acc.pfnCopyRowErms;
            g_PlanarMerged[i] = planar;
        }
        g_PlanarVnni = g_PlanarMerged[kAvx512];
        g_bHaveVnni = g_pPlanarAvx512Vnni != nullptr;
        if (g_bHaveVnni)
            OverlayPlanar(g_PlanarVnni, *g_pPlanarAvx512Vnni);
        g_detected = DetectVectorFeatures();
        Choose(g_detected);
    });
}

}  // namespace

void SetReferencePathForced(bool bForced) {
    Init();
    g_bForced.store(bForced, std::memory_order_relaxed);
}

bool IsReferencePathForced() {
    Init();
    return g_bForced.load(std::memory_order_relaxed);
}

void SelectFastPaths(uint32_t features) {
    Init();
    // Never a kernel this processor cannot run, whatever the caller asks for.
    Choose(features & g_detected);
}

const BulkKernels* CurrentFastKernels() {
    Init();
    if (g_bForced.load(std::memory_order_relaxed))
        return nullptr;
    return g_pChosen.load(std::memory_order_relaxed);
}

const char* FastPathName() {
    const BulkKernels* k = CurrentFastKernels();
    return k ? k->pszName : "reference";
}

const PlanarKernels* CurrentPlanarKernels() {
    Init();
    if (g_bForced.load(std::memory_order_relaxed))
        return nullptr;
    return g_pPlanarChosen.load(std::memory_order_relaxed);
}
