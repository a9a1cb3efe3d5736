#include "filter/frame_threads.h"

#include <algorithm>
#include <thread>

LONG AvailableProcessors()
{
    DWORD_PTR process = 0, system = 0;
    LONG count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process; process &= process - 1)
            ++count;
    }
    // A process allowed on more processors than the mask can show (or a failed query) falls back
    // to what the system reports.
    if (count == 0 || count == LONG(sizeof(DWORD_PTR) * 8))
        count = std::max<LONG>(count, LONG(std::thread::hardware_concurrency()));
    return std::max<LONG>(count, 1);
}

HRESULT CFrameThreads::SetCount(LONG lThreads)
{
    if (lThreads < 0 || lThreads > kMaxThreads)
        return E_INVALIDARG;
    m_lThreads = lThreads;
    return S_OK;
}

LONG CFrameThreads::ThreadsToUse() const
{
    if (m_lThreads > 0)
        return m_lThreads;
    return std::min(AvailableProcessors(), kAutomaticCap);
}

void CFrameThreads::Start()
{
    m_pool.Start(uint32_t(ThreadsToUse() - 1));
}

void CFrameThreads::Stop()
{
    m_pool.Stop();
}

void CFrameThreads::Convert(ConvertFn pfnConvert, const uint8_t* pSrc, uint32_t width, uint32_t height,
                            int32_t srcStride, uint8_t* pDst, int32_t dstStride)
{
    const uint32_t threads = m_pool.Workers() + 1;
    uint32_t bands = 1;
    if (threads > 1) {
        // What the converter touches per row is at most the two strides; near enough to size bands.
        const uint64_t rowBytes = uint64_t(uint32_t(srcStride)) + uint64_t(uint32_t(dstStride));
        bands = UsefulBands(height, rowBytes, threads, 1, m_cbMinBand);
    }
    if (bands > 1 && pfnConvert != m_pfnKnown) {
        bool bSame = true;
        m_bKnownInTable = FindConverterOrientation(pfnConvert, &bSame);
        m_bKnownFlip = !bSame;
        m_pfnKnown = pfnConvert;
    }
    // A converter the table does not hold has no known row order to split by.
    if (bands <= 1 || !m_bKnownInTable) {
        pfnConvert(pSrc, width, height, srcStride, pDst, dstStride);
        return;
    }
    const FrameJob job = {pfnConvert, m_bKnownFlip, pSrc, width, height, srcStride, pDst, dstStride};
    ConvertInBands(&m_pool, job, bands);
}
