// zorconv demo: a colour test pattern through every conversion the module offers, with pictures,
// a contact sheet and a table of frames per second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "core/core.h"
#include "tools/zorconv/commands.h"
#include "tools/zorconv/picture.h"
#include "tools/zorconv/png_writer.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
// Frames streamed for each conversion's frames per second.
constexpr uint64_t kStreamFrames = 2000;

// Creates each leading part of the path in turn, since mkdir makes one level only: for "a/b" it
// handles "a" at the slash and "a/b" at the end. The slash of an absolute path finds an empty part
// and is passed over.
void MakeDirs(const std::string& dir) {
    std::string path;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!path.empty()) {
                struct stat st;
                if (stat(path.c_str(), &st) != 0 && mkdir(path.c_str(), 0755) != 0)
                    Fail(path, std::string("cannot create the folder: ") + std::strerror(errno));
            }
        }
        // Appended after the check, so a part is tested before its trailing slash is added.
        if (i < dir.size())
            path += dir[i];
    }
}

void SavePng(const std::string& path, const Picture& p) {
    COutputFile out(path);
    WritePng(out, p.width, p.height, p.rgb.data());
    out.Commit();
}

// Shrinks by averaging each 2x2 block per channel. The sizes round down, so an odd last row or
// column is left out and the reads stay inside the source.
Picture Half(const Picture& p) {
    Picture h;
    h.width = p.width / 2;
    h.height = p.height / 2;
    h.rgb.resize(size_t(h.width) * h.height * 3);
    for (uint32_t y = 0; y < h.height; ++y)
        for (uint32_t x = 0; x < h.width; ++x)
            for (int c = 0; c < 3; ++c) {
                auto at = [&](uint32_t yy, uint32_t xx) { return p.rgb[(size_t(yy) * p.width + xx) * 3 + size_t(c)]; };
                // Adding 2 before dividing by 4 rounds to nearest: 1, 1, 2, 2 sum to 6 and give 2,
                // not 1. The sum is done in int, and four values of 255 still give 255.
                h.rgb[(size_t(y) * h.width + x) * 3 + size_t(c)] =
                    uint8_t((at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) + at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1) + 2) / 4);
            }
    return h;
}

struct Row {
    PixFmt in, out;
    bool bSame;
    std::string converter;
    double fps, coreFps;
    // Meaningful only while error is empty, because a run that raises never reaches the
    // comparisons.
    bool bMatchesCore, bMatchesOther;
    std::string error;  // set when the engine could not run the conversion
};

// Frames per second of an open engine over at least `seconds`.
double MeasureFps(IFrameEngine& engine, const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, double seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t frames = 0;
    double elapsed = 0;
    // The clock is read once per eight frames to keep timing overhead small. The body runs at
    // least once, and the rate divides by the time really elapsed, so running past the requested
    // time does not skew it.
    do {
        for (int k = 0; k < 8; ++k)
            engine.Convert(src.data(), dst.data());
        frames += 8;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (elapsed < seconds);
    return frames / elapsed;
}

}  // namespace

int RunDemo(const Options& o) {
    if (o.args.size() > 1)
        Fail("", "demo takes at most one folder", kExitUsage);
    const std::string dir = o.args.empty() ? "demo-out" : o.args[0];
    MakeDirs(dir);

    Options eo = o;
    eo.command = "demo";  // the graph engine registers the module in a temporary registry for the demo
    std::string why;
    std::unique_ptr<IFrameEngine> engine = MakeEngine(eo, &why);
    // The reference for every check. MakeEngine may itself fall back to the core, and then the
    // comparison sets the core against itself.
    std::unique_ptr<IFrameEngine> core = MakeCoreEngine();
    std::printf("zorconv demo: %ux%u colour test pattern\nengine: %s: %s%s%s\n", kWidth, kHeight, engine->Name(),
                engine->Detail().c_str(), why.empty() ? "" : "; ", why.c_str());

    const Picture pattern = MakeTestPattern(kWidth, kHeight);
    SavePng(dir + "/pattern.png", pattern);

    size_t count = 0;
    const ConversionEntry* table = GetConversionTable(&count);
    std::vector<Row> rows;
    // Contact sheet cells: rows are the inputs, columns the outputs, in the order named here.
    const PixFmt kIns[] = {PixFmt::Yuy2, PixFmt::Rgb24, PixFmt::Rgb32, PixFmt::Argb32, PixFmt::Rgb555};
    const PixFmt kOuts[] = {PixFmt::Yuy2, PixFmt::Rgb24, PixFmt::Rgb32, PixFmt::Argb32, PixFmt::Rgb565};
    // Gives the position in a list of exactly five formats, or -1. The 5 here, the 25 cells and
    // the index arithmetic below must change together with the lists.
    auto indexOf = [](const PixFmt* list, PixFmt f) {
        for (int i = 0; i < 5; ++i)
            if (list[i] == f)
                return i;
        return -1;
    };
    // Sized once and never grown, because cells keeps pointers into it. A cell that stays null has
    // no thumbnail.
    std::vector<Picture> thumbs(25);
    std::vector<const Picture*> cells(25, nullptr);
    bool allGood = true;
    for (size_t i = 0; i < count; ++i) {
        // One entry stands for the pair; the inner loop sets up the opposite row order itself.
        if (!table[i].bSameOrientation)
            continue;
        Row r{};
        if (!PixFmtFromSubtype(table[i].subtypeIn, &r.in) || !PixFmtFromSubtype(table[i].subtypeOut, &r.out))
            continue;
        Picture firstPic;
        // The same order goes first because its picture is what the opposite order is compared
        // with.
        for (bool same : {true, false}) {
            const bool inYuy2 = r.in == PixFmt::Yuy2, outYuy2 = r.out == PixFmt::Yuy2;
            if (!same && inYuy2 && outYuy2)
                continue;  // both YUY2 frames are top-down: there is no opposite order
            // RGB frames bottom-up as a DIB stores them; a YUY2 side is top-down and sets the other.
            VideoFormat in, out;
            in.fmt = r.in, out.fmt = r.out;
            in.width = out.width = kWidth;
            in.height = out.height = kHeight;
            // RGB24 to YUY2 gets a top-down input for the same order and a bottom-up one for the
            // opposite. Between two RGB formats the input stays bottom-up and only the output
            // changes.
            in.bTopDown = inYuy2 || (outYuy2 && same);
            out.bTopDown = outYuy2 || (same ? in.bTopDown : !in.bTopDown);
            const std::vector<uint8_t> src = PackPicture(pattern, in);
            std::vector<uint8_t> dst(FrameBytes(out)), ref(FrameBytes(out));

            r.bSame = same;
            // The row is reused for both orders, so an error from the first must not mark the
            // second.
            r.error.clear();
            core->Open(in, out);
            core->Convert(src.data(), ref.data());
            // Timing converts the same source into ref again, so ref still holds the reference
            // frame for the comparison below.
            r.coreFps = MeasureFps(*core, src, ref, 0.1);
            core->Close();
            try {
                engine->Open(in, out);
                r.converter = engine->Converter();
                engine->Convert(src.data(), dst.data());
                engine->Close();
                // Reopened so that streaming starts from zero: the graph engine counts consumed
                // frames from Open, and the single frame checked above would otherwise be
                // included.
                engine->Open(in, out);
                r.fps = MeasureStreamFps(*engine, in, kStreamFrames);
            } catch (const ToolError& e) {
                // One conversion that does not run is reported in its row; the others still run.
                engine->Close();
                r.error = e.what();
                r.converter = "-";
                r.fps = 0;
                allGood = false;
                // The row is stored here because continue skips the checks and pictures and goes
                // on to the next row order.
                rows.push_back(r);
                continue;
            }
            // Compared byte for byte with no tolerance, so a single differing byte fails the row.
            r.bMatchesCore = dst == ref;

            Picture pic = UnpackFrame(dst.data(), out);
            std::string name = std::string(Name(r.in)) + "-to-" + Name(r.out) + (same ? "" : "-flip");
            SavePng(dir + "/" + name + ".png", pic);
            // Both row orders must give the same picture.
            if (same)
                firstPic = pic, r.bMatchesOther = true;
            else
                r.bMatchesOther = pic.rgb == firstPic.rgb;
            allGood = allGood && r.bMatchesCore && r.bMatchesOther;
            rows.push_back(r);
            const int ri = indexOf(kIns, r.in), ci = indexOf(kOuts, r.out);
            // The sheet shows same-order results only. A format missing from its list, such as
            // RGB565 as an input, still gets a table row but no cell.
            if (same && ri >= 0 && ci >= 0) {
                // Cells run row by row: RGB32 (2) to RGB24 (1) lands in cell 2 * 5 + 1 = 11.
                thumbs[size_t(ri * 5 + ci)] = Half(pic);
                cells[size_t(ri * 5 + ci)] = &thumbs[size_t(ri * 5 + ci)];
            }
        }
    }

    // Built from the same lists that index the cells, so labels and pictures stay in step.
    std::vector<std::string> rowLabels, columnLabels;
    for (PixFmt f : kIns)
        rowLabels.push_back(Name(f));
    for (PixFmt f : kOuts)
        columnLabels.push_back(std::string("> ") + Name(f));
    SavePng(dir + "/contact-sheet.png", ContactSheet(cells, rowLabels, columnLabels, 4));

    std::printf("\n%-7s %-7s %-9s %-18s %-6s %9s %9s  %s\n", "input", "output", "rows", "converter", "engine", "fps",
                "core fps", "check");
    // The error is tested first since the match flags of a failed run say nothing about it. The
    // temporary string behind c_str() lives until the printf call has finished.
    for (const Row& r : rows)
        std::printf("%-7s %-7s %-9s %-18s %-6s %9.0f %9.0f  %s\n", Name(r.in), Name(r.out),
                    r.bSame ? "same" : "opposite", r.converter.c_str(), engine->Name(), r.fps, r.coreFps,
                    !r.error.empty()      ? ("FAILED: " + r.error).c_str()
                    : !r.bMatchesCore     ? "DIFFERS FROM CORE"
                    : !r.bMatchesOther    ? "ROW ORDER WRONG"
                                          : "ok");
    std::printf("\n%zu conversions of %ux%u frames; pictures in %s/ (contact sheet: %s/contact-sheet.png, "
                "rows: inputs, columns: outputs)\nfps: frames streamed through the %s engine (for the graph: read, "
                "converted and written on threads of their own); core fps: the converter alone\n",
                rows.size(), kWidth, kHeight, dir.c_str(), dir.c_str(), engine->Name());
    // Decided only after the table and the sheet are out, so a failing run still leaves its full
    // results to look at.
    if (!allGood) {
        std::fprintf(stderr, "zorconv: demo: some conversions failed or gave wrong frames (see the table)\n");
        return kExitFailed;
    }
    return kExitOk;
}
