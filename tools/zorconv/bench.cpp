// zorconv bench: frames per second of each conversion through the filter in the graph (or the
// core), both row orders, on synthetic frames, so users can see what the filter does on their
// machine. Nothing is read or written per frame: the source fills each of its buffers once and
// the sink drops what it receives, so the figure is the conversion and the graph's own cost, once
// streaming: a few warm-up frames go through first and are not counted.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "tools/zorconv/commands.h"

namespace {

// Frames of noise: each buffer the engine hands over is filled the first time it is seen and
// left as it is afterwards, so the source costs nothing per frame once its buffers are known.
class CSyntheticReader : public IFrameReader {
  public:
    explicit CSyntheticReader(const VideoFormat& vf) : m_format(vf) {}
    const VideoFormat& Format() const override { return m_format; }
    bool ReadFrame(uint8_t* pFrame) override {
        for (const uint8_t* p : m_seen)
            if (p == pFrame)
                return true;
        if (m_seen.size() < 64)
            m_seen.push_back(pFrame);
        uint32_t x = 0x9E3779B9u ^ uint32_t(m_seen.size());
        const size_t n = FrameBytes(m_format);
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            pFrame[i] = uint8_t(x);
        }
        return true;
    }

  private:
    VideoFormat m_format;
    std::vector<const uint8_t*> m_seen;
};

// Drops every frame, noting when the first frame after the warm-up and the last one arrived.
class CTimingWriter : public IFrameWriter {
  public:
    // Frames that fill the buffers and start the threads: every engine's first frames pay for
    // touching fresh memory, which a long stream never sees again.
    static constexpr uint64_t kWarmup = 4;

    void WriteFrame(const uint8_t*) override {
        const auto now = std::chrono::steady_clock::now();
        if (m_count++ == kWarmup)
            m_first = now;
        m_last = now;
    }
    void Finish() override {}
    // Frames per second between the end of the warm-up and the last frame; 0 when the stream was
    // too short to tell.
    double Fps() const {
        const double seconds = std::chrono::duration<double>(m_last - m_first).count();
        return m_count > kWarmup + 1 && seconds > 0 ? double(m_count - 1 - kWarmup) / seconds : 0;
    }

  private:
    uint64_t m_count = 0;
    std::chrono::steady_clock::time_point m_first, m_last;
};

struct BenchRow {
    PixFmt in, out;
    bool bSame;
    std::string converter;
    long threads = 1;
    double fps = 0;
    std::string error;
};

// Frames a conversion gets by default: about 400 million pixels, so each row takes a fraction of
// a second at any size.
uint64_t DefaultFrames(uint32_t width, uint32_t height) {
    const uint64_t n = 400000000ull / (uint64_t(width) * height);
    return n < 10 ? 10 : n > 20000 ? 20000 : n;
}

}  // namespace

void BenchOrders(PixFmt in, PixFmt out, bool bSame, VideoFormat* pIn, VideoFormat* pOut) {
    // RGB frames bottom-up as a DIB stores them; a YUY2 side is top-down and sets the other.
    const bool inYuy2 = in == PixFmt::Yuy2, outYuy2 = out == PixFmt::Yuy2;
    pIn->fmt = in;
    pOut->fmt = out;
    pIn->bTopDown = inYuy2 || (outYuy2 && bSame);
    pOut->bTopDown = outYuy2 || (bSame ? pIn->bTopDown : !pIn->bTopDown);
}

double MeasureStreamFps(IFrameEngine& engine, const VideoFormat& in, uint64_t frames) {
    CSyntheticReader reader(in);
    CTimingWriter writer;
    StreamJob job;
    job.pReader = &reader;
    job.pWriter = &writer;
    job.maxFrames = frames + CTimingWriter::kWarmup;
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t n = engine.Stream(job);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double fps = writer.Fps();
    return fps > 0 ? fps : seconds > 0 ? double(n) / seconds : 0;
}

int RunBench(const Options& o) {
    if (!o.args.empty())
        Fail("", "bench takes no file names", kExitUsage);
    if (o.bHaveFrom && !Info(o.from).bInput)
        Fail("", std::string("--from ") + Name(o.from) + " is an output format only", kExitUsage);
    if (o.bHaveTo && !Info(o.to).bOutput)
        Fail("", std::string("--to ") + Name(o.to) + " is an input format only", kExitUsage);
    if (o.colour != kDefaultColourStandard)
        Fail("", "bench measures the module's conversions, which are bt601 full: drop --matrix and --range",
             kExitUsage);
    const uint32_t width = o.bHaveSize ? o.width : 1920, height = o.bHaveSize ? o.height : 1080;
    if (o.frames == 0)
        Fail("", "--frames: at least one frame", kExitUsage);
    const uint64_t frames = o.frames != UINT64_MAX ? o.frames : DefaultFrames(width, height);

    size_t count = 0;
    const ConversionEntry* table = GetConversionTable(&count);
    std::vector<BenchRow> rows;
    for (size_t i = 0; i < count; ++i) {
        BenchRow r;
        if (!table[i].bSameOrientation || !PixFmtFromSubtype(table[i].subtypeIn, &r.in) ||
            !PixFmtFromSubtype(table[i].subtypeOut, &r.out))
            continue;
        if ((o.bHaveFrom && r.in != o.from) || (o.bHaveTo && r.out != o.to))
            continue;
        for (bool same : {true, false}) {
            if (!same && r.in == PixFmt::Yuy2 && r.out == PixFmt::Yuy2)
                continue;  // both YUY2 frames are top-down: there is no opposite order
            r.bSame = same;
            rows.push_back(r);
        }
    }
    if (rows.empty())
        Fail("", "the module offers no conversion from " + std::string(o.bHaveFrom ? Name(o.from) : "any format") +
                     " to " + (o.bHaveTo ? Name(o.to) : "any format"),
             kExitUsage);
    for (const BenchRow& r : rows) {
        std::string why;
        if (!WidthFits(r.in, width) || !WidthFits(r.out, width))
            Fail("", "--size: yuy2 needs an even width, got " + std::to_string(width), kExitUsage);
        if (!CheckFrameSize(r.in, width, height, &why) || !CheckFrameSize(r.out, width, height, &why))
            Fail("", "--size: " + why, kExitUsage);
    }

    std::string why;
    std::unique_ptr<IFrameEngine> engine = MakeEngine(o, &why);
    if (!o.bJson)
        std::printf("zorconv bench: %ux%u, %llu frames a conversion, %s engine: %s%s%s\n", width, height,
                    (unsigned long long)frames, engine->Name(), engine->Detail().c_str(), why.empty() ? "" : "; ",
                    why.c_str());
    bool bAllRan = true;
    for (BenchRow& r : rows) {
        VideoFormat in, out;
        in.width = out.width = width;
        in.height = out.height = height;
        BenchOrders(r.in, r.out, r.bSame, &in, &out);
        try {
            engine->Open(in, out);
            r.converter = engine->Converter();
            r.threads = engine->Threads();
            r.fps = MeasureStreamFps(*engine, in, frames);
        } catch (const ToolError& e) {
            // A conversion that does not run is reported in its row; the others still run.
            engine->Close();
            r.error = e.what();
            bAllRan = false;
            // A setting the module refuses would fail every row alike.
            if (e.exitCode == kExitUsage && o.threads >= 0)
                throw;
        }
    }

    if (o.bJson) {
        std::printf("[");
        bool first = true;
        for (const BenchRow& r : rows) {
            if (!r.error.empty())
                continue;
            std::printf("%s\n  {\"from\": \"%s\", \"to\": \"%s\", \"order\": \"%s\", \"converter\": \"%s\", "
                        "\"threads\": %ld, \"engine\": \"%s\", \"fps\": %.1f}",
                        first ? "" : ",", Name(r.in), Name(r.out), r.bSame ? "same" : "opposite", r.converter.c_str(),
                        r.threads, engine->Name(), std::isfinite(r.fps) ? r.fps : 0.0);
            first = false;
        }
        std::printf("%s]\n", first ? "" : "\n");
    } else {
        std::printf("\n%-7s %-7s %-9s %-18s %7s %-6s %10s %9s\n", "from", "to", "order", "converter", "threads",
                    "engine", "fps", "ms/frame");
        for (const BenchRow& r : rows) {
            if (!r.error.empty()) {
                std::printf("%-7s %-7s %-9s FAILED: %s\n", Name(r.in), Name(r.out), r.bSame ? "same" : "opposite",
                            r.error.c_str());
                continue;
            }
            std::printf("%-7s %-7s %-9s %-18s %7ld %-6s %10.1f %9.3f\n", Name(r.in), Name(r.out),
                        r.bSame ? "same" : "opposite", r.converter.c_str(), r.threads, engine->Name(), r.fps,
                        r.fps > 0 ? 1000.0 / r.fps : 0.0);
        }
        std::printf("\nthreads: threads converting each frame as the filter reports them (0: its automatic choice)\n");
    }
    for (const BenchRow& r : rows)
        if (!r.error.empty())
            std::fprintf(stderr, "zorconv: bench: %s to %s (%s rows): %s\n", Name(r.in), Name(r.out),
                         r.bSame ? "same" : "opposite", r.error.c_str());
    return bAllRan ? kExitOk : kExitFailed;
}
