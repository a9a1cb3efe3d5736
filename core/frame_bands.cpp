#include "core/frame_bands.h"

#include <algorithm>
#include <cstddef>

RowBand FrameBand(uint32_t height, uint32_t bands, uint32_t index, uint32_t block) {
    bands = std::max(bands, 1u);
    block = std::max(block, 1u);
    const uint64_t blocks = (uint64_t(height) + block - 1) / block;
    // Spread the blocks evenly: band i takes blocks [i * blocks / bands, (i + 1) * blocks / bands).
    const uint64_t firstBlock = uint64_t(index) * blocks / bands;
    const uint64_t endBlock = (uint64_t(index) + 1) * blocks / bands;
    const uint64_t first = std::min<uint64_t>(firstBlock * block, height);
    const uint64_t end = std::min<uint64_t>(endBlock * block, height);
    return {uint32_t(first), uint32_t(end - first)};
}

void ConvertBand(const FrameJob& job, RowBand band) {
    if (band.count == 0)
        return;
    // A flip sends the band's rows to the mirrored range: source rows first ... first + count - 1
    // land in destination rows height - first - count ... height - first - 1, in reverse order,
    // which is the same converter's flip over that sub-frame.
    const uint32_t dstFirst = job.bFlip ? job.height - band.first - band.count : band.first;
    job.pfnConvert(job.pSrc + ptrdiff_t(band.first) * job.srcStride, job.width, band.count, job.srcStride,
                   job.pDst + ptrdiff_t(dstFirst) * job.dstStride, job.dstStride);
}

uint32_t UsefulBands(uint32_t height, uint64_t rowBytes, uint32_t threads, uint32_t block, uint64_t minBandBytes) {
    block = std::max(block, 1u);
    const uint64_t blocks = (uint64_t(height) + block - 1) / block;
    const uint64_t bySize = uint64_t(height) * rowBytes / std::max<uint64_t>(minBandBytes, 1);
    const uint64_t bands = std::min<uint64_t>({uint64_t(threads), blocks, bySize});
    return bands ? uint32_t(bands) : 1;
}

namespace {

struct BandRun {
    const FrameJob* pJob;
    uint32_t bands;
};

void RunBand(void* pContext, uint32_t index) {
    const BandRun& run = *static_cast<const BandRun*>(pContext);
    ConvertBand(*run.pJob, FrameBand(run.pJob->height, run.bands, index));
}

}  // namespace

void ConvertInBands(CWorkerPool* pPool, const FrameJob& job, uint32_t bands) {
    if (bands <= 1 || !pPool || pPool->Workers() == 0) {
        job.pfnConvert(job.pSrc, job.width, job.height, job.srcStride, job.pDst, job.dstStride);
        return;
    }
    BandRun run = {&job, bands};
    pPool->Run(bands, RunBand, &run);
}
