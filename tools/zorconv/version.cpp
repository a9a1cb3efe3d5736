// zorconv version: the release, what the processor probes found, the kernels the conversions run and
// the module zorconv would load. The module holds its own copy of the core and makes the same choice
// from the same probes; only zorconv's own core follows ZORCONV_FORCE_REFERENCE.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/core.h"
#include "tools/zorconv/commands.h"
#include "zorconv/version.h"

namespace {

std::string FeatureNames(uint32_t features) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kFeatures[] = {
        {CPU_MMX, "mmx"},     {CPU_MMXEXT, "mmxext"}, {CPU_SSE, "sse"},       {CPU_SSE2, "sse2"},
        {CPU_SSSE3, "ssse3"}, {CPU_AVX2, "avx2"},     {CPU_ERMS, "erms"},     {CPU_AVX512, "avx512"},
        {CPU_AVX512VNNI, "avx512vnni"},               {CPU_3DNOW, "3dnow"},   {CPU_3DNOWEXT, "3dnowext"},
        {CPU_TSC, "tsc"},
    };
    std::string s;
    for (const auto& f : kFeatures)
        if (features & f.bit)
            s += (s.empty() ? "" : " ") + std::string(f.name);
    return s.empty() ? "none" : s;
}

const char* RowCopyName(RowCopyFn pfn) {
    if (pfn == CopyRowMmxExt)
        return "CopyRowMmxExt";
    if (pfn == CopyRowMmx)
        return "CopyRowMmx";
    return "CopyRowPlain";
}

}  // namespace

int RunVersion(const Options& o) {
    if (!o.args.empty())
        Fail("", "version takes no arguments", kExitUsage);
    const uint32_t features = DetectCpuFeatures();
    std::printf("zorconv %s\n", ZORCONV_VERSION);
    std::printf("processor: %s\n", FeatureNames(features | DetectVectorFeatures()).c_str());
    const bool bForced = IsReferencePathForced();
    SetReferencePathForced(false);
    const char* pszChosen = FastPathName();
    SetReferencePathForced(bForced);
    if (bForced)
        std::printf("kernels:   %s in the module; reference rows in zorconv's own core (ZORCONV_FORCE_REFERENCE)\n",
                    pszChosen);
    else
        std::printf("kernels:   %s\n", pszChosen);
    std::printf("row copy:  %s\n", RowCopyName(ChooseRowCopy(features)));
    const std::string module = o.modulePath.empty() ? DefaultModulePath() : o.modulePath;
    char abs[PATH_MAX];
    if (realpath(module.c_str(), abs))
        std::printf("module:    %s\n", abs);
    else
        std::printf("module:    %s (not found%s)\n", module.c_str(),
                    o.modulePath.empty() ? ": conversions use the core" : "");
    return kExitOk;
}
