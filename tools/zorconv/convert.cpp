/*
 * Picks a reader for an input and runs the convert, info and formats subcommands. RunConvert
 * checks the options and the input's format first, then opens an engine, builds a writer and hands
 * both ends to the engine's Stream, which pulls the frames through. Two pairs of formats travel
 * through it: in and out describe the frames as they are stored, inEngine and outEngine what the
 * engine is told, and they differ where a YUY2 side has to be flipped outside the converter.
 * RunInfo opens its file through the same OpenReader, so --from and --size are held to the same
 * rules there.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/core.h"
#include "tools/zorconv/avi_reader.h"
#include "tools/zorconv/avi_writer.h"
#include "tools/zorconv/bmp_io.h"
#include "tools/zorconv/commands.h"
#include "tools/zorconv/planar_conversion.h"
#include "tools/zorconv/raw_io.h"

namespace {

enum class Container { Raw, Avi, Bmp };

// Goes by the name alone and opens nothing. Raw is the fallback for standard streams, for a
// missing extension and for an unknown one, so "clip.yuv" and "-" both give Raw. An AVI arriving
// on standard input is therefore Raw here, and callers that care look at the reader's type
// instead.
Container ContainerOf(const std::string& path) {
    if (IsStdio(path))
        return Container::Raw;
    std::string ext = Extension(path);
    return ext == "avi" ? Container::Avi : ext == "bmp" ? Container::Bmp : Container::Raw;
}

// Said after a frame count when an AVI's empty frame chunks before its first frame were left out.
std::string SkippedNote(uint64_t skipped) {
    // The text starts with its own space and is empty for zero, so callers append it straight
    // after the count.
    if (skipped == 0)
        return "";
    return " (" + std::to_string(skipped) + " empty frame chunk" + (skipped == 1 ? "" : "s") +
           " before the first frame skipped)";
}

const char* ContainerName(Container c) { return c == Container::Avi ? "AVI" : c == Container::Bmp ? "BMP" : "raw"; }

// A progress bar on standard error, shown only on a terminal and once the work has taken a while.
class CProgress {
  public:
    // Without a terminal on descriptor 2 the bar stays off, which keeps control characters out of
    // a redirected log.
    CProgress(bool enabled, uint64_t total) : m_bEnabled(enabled && isatty(2)), m_total(total) {}
    // Clears the bar when an exception unwinds through the conversion too, so it does not share a
    // line with the error message.
    ~CProgress() { Done(); }
    void Update(uint64_t done) {
        if (!m_bEnabled)
            return;
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - m_start).count();
        // Nothing is drawn in the first half second, and after that at most ten times a second,
        // however fast the frames come. The first test also keeps elapsed well above zero for the
        // division below.
        if (elapsed < 0.5 || now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        const double fps = done / elapsed;
        // A total of zero would divide by zero and UINT64_MAX stands for an unknown count; both
        // get the plain counter without a bar.
        if (m_total && m_total != UINT64_MAX) {
            // With 50 of 200 frames done, filled is 30 * 50 / 200 = 7: seven marks, 23 spaces and
            // 25%. The marks are cut from the string below, so width must not exceed its length.
            const int width = 30, filled = int(width * done / m_total);
            std::fprintf(stderr, "\r[%.*s%*s] %3d%% %llu/%llu frames, %.0f fps ", filled,
                         "##############################", width - filled, "", int(100 * done / m_total),
                         (unsigned long long)done, (unsigned long long)m_total, fps);
        } else {
            std::fprintf(stderr, "\r%llu frames, %.0f fps ", (unsigned long long)done, fps);
        }
        m_bShown = true;
    }
    // Returns to the start of the line and erases it. It does nothing when no bar is showing, so
    // the explicit call in RunConvert and the one from the destructor can both happen.
    void Done() {
        if (m_bShown)
            std::fputs("\r\033[K", stderr);
        m_bShown = false;
    }

  private:
    bool m_bEnabled, m_bShown = false;
    uint64_t m_total;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now(), m_last{};
};

}  // namespace

// A container that states its own layout and size is checked against --from and --size; raw input
// has nothing to check and takes both from the options. A contradiction raises a usage error, so a
// returned reader agrees with the options, apart from the 32-bit case below.
std::unique_ptr<IFrameReader> OpenReader(const std::string& path, const Options& o) {
    std::unique_ptr<IFrameReader> r;
    // Standard input holds raw frames unless it starts like an AVI file and no --from says otherwise.
    if (IsStdio(path) && !o.bHaveFrom) {
        auto in = std::make_unique<CInputFile>(path);
        uint8_t head[12];
        // Peek consumes nothing, so the AVI reader receives the same input object and still sees
        // the header from byte 0. When the test fails, the object and the bytes it read ahead are
        // dropped, which costs nothing: without --from the Raw case below refuses the input
        // anyway.
        if (in->Peek(head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0)
            r = std::make_unique<CAviReader>(std::move(in));
    }
    // r is set here only when standard input was recognised as an AVI, whose name alone would say
    // Raw.
    switch (r ? Container::Avi : ContainerOf(path)) {
    case Container::Avi:
        if (!r)
            r = std::make_unique<CAviReader>(path);
        break;
    case Container::Bmp: r = std::make_unique<CBmpReader>(path); break;
    case Container::Raw: {
        if (!o.bHaveFrom || !o.bHaveSize)
            Fail(path, "raw input needs --from FMT and --size WxH (or use a .avi or .bmp name, or pipe an AVI)",
                 kExitUsage);
        VideoFormat s;
        s.fmt = o.from;
        s.width = o.width;
        s.height = o.height;
        // Raw frames carry no row order, so they count as top-down; RunConvert can still override
        // this with o.inOrder.
        s.bTopDown = true;
        std::string why;
        if (!CheckFrameSize(s.fmt, s.width, s.height, &why))
            Fail(path, why, kExitUsage);
        r = std::make_unique<CRawReader>(path, s);
        // Leaves before the comparisons below, since this format was built from the very options
        // they would compare.
        return r;
    }
    }
    const VideoFormat& s = r->Format();
    // The option is a cross-check for files that state their size, not a request to scale or crop.
    if (o.bHaveSize && (o.width != s.width || o.height != s.height))
        Fail(path, "--size " + std::to_string(o.width) + "x" + std::to_string(o.height) + " does not match the file's " +
                       std::to_string(s.width) + "x" + std::to_string(s.height),
             kExitUsage);
    if (o.bHaveFrom && o.from != s.fmt) {
        // The two 32-bit layouts hold the same bytes; anything else contradicts the file.
        const bool both32 = Info(o.from).bytesPerPixel == 4 && Info(s.fmt).bytesPerPixel == 4;
        if (!both32)
            Fail(path, std::string("--from ") + Name(o.from) + " does not match the file's " + Name(s.fmt) + " frames",
                 kExitUsage);
    }
    return r;
}

int RunConvert(const Options& o) {
    if (o.args.size() != 2)
        Fail("", "convert needs INPUT and OUTPUT", kExitUsage);
    if (!o.bHaveTo)
        Fail("", "convert needs --to FMT (one of " + std::string(FormatList()) + ")", kExitUsage);
    if (o.frames == 0)
        Fail("", "--frames: at least one frame", kExitUsage);
    const std::string& input = o.args[0];
    const std::string& output = o.args[1];
    // This and the other checks on the output's name and layout come before OpenReader, so a
    // hopeless command fails without touching the input.
    if (!Info(o.to).bOutput)
        Fail(output, std::string("unsupported conversion: ") + Name(o.to) + " is an input format only", kExitUsage);
    const Container outKind = ContainerOf(output);
    if (outKind == Container::Bmp && IsYuv(o.to))
        Fail(output, std::string("a BMP cannot hold ") + Name(o.to) + " frames: choose an RGB format, or .avi or raw output",
             kExitUsage);
    if (outKind == Container::Bmp)
        IsSequencePattern(output);  // checks the pattern before any work

    std::unique_ptr<IFrameReader> reader = OpenReader(input, o);
    VideoFormat in = reader->Format();
    // OpenReader has already refused a contradicting --from, so for a file with a layout of its
    // own this can only swap one 32-bit layout for the other.
    if (o.bHaveFrom)
        in.fmt = o.from;
    // The exit code follows the source of the layout: a usage error when --from named it, a plain
    // failure when the file did.
    if (!Info(in.fmt).bInput)
        Fail(input, std::string("unsupported conversion: ") + Name(in.fmt) + " is an output format only",
             o.bHaveFrom ? kExitUsage : kExitFailed);
    if (!WidthFits(o.to, in.width))
        Fail(output, std::string(Name(o.to)) + " needs an even width, the input is " + std::to_string(in.width) +
                         " pixels wide", kExitUsage);
    // A smaller layout's frame within the limits may make a larger one past them (1.5 GiB of NV12
    // is 4 GiB of RGB32), which no frame buffer or AVI chunk could hold.
    std::string tooLarge;
    if (!CheckFrameSize(o.to, in.width, in.height, &tooLarge))
        Fail(output, std::string(Name(o.to)) + " output: " + tooLarge, kExitUsage);
    // The file's row order, unless overridden; YUY2 counts as top-down in the filter, so a
    // bottom-up YUY2 side of a conversion the filter takes is flipped here.
    const bool inTopDown = o.inOrder >= 0 ? o.inOrder == 1 : in.bTopDown;
    // Copies size, frame rate and frame count from the input; only the layout, the row order and
    // the colour standard are set separately.
    VideoFormat out = in;
    out.fmt = o.to;
    // A negative o.outOrder means no order was asked for. Raw output and YUV in an AVI then
    // default to top-down, RGB in an AVI and every BMP to bottom-up.
    const bool outTopDown = o.outOrder >= 0 ? o.outOrder == 1
                                            : outKind == Container::Raw || (outKind == Container::Avi && IsYuv(o.to));
    if (outKind == Container::Avi && IsYuv(o.to) && !outTopDown)
        Fail(output, std::string("an AVI stores ") + Name(o.to) + " top-down only: drop --out-order bu", kExitUsage);
    // Readers take BI_BITFIELDS frames in an AVI as bottom-up whatever the sign of the height.
    if (outKind == Container::Avi && o.to == PixFmt::Rgb565 && outTopDown)
        Fail(output, "an AVI stores RGB565 bottom-up only: drop --out-order td", kExitUsage);
    in.bTopDown = inTopDown;
    out.bTopDown = outTopDown;
    // The standard belongs to the YUV side: a conversion without one has nothing to apply it to.
    if (o.colour != kDefaultColourStandard && !IsYuv(in.fmt) && !IsYuv(out.fmt))
        Fail("", "colour standard " + StandardName(o.colour) + " (--matrix, --range): " + Name(in.fmt) + " to " +
                     Name(out.fmt) + " has no YUV side to apply it to",
             kExitUsage);
    in.colour = out.colour = o.colour;
    VideoFormat inEngine = in, outEngine = out;
    // Decided on the stored formats, before the engine's copies are altered. For bottom-up YUY2
    // going to top-down RGB32 through the filter, flipIn is set and inEngine becomes top-down:
    // Stream turns each source frame over first, and the converter then sees two top-down sides.
    // Changing the engine's order without the matching flip would turn the picture upside down.
    const bool byFilter = FilterConverts(in, out);
    const bool flipIn = byFilter && in.fmt == PixFmt::Yuy2 && !inTopDown;
    const bool flipOut = byFilter && out.fmt == PixFmt::Yuy2 && !outTopDown;
    if (flipIn)
        inEngine.bTopDown = true;
    if (flipOut)
        outEngine.bTopDown = true;

    // UINT64_MAX means unknown. A file of 250 frames with --frames 100 gives 100, and with
    // --frames 400 gives 250; a pipe with --frames 100 gives 100 as an upper bound.
    uint64_t expected = UINT64_MAX;
    if (in.bCountKnown)
        expected = std::min(in.frameCount, o.frames);
    else if (o.frames != UINT64_MAX)
        expected = o.frames;  // at most; a pipe may end sooner
    if (outKind == Container::Bmp && !IsSequencePattern(output) && expected != UINT64_MAX && expected > 1)
        Fail(output, "a BMP holds one frame and the input has " + std::to_string(expected) +
                         ": put %d in the name for a sequence, or pass --frames 1",
             kExitUsage);
    // A stream output cannot seek, so a header written first cannot be corrected once the frames
    // have been counted.
    if (outKind == Container::Avi && IsStreamOutput(output) && (!in.bCountKnown && o.frames == UINT64_MAX))
        Fail(output, "an AVI written to a pipe needs the frame count up front: pass --frames N", kExitUsage);

    std::string why;
    std::unique_ptr<IFrameEngine> engine = MakeEngine(o, &why);
    // Opened before the writer is built, so a conversion the engine refuses fails before there is
    // any writer.
    engine->Open(inEngine, outEngine);
    std::unique_ptr<IFrameWriter> writer;
    switch (outKind) {
    case Container::Avi:
        // An unknown count is passed as 0, and a zero o.aviRiffLimit selects the writer's default.
        writer = std::make_unique<CAviWriter>(output, out, expected == UINT64_MAX ? 0 : expected,
                                              o.aviRiffLimit ? o.aviRiffLimit : CAviWriter::kDefaultRiffLimit);
        break;
    case Container::Bmp: writer = std::make_unique<CBmpWriter>(output, out); break;
    case Container::Raw: writer = std::make_unique<CRawWriter>(output, out); break;
    }

    CProgress progress(!o.bQuiet, expected);
    StreamJob job;
    job.pReader = reader.get();
    job.pWriter = writer.get();
    job.maxFrames = o.frames;
    job.bFlipIn = flipIn;
    job.bFlipOut = flipOut;
    // Captures progress by reference, so progress must outlive the Stream call that uses job.
    job.progress = [&](uint64_t done) { progress.Update(done); };
    const uint64_t n = engine->Stream(job);
    progress.Done();
    // Checked before Finish, so an input without frames ends as a failure and its output is not
    // completed as if it were a result.
    if (n == 0)
        Fail(input, "holds no frames");
    writer->Finish();
    // One line at the end, so that a failure is the only line on standard error. It names the
    // colour standard where colours are computed, and says when the core converts for the filter.
    std::string route;
    if (ConvertsColour(in, out))
        route = " in " + StandardName(ConversionStandard(in, out));
    if (!byFilter && std::strcmp(engine->Name(), "graph") == 0) {
        // Names the first obstacle found: the input layout, then the output layout, and the colour
        // standard when both layouts are ones the filter takes.
        const std::string refused = !IsFilterLayout(in.fmt)    ? Name(in.fmt)
                                    : !IsFilterLayout(out.fmt) ? Name(out.fmt)
                                                               : StandardName(in.colour);
        route += " on the core: the filter does not take " + refused;
    }
    // The cast, not the file name, tells whether an AVI was read, so one piped through "-" is
    // reported as AVI and not as raw.
    const auto* avi = dynamic_cast<CAviReader*>(reader.get());
    const std::string skipped = avi ? SkippedNote(avi->SkippedEmptyChunks()) : "";
    if (!o.bQuiet)
        std::fprintf(stderr, "zorconv: %llu frame%s%s, %s %ux%u %s -> %s %s via %s%s (%s engine)%s%s, written to %s\n",
                     (unsigned long long)n, n == 1 ? "" : "s", skipped.c_str(),
                     avi ? "AVI" : ContainerName(ContainerOf(input)), in.width,
                     in.height, Name(in.fmt), ContainerName(outKind), Name(out.fmt), engine->Converter().c_str(),
                     route.c_str(), engine->Name(), why.empty() ? "" : ": ", why.c_str(),
                     IsStdio(output) ? "<stdout>" : output.c_str());
    engine->Close();
    return kExitOk;
}

int RunInfo(const Options& o) {
    if (o.args.size() != 1)
        Fail("", "info needs one FILE", kExitUsage);
    const std::string& path = o.args[0];
    std::unique_ptr<IFrameReader> r = OpenReader(path, o);
    const VideoFormat& s = r->Format();
    const bool isAvi = dynamic_cast<CAviReader*>(r.get()) != nullptr;
    std::string container = isAvi ? "AVI" : ContainerName(ContainerOf(path));
    // An AVI reader supplies its own description of the container, which replaces the plain name.
    if (auto* avi = dynamic_cast<CAviReader*>(r.get()))
        container = avi->Form();
    else if (ContainerOf(path) == Container::Bmp && IsSequencePattern(path))
        container += " sequence";
    std::printf("file:       %s\n", path.c_str());
    std::printf("container:  %s\n", container.c_str());
    std::printf("layout:     %s\n", Name(s.fmt));
    std::printf("size:       %ux%u\n", s.width, s.height);
    // YUV layouts print as top-down whatever the reader's flag says; the flag decides for RGB.
    std::printf("row order:  %s\n", IsYuv(s.fmt) || s.bTopDown ? "top-down" : "bottom-up");
    if (s.bCountKnown)
        std::printf("frames:     %llu%s\n", (unsigned long long)s.frameCount,
                    isAvi ? SkippedNote(dynamic_cast<CAviReader*>(r.get())->SkippedEmptyChunks()).c_str() : "");
    else
        std::printf("frames:     unknown (a stream)\n");
    if (isAvi)
        std::printf("frame rate: %.3f fps (%u/%u)\n", double(s.rateNum) / s.rateDen, s.rateNum, s.rateDen);
    else
        std::printf("frame rate: none stored\n");
    return kExitOk;
}

int RunFormats(const Options& o) {
    // Prints one line per pair of layouts. Entries for the same row order drive the outer loop,
    // and the inner one looks for the entry with the same subtypes and opposite order, so a pair
    // that had only an opposite-order entry would not be listed.
    size_t count = 0;
    const ConversionEntry* table = GetConversionTable(&count);
    std::printf("%-8s %-8s %-22s %s\n", "input", "output", "same row order", "opposite row order");
    for (size_t i = 0; i < count; ++i) {
        const ConversionEntry& e = table[i];
        if (!e.bSameOrientation)
            continue;
        const ConversionEntry* flip = nullptr;
        for (size_t j = 0; j < count; ++j)
            if (!table[j].bSameOrientation && table[j].subtypeIn == e.subtypeIn && table[j].subtypeOut == e.subtypeOut)
                flip = &table[j];
        PixFmt in, out;
        // Entries whose subtypes have no PixFmt are left out, as there is no name to print for
        // them.
        if (!PixFmtFromSubtype(e.subtypeIn, &in) || !PixFmtFromSubtype(e.subtypeOut, &out))
            continue;
        const char* same = ConverterName(e.pfnConvert);
        const char* opp = flip ? ConverterName(flip->pfnConvert) : nullptr;
        // A converter without a name, or a missing opposite entry, prints as "-", because a null
        // pointer must not reach %s.
        std::printf("%-8s %-8s %-22s %s\n", Name(in), Name(out), same ? same : "-", opp ? opp : "-");
    }
    return kExitOk;
}
