/*
 * Converts frames on the calling thread by calling the conversion core directly. Open chooses one
 * of two routes: a function from the core's table for pairs the filter takes, or a planar
 * converter object for the rest. Convert then runs the route that is set, and Stream repeats it
 * between a job's reader and writer, using one input and one output buffer for the whole run. Open
 * must have succeeded before Convert or Stream is called, and Close drops both routes.
 */
#include <optional>
#include <vector>

#include "core/core.h"
#include "tools/zorconv/engine.h"
#include "tools/zorconv/planar_conversion.h"

namespace {

class CCoreEngine : public IFrameEngine {
  public:
    const char* Name() const override { return "core"; }
    std::string Detail() const override { return "the conversion core called directly, no module"; }

    void Open(const VideoFormat& in, const VideoFormat& out) override {
        InitColourTables();
        SelectRowCopy();
        // Convert tests m_planar first, so a planar converter left from an earlier Open would win
        // over a newly chosen m_pfn.
        m_pfn = nullptr;
        m_planar.reset();
        // The filter's own conversions run through the filter's table, the rest on the planar
        // converters.
        if (FilterConverts(in, out)) {
            // A YUY2 frame counts as top-down, as the filter counts it.
            const bool inTopDown = in.fmt == PixFmt::Yuy2 || in.bTopDown;
            const bool outTopDown = out.fmt == PixFmt::Yuy2 || out.bTopDown;
            // Only whether the two row orders agree matters to the lookup: bottom-up RGB24 to YUY2
            // compares false with true and asks for the opposite-order converter.
            m_pfn = FindConverter(*Info(in.fmt).pSubtype, *Info(out.fmt).pSubtype, inTopDown == outTopDown);
            if (!m_pfn)
                Fail("", std::string("unsupported conversion: ") + ::Name(in.fmt) + " to " + ::Name(out.fmt),
                     kExitUsage);
        } else {
            m_planar.emplace(in, out);
        }
        m_planarName = m_planar ? m_planar->Name() : "";
        m_in = in;
        m_out = out;
    }

    std::string Converter() const override {
        if (!m_planarName.empty())
            return m_planarName;
        const char* n = m_pfn ? ConverterName(m_pfn) : nullptr;
        return n ? n : "?";
    }

    void Convert(const uint8_t* pIn, uint8_t* pOut) override {
        if (m_planar)
            m_planar->Convert(pIn, pOut);
        else
            m_pfn(pIn, m_in.width, m_in.height, int32_t(FrameStride(m_in)), pOut, int32_t(FrameStride(m_out)));
    }

    uint64_t Stream(const StreamJob& job) override {
        std::vector<uint8_t> src(FrameBytes(m_in)), dst(FrameBytes(m_out));
        uint64_t n = 0;
        // The limit is tested before the read, so no frame beyond maxFrames is taken from the
        // reader.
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

    long Threads() const override { return 1; }

    void Close() override {
        m_pfn = nullptr;
        m_planar.reset();
    }

  private:
    ConvertFn m_pfn = nullptr;
    std::optional<CPlanarConversion> m_planar;
    std::string m_planarName;  // kept after Close, as the filter's converter is
    VideoFormat m_in, m_out;
};

}  // namespace

std::unique_ptr<IFrameEngine> MakeCoreEngine() { return std::make_unique<CCoreEngine>(); }
