// zorconv bench: frames per second of each conversion through the filter in the graph (or the
// core), both row orders, on synthetic frames, so users can see what the filter does on their
// machine. A conversion the filter does not take runs as convert runs it: on the core's planar
// converter, in the graph through the converter filter standing in the filter's place. Nothing is
// read or written per frame: the source fills each of its buffers once and the sink drops what it
// receives, so the figure is the conversion and the graph's own cost, once streaming: a few
// warm-up frames go through first and are not counted.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "tools/zorconv/commands.h"
#include "tools/zorconv/planar_conversion.h"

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
    bool bOnCore = false;  // not a conversion the filter takes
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

// Whether `in` to `out` in the given row relation and standard has a converter, looked up where
// convert would run it: the filter's table for the filter's conversions, the planar converters
// for the rest.
bool Offered(PixFmt in, PixFmt out, bool same, ColourStandard colour, bool* pOnCore) {
    VideoFormat vin, vout;
    BenchOrders(in, out, same, &vin, &vout);
    vin.colour = vout.colour = colour;
    *pOnCore = !FilterConverts(vin, vout);
    if (!*pOnCore)
        return FindConverter(*Info(in).pSubtype, *Info(out).pSubtype, same) != nullptr;
    return FindPlanarConverter(Info(in).layout, Info(out).layout, same, ConversionStandard(vin, vout)) != nullptr;
}

// The standard a row's colours are computed in; empty where it computes none (both sides RGB, or
// both YUV).
std::string RowStandard(const BenchRow& r, ColourStandard colour) {
    return IsYuv(r.in) != IsYuv(r.out) ? StandardName(colour) : "";
}

}  // namespace

void BenchOrders(PixFmt in, PixFmt out, bool bSame, VideoFormat* pIn, VideoFormat* pOut) {
    // RGB frames bottom-up as a DIB stores them; a YUV side is top-down and sets the other.
    const bool inYuv = IsYuv(in), outYuv = IsYuv(out);
    pIn->fmt = in;
    pOut->fmt = out;
    pIn->bTopDown = inYuv || (outYuv && bSame);
    pOut->bTopDown = outYuv || (bSame ? pIn->bTopDown : !pIn->bTopDown);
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
    const uint32_t width = o.bHaveSize ? o.width : 1920, height = o.bHaveSize ? o.height : 1080;
    if (o.frames == 0)
        Fail("", "--frames: at least one frame", kExitUsage);
    const uint64_t frames = o.frames != UINT64_MAX ? o.frames : DefaultFrames(width, height);
    // The standard belongs to the YUV side, as in convert: a named pair without one is refused.
    const bool bStandard = o.colour != kDefaultColourStandard;
    if (bStandard && o.bHaveFrom && o.bHaveTo && !IsYuv(o.from) && !IsYuv(o.to))
        Fail("", "colour standard " + StandardName(o.colour) + " (--matrix, --range): " + Name(o.from) + " to " +
                     Name(o.to) + " has no YUV side to apply it to",
             kExitUsage);

    // Without --from and --to, the module's own conversions, as formats lists them; naming a side
    // selects among every conversion convert can do, the core's included.
    std::vector<std::pair<PixFmt, PixFmt>> pairs;
    if (!o.bHaveFrom && !o.bHaveTo) {
        size_t count = 0;
        const ConversionEntry* table = GetConversionTable(&count);
        for (size_t i = 0; i < count; ++i) {
            PixFmt in, out;
            if (table[i].bSameOrientation && PixFmtFromSubtype(table[i].subtypeIn, &in) &&
                PixFmtFromSubtype(table[i].subtypeOut, &out))
                pairs.emplace_back(in, out);
        }
    } else {
        for (uint32_t i = 0; i < kPixFmtCount; ++i)
            for (uint32_t j = 0; j < kPixFmtCount; ++j)
                if (Info(PixFmt(i)).bInput && Info(PixFmt(j)).bOutput)
                    pairs.emplace_back(PixFmt(i), PixFmt(j));
    }
    std::vector<BenchRow> rows;
    for (const auto& [in, out] : pairs) {
        if ((o.bHaveFrom && in != o.from) || (o.bHaveTo && out != o.to))
            continue;
        if (bStandard && !IsYuv(in) && !IsYuv(out))
            continue;
        for (bool same : {true, false}) {
            if (!same && IsYuv(in) && IsYuv(out))
                continue;  // both YUV frames are top-down: there is no opposite order
            BenchRow r;
            r.in = in;
            r.out = out;
            r.bSame = same;
            if (Offered(in, out, same, o.colour, &r.bOnCore))
                rows.push_back(r);
        }
    }
    if (rows.empty())
        Fail("", "zorconv converts nothing from " + std::string(o.bHaveFrom ? Name(o.from) : "any format") + " to " +
                     (o.bHaveTo ? Name(o.to) : "any format") + (bStandard ? " in " + StandardName(o.colour) : ""),
             kExitUsage);
    for (const BenchRow& r : rows) {
        std::string why;
        for (PixFmt f : {r.in, r.out})
            if (!WidthFits(f, width))
                Fail("", std::string("--size: ") + Name(f) + " needs an even width, got " + std::to_string(width),
                     kExitUsage);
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
        in.colour = out.colour = o.colour;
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
            const std::string standard = RowStandard(r, o.colour);
            std::printf("%s\n  {\"from\": \"%s\", \"to\": \"%s\", \"order\": \"%s\", \"converter\": \"%s\", "
                        "\"threads\": %ld, \"engine\": \"%s\", \"fps\": %.1f, \"standard\": %s}",
                        first ? "" : ",", Name(r.in), Name(r.out), r.bSame ? "same" : "opposite", r.converter.c_str(),
                        r.threads, engine->Name(), std::isfinite(r.fps) ? r.fps : 0.0,
                        standard.empty() ? "null" : ("\"" + standard + "\"").c_str());
            first = false;
        }
        std::printf("%s]\n", first ? "" : "\n");
    } else {
        std::printf("\n%-7s %-7s %-9s %-19s %7s %-6s %10s %9s  %s\n", "from", "to", "order", "converter", "threads",
                    "engine", "fps", "ms/frame", "standard");
        bool bAnyOnCore = false;
        for (const BenchRow& r : rows) {
            if (!r.error.empty()) {
                std::printf("%-7s %-7s %-9s FAILED: %s\n", Name(r.in), Name(r.out), r.bSame ? "same" : "opposite",
                            r.error.c_str());
                continue;
            }
            // In the graph, a conversion the filter does not take runs in the converter filter.
            const bool mark = r.bOnCore && std::strcmp(engine->Name(), "graph") == 0;
            bAnyOnCore = bAnyOnCore || mark;
            const std::string standard = RowStandard(r, o.colour);
            std::printf("%-7s %-7s %-9s %-19s %7ld %-6s %10.1f %9.3f  %s\n", Name(r.in), Name(r.out),
                        r.bSame ? "same" : "opposite", (r.converter + (mark ? "*" : "")).c_str(), r.threads,
                        engine->Name(), r.fps, r.fps > 0 ? 1000.0 / r.fps : 0.0,
                        standard.empty() ? "-" : standard.c_str());
        }
        std::printf("\nthreads: threads converting each frame as the filter reports them (0: its automatic choice), or as the\n"
                    "core runs them\n");
        if (bAnyOnCore)
            std::printf("*: the filter does not take it: the core's converter runs in the filter's place in the graph\n");
    }
    for (const BenchRow& r : rows)
        if (!r.error.empty())
            std::fprintf(stderr, "zorconv: bench: %s to %s (%s rows): %s\n", Name(r.in), Name(r.out),
                         r.bSame ? "same" : "opposite", r.error.c_str());
    return bAllRan ? kExitOk : kExitFailed;
}
