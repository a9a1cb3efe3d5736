// The threads that convert each frame in bands of whole rows: the filter's thread-count setting, the
// worker pool that runs while the filter streams, and the per-frame call that decides whether a
// frame is worth splitting.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "platform/win32.h"

class CFrameThreads {
public:
    // The largest count a caller may ask for.
    static constexpr LONG kMaxThreads = 64;
    // The automatic count stops at the core's cap (core/frame_bands.h).
    static constexpr LONG kAutomaticCap = LONG(kAutomaticThreadCap);

    // 0 chooses the count automatically when streaming starts, 1 converts on the streaming thread
    // alone, n converts with the streaming thread and n - 1 workers. E_INVALIDARG outside 0 ...
    // kMaxThreads. The caller holds the filter stopped.
    HRESULT SetCount(LONG lThreads);
    // The setting, 0 for automatic.
    LONG Count() const { return m_lThreads; }
    // How many threads a frame may use with this setting: the setting itself, or the processors the
    // process may use, at most kAutomaticCap.
    LONG ThreadsToUse() const;

    // When streaming starts: the workers for ThreadsToUse(). A system that refuses threads leaves
    // fewer of them (or only the streaming thread), never a failure.
    void Start();
    // When streaming stops: every worker has returned when this does.
    void Stop();
    // Workers running now.
    uint32_t Workers() const { return m_pool.Workers(); }
    // The least work a band must carry (kMinBandBytes); tests lower it to split small frames.
    void SetMinBandBytes(uint64_t cbMinBand) { m_cbMinBand = cbMinBand; }

    // Converts one frame with the converter and geometry the caller passes for this frame: in bands
    // on the workers when the frame is large enough to gain, else in one call on this thread.
    void Convert(ConvertFn pfnConvert, const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                 uint8_t* pDst, int32_t dstStride);

private:
    LONG m_lThreads = 0;
    uint64_t m_cbMinBand = kMinBandBytes;
    CWorkerPool m_pool;
    // The orientation of the last converter split, looked up again only when the converter changes.
    ConvertFn m_pfnKnown = nullptr;
    bool m_bKnownInTable = false;
    bool m_bKnownFlip = false;
};

// The processors this process may run on (at least 1).
LONG AvailableProcessors();
