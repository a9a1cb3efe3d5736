/*
 * Runs conversions by calling the core in this process. Open chooses one of two routes, a
 * converter from the filter's table or a planar conversion, and starts the worker pool that both
 * share. Convert turns one frame into another on that route, and Stream repeats it between a
 * reader and a writer, one frame at a time on the calling thread. Open has to come before either,
 * and Close stops the pool and drops the route.
 */
#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "core/core.h"
#include "tools/zorconv/engine.h"
#include "tools/zorconv/planar_conversion.h"

namespace {

class CCoreEngine : public IFrameEngine {
  public:
    explicit CCoreEngine(long threads) : m_threadsAsked(threads) {}
    ~CCoreEngine() override { Close(); }

    const char* Name() const override { return "core"; }
    std::string Detail() const override { return "the conversion core called directly, no module"; }

    void Open(const VideoFormat& in, const VideoFormat& out) override {
        InitColourTables();
        SelectRowCopy();
        // The old workers stop before the state they work from is replaced, which lets an open
        // engine be opened again. Afterwards exactly one of m_pfn and m_planar is set.
        m_pool.Stop();
        m_pfn = nullptr;
        m_planar.reset();
        // The filter's own conversions run through the filter's table, the rest on the planar
        // converters.
        if (FilterConverts(in, out)) {
            // A YUY2 frame counts as top-down, as the filter counts it.
            const bool inTopDown = in.fmt == PixFmt::Yuy2 || in.bTopDown;
            const bool outTopDown = out.fmt == PixFmt::Yuy2 || out.bTopDown;
            m_pfn = FindConverter(*Info(in.fmt).pSubtype, *Info(out.fmt).pSubtype, inTopDown == outTopDown);
            if (!m_pfn)
                Fail("", std::string("unsupported conversion: ") + ::Name(in.fmt) + " to " + ::Name(out.fmt),
                     kExitUsage);
            // Bottom-up RGB into YUY2 gives false against true, so the converter flips: with 480
            // rows, source row 0 lands in row 479.
            m_bFlip = inTopDown != outTopDown;
        } else {
            m_planar.emplace(in, out);
        }
        m_planarName = m_planar ? m_planar->Name() : "";
        m_in = in;
        m_out = out;
        // The workers run while the engine is open; a system that refuses threads leaves fewer.
        m_pool.Start(CoreThreads(m_threadsAsked) - 1);
    }

    std::string Converter() const override {
        if (!m_planarName.empty())
            return m_planarName;
        const char* n = m_pfn ? ConverterName(m_pfn) : nullptr;
        return n ? n : "?";
    }

    // Does not apply the flips a StreamJob asks for; those belong to Stream.
    void Convert(const uint8_t* pIn, uint8_t* pOut) override {
        if (m_planar) {
            m_planar->Convert(pIn, pOut, &m_pool);
            return;
        }
        const FrameJob job = {m_pfn, m_bFlip, pIn, m_in.width, m_in.height, int32_t(FrameStride(m_in)),
                              pOut, int32_t(FrameStride(m_out))};
        // Bytes read plus bytes written per row, so the number of bands reflects the work in the
        // frame as well as its height.
        const uint64_t rowBytes = uint64_t(FrameStride(m_in)) + FrameStride(m_out);
        ConvertInBands(&m_pool, job, UsefulBands(m_in.height, rowBytes, m_pool.Workers() + 1));
    }

    uint64_t Stream(const StreamJob& job) override {
        // One buffer for each side serves the whole stream, so a frame must be written before the
        // next is read.
        std::vector<uint8_t> src(FrameBytes(m_in)), dst(FrameBytes(m_out));
        uint64_t n = 0;
        // The limit is tested first, so no frame beyond maxFrames is taken from the reader.
        while (n < job.maxFrames && job.pReader->ReadFrame(src.data())) {
            if (job.bFlipIn)
                FlipRows(src.data(), FrameStride(m_in), m_in.height);
            Convert(src.data(), dst.data());
            if (job.bFlipOut)
                FlipRows(dst.data(), FrameStride(m_out), m_out.height);
            job.pWriter->WriteFrame(dst.data());
            if (job.progress)
                job.progress(++n);
            else
                ++n;
        }
        return n;
    }

    long Threads() const override { return long(m_pool.Workers()) + 1; }

    void Close() override {
        m_pool.Stop();
        m_pfn = nullptr;
        m_planar.reset();
    }

  private:
    long m_threadsAsked;
    CWorkerPool m_pool;
    ConvertFn m_pfn = nullptr;
    bool m_bFlip = false;  // the filter's converter puts source row r into row height - 1 - r
    std::optional<CPlanarConversion> m_planar;
    std::string m_planarName;  // kept after Close, as the filter's converter is
    VideoFormat m_in, m_out;
};

}  // namespace

// A positive request is taken as it is, without the cap; a negative one means a single thread.
// Zero asks for the automatic count, where hardware_concurrency may return 0 for unknown and the
// clamp raises that to 1.
uint32_t CoreThreads(long asked) {
    if (asked > 0)
        return uint32_t(asked);
    if (asked < 0)
        return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kAutomaticThreadCap);
}

std::unique_ptr<IFrameEngine> MakeCoreEngine(long threads) { return std::make_unique<CCoreEngine>(threads); }
