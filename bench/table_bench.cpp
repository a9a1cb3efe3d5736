// Our converters: every row of the conversion table at every size, reached through FindConverter
// as the filter reaches them.
#include "bench/frames.h"

namespace bench {

void RegisterTable() {
    size_t count = 0;
    const ConversionEntry* table = GetConversionTable(&count);
    for (size_t i = 0; i < count; ++i) {
        const ConversionEntry e = table[i];
        for (const Size& s : Sizes()) {
            benchmark::RegisterBenchmark(
                BenchName("zorconv", ConversionName(e.subtypeIn, e.subtypeOut, e.bSameOrientation), s).c_str(),
                [e, s](benchmark::State& state) {
                    Frames f(e.subtypeIn, e.subtypeOut, s);
                    const ConvertFn fn = FindConverter(e.subtypeIn, e.subtypeOut, e.bSameOrientation);
                    for (auto _ : state) {
                        fn(f.src.Data(), s.width, s.height, f.srcStride, f.dst.Data(), f.dstStride);
                        benchmark::ClobberMemory();
                    }
                    Account(state, f);
                })
                ->Apply(Configure);
        }
    }
}

}  // namespace bench
