// End to end in the platform's own graph: YUY2, RGB24 or RGB32 frames from an AVI file reach a
// sample grabber that insists on another layout (or the same one). The graph has to find the module
// through the filter mapper to connect a grabber of another layout; RGB565 and the bottom-up cases
// put the module in by hand. Every frame grabbed is written out so that the test script can compare
// it byte for byte with what the core produces on Linux for the same frame. Seeking through the
// module must match seeking without it, and the module must unload once its graph is gone.
//
// Output, per AVI file and grabber type, in the output folder:
//   <name>.<type>.raw     the frames, each row's pixel bytes in the order the rows lie in the buffer
//                         (<type>-bu for the cases that force a bottom-up output, <type>-seek for the
//                         frames after a seek to the middle)
//                         (the padding that rounds a row up to 4 bytes left out: nobody writes it)
//   <name>.<type>.layout  "<type> <width> <height> <td|bu> <frames> <source type> <td|bu> <first>":
//                         how to read the .raw file, and the splitter's frames it was made from
#include "graph_rig.h"
#include "program_args.h"
#include "zor_ids.h"

#include <gtest/gtest.h>
#include <dshow.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Converted: the graph's own negotiation puts the module in between. BottomUp: the module is put in
// by hand and its output joined to the grabber as a bottom-up frame, so the rows flip on the way.
enum class Expect { Converted, BottomUp, PassedThrough, Refused };

struct GrabberFormat {
    const char* name;
    const GUID* subtype;
    int bitCount;
};
const GrabberFormat kRgb32 = {"rgb32", &MEDIASUBTYPE_RGB32, 32};
const GrabberFormat kArgb32 = {"argb32", &MEDIASUBTYPE_ARGB32, 32};
const GrabberFormat kRgb24 = {"rgb24", &MEDIASUBTYPE_RGB24, 24};
const GrabberFormat kYuy2 = {"yuy2", &MEDIASUBTYPE_YUY2, 16};
const GrabberFormat kRgb565 = {"rgb565", &MEDIASUBTYPE_RGB565, 16};

const char* SubtypeName(const GUID& subtype) {
    for (const GrabberFormat* f : {&kRgb32, &kArgb32, &kRgb24, &kYuy2, &kRgb565})
        if (IsEqualGUID(subtype, *f->subtype)) return f->name;
    return "?";
}

// YUY2 rows always run top-down; an RGB frame with a positive height is stored bottom-up.
bool IsBottomUp(const GUID& subtype, LONG biHeight) {
    return !IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) && biHeight > 0;
}

// The whole file plays in well under a second; the bound only keeps a hung graph from hanging the run.
const DWORD kRunTimeoutMs = 30000;

void FreeType(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    mt = AM_MEDIA_TYPE();
}

std::string Hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(hr));
    return buf;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// "Z:\\tmp\\x\\clip-320x240.avi" -> "clip-320x240"
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool ReadBitmapHeader(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER* pbih) {
    if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    *pbih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    return true;
}

// Writes the grabbed frames and their layout line (see the top of the file).
void WriteFrames(const std::string& outDir, const std::string& avi, const GrabberFormat& format, const char* suffix,
                 const std::vector<std::vector<uint8_t>>& frames, const BITMAPINFOHEADER& bihOut, bool bottomUp,
                 const GUID& inSubtype, bool inBottomUp, unsigned long first) {
    const uint32_t width = static_cast<uint32_t>(bihOut.biWidth);
    const uint32_t height = static_cast<uint32_t>(std::abs(bihOut.biHeight));
    const uint32_t rowBytes = width * format.bitCount / 8;
    const uint32_t stride = (width * format.bitCount + 31) / 32 * 4;
    const std::string stem = outDir + "\\" + BaseName(avi) + "." + format.name + suffix;
    FILE* raw = std::fopen((stem + ".raw").c_str(), "wb");
    ASSERT_NE(raw, nullptr) << stem << ".raw";
    bool written = true;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        EXPECT_EQ(frames[i].size(), size_t(stride) * height) << "sample length";
        if (frames[i].size() != size_t(stride) * height) {
            written = false;
            break;
        }
        for (uint32_t r = 0; r < height; ++r)
            written = written && std::fwrite(frames[i].data() + size_t(r) * stride, 1, rowBytes, raw) == rowBytes;
    }
    written = std::fclose(raw) == 0 && written;
    ASSERT_TRUE(written) << "writing " << stem << ".raw";

    FILE* layout = std::fopen((stem + ".layout").c_str(), "w");
    ASSERT_NE(layout, nullptr);
    std::fprintf(layout, "%s %u %u %s %zu %s %s %lu\n", format.name, width, height, bottomUp ? "bu" : "td",
                 frames.size(), SubtypeName(inSubtype), inBottomUp ? "bu" : "td", first);
    ASSERT_EQ(std::fclose(layout), 0);
}

class GraphCase : public ::testing::Test {
public:
    GraphCase(std::string avi, std::string outDir, const GrabberFormat& source, const GrabberFormat& format,
              Expect expect)
        : m_avi(std::move(avi)), m_outDir(std::move(outDir)), m_source(source), m_format(format), m_expect(expect) {}

    void TestBody() override {
        CGraphRig rig;
        HRESULT hr = rig.Open(Widen(m_avi));
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();

        if (m_expect == Expect::BottomUp) {
            hr = ConnectBottomUp(rig);
        } else {
            hr = rig.ConnectGrabber(*m_format.subtype);
        }
        if (m_expect == Expect::Refused) {
            EXPECT_EQ(hr, VFW_E_CANNOT_CONNECT) << Hex(hr) << " at: " << rig.Step();
            EXPECT_FALSE(rig.Contains(kClsidZorConv));
            return;
        }
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
        // A YUY2 grabber takes the splitter's output as it is; RGB needs the module in between.
        EXPECT_EQ(rig.Contains(kClsidZorConv), m_expect != Expect::PassedThrough);

        AM_MEDIA_TYPE in = {}, out = {};
        BITMAPINFOHEADER bihIn = {}, bihOut = {};
        ASSERT_EQ(rig.SplitterType(&in), S_OK);
        ASSERT_EQ(rig.GrabberType(&out), S_OK);
        const bool inOk = ReadBitmapHeader(in, &bihIn), outOk = ReadBitmapHeader(out, &bihOut);
        const GUID inSubtype = in.subtype, outSubtype = out.subtype;
        FreeType(in);
        FreeType(out);
        ASSERT_TRUE(inOk && outOk) << "no VIDEOINFOHEADER on a connection";
        ASSERT_TRUE(IsEqualGUID(inSubtype, *m_source.subtype)) << "the splitter did not deliver " << m_source.name;
        ASSERT_TRUE(IsEqualGUID(outSubtype, *m_format.subtype));
        ASSERT_EQ(bihOut.biWidth, bihIn.biWidth);
        ASSERT_EQ(std::abs(bihOut.biHeight), std::abs(bihIn.biHeight));
        ASSERT_EQ(bihOut.biBitCount, m_format.bitCount);
        if (m_expect == Expect::BottomUp) {
            ASSERT_GT(bihOut.biHeight, 0) << "the grabber's connection is not bottom-up";
        }

        long event = 0;
        hr = rig.RunToCompletion(kRunTimeoutMs, &event);
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
        EXPECT_EQ(event, EC_COMPLETE);

        const std::vector<std::vector<uint8_t>> frames = rig.Sink().TakeFrames();
        ASSERT_FALSE(frames.empty()) << "the grabber saw no sample";
        const bool bottomUp = IsBottomUp(outSubtype, bihOut.biHeight);
        WriteFrames(m_outDir, m_avi, m_format, m_expect == Expect::BottomUp ? "-bu" : "", frames, bihOut, bottomUp,
                    inSubtype, IsBottomUp(inSubtype, bihIn.biHeight), 0);
    }

private:
    // The module joined to the splitter by hand, its output offered to the grabber as a bottom-up
    // frame of the splitter's size with rows padded to 4 bytes.
    HRESULT ConnectBottomUp(CGraphRig& rig) {
        HRESULT hr = rig.InsertFilter(kClsidZorConv, *m_format.subtype);
        if (FAILED(hr)) return hr;
        AM_MEDIA_TYPE in = {};
        BITMAPINFOHEADER bihIn = {};
        hr = rig.SplitterType(&in);
        if (FAILED(hr)) return hr;
        const bool inOk = ReadBitmapHeader(in, &bihIn);
        FreeType(in);
        if (!inOk) return E_FAIL;

        VIDEOINFOHEADER vih = {};
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = bihIn.biWidth;
        vih.bmiHeader.biHeight = std::abs(bihIn.biHeight);
        vih.bmiHeader.biPlanes = 1;
        vih.bmiHeader.biBitCount = static_cast<WORD>(m_format.bitCount);
        vih.bmiHeader.biCompression = BI_RGB;
        vih.bmiHeader.biSizeImage =
            (bihIn.biWidth * m_format.bitCount + 31) / 32 * 4 * static_cast<DWORD>(std::abs(bihIn.biHeight));
        AM_MEDIA_TYPE out = {};
        out.majortype = MEDIATYPE_Video;
        out.subtype = *m_format.subtype;
        out.bFixedSizeSamples = TRUE;
        out.lSampleSize = vih.bmiHeader.biSizeImage;
        out.formattype = FORMAT_VideoInfo;
        out.cbFormat = sizeof vih;
        out.pbFormat = reinterpret_cast<BYTE*>(&vih);
        return rig.ConnectInsertedFilter(out);
    }

    std::string m_avi, m_outDir;
    GrabberFormat m_source, m_format;
    Expect m_expect;
};

// What the graph's IMediaSeeking says of a file: capabilities and duration.
struct SeekingFacts {
    DWORD caps = 0;
    LONGLONG duration = 0;
};

HRESULT ReadSeeking(CGraphRig& rig, SeekingFacts* pFacts) {
    ComPtr<IMediaSeeking> seeking;
    HRESULT hr = rig.Seeking(&seeking);
    if (SUCCEEDED(hr)) hr = seeking->GetCapabilities(&pFacts->caps);
    if (SUCCEEDED(hr)) hr = seeking->GetDuration(&pFacts->duration);
    return hr;
}

// A graph through the module seeks as the same graph without it: the same capabilities and
// duration, and after a seek to the middle of the paused graph (which flushes the stream through
// the module) the frames from there on, converted.
class SeekCase : public ::testing::Test {
public:
    SeekCase(std::string avi, std::string outDir) : m_avi(std::move(avi)), m_outDir(std::move(outDir)) {}

    void TestBody() override {
        SeekingFacts without, with;
        {
            CGraphRig rig;
            HRESULT hr = rig.Open(Widen(m_avi));
            ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
            hr = rig.ConnectGrabber(MEDIASUBTYPE_YUY2);
            ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
            ASSERT_FALSE(rig.Contains(kClsidZorConv));
            hr = ReadSeeking(rig, &without);
            ASSERT_EQ(hr, S_OK) << Hex(hr) << " without the module";
        }
        CGraphRig rig;
        HRESULT hr = rig.Open(Widen(m_avi));
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
        hr = rig.ConnectGrabber(*kRgb32.subtype);
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
        ASSERT_TRUE(rig.Contains(kClsidZorConv));
        hr = ReadSeeking(rig, &with);
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " with the module";
        EXPECT_EQ(with.caps, without.caps);
        EXPECT_EQ(with.duration, without.duration);
        ASSERT_TRUE(with.caps & AM_SEEKING_CanSeekAbsolute);
        ASSERT_GT(with.duration, 0);

        AM_MEDIA_TYPE in = {}, out = {};
        BITMAPINFOHEADER bihIn = {}, bihOut = {};
        ASSERT_EQ(rig.SplitterType(&in), S_OK);
        ASSERT_EQ(rig.GrabberType(&out), S_OK);
        REFERENCE_TIME frameTime = 0;
        if (IsEqualGUID(in.formattype, FORMAT_VideoInfo) && in.cbFormat >= sizeof(VIDEOINFOHEADER))
            frameTime = reinterpret_cast<const VIDEOINFOHEADER*>(in.pbFormat)->AvgTimePerFrame;
        const bool inOk = ReadBitmapHeader(in, &bihIn), outOk = ReadBitmapHeader(out, &bihOut);
        const GUID inSubtype = in.subtype;
        FreeType(in);
        FreeType(out);
        ASSERT_TRUE(inOk && outOk && frameTime > 0);

        // Paused, the renderer holds the first frame and the stream waits behind it.
        hr = rig.PauseAndWait(kRunTimeoutMs);
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
        rig.Sink().TakeFrames();
        const unsigned long first = static_cast<unsigned long>(with.duration / 2 / frameTime);
        LONGLONG position = LONGLONG(first) * frameTime;
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(rig.Seeking(&seeking), S_OK);
        hr = seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " seeking to " << position;
        long event = 0;
        hr = rig.RunToCompletion(kRunTimeoutMs, &event);
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
        EXPECT_EQ(event, EC_COMPLETE);
        const std::vector<std::vector<uint8_t>> frames = rig.Sink().TakeFrames();
        ASSERT_FALSE(frames.empty()) << "nothing came after the seek";
        WriteFrames(m_outDir, m_avi, kRgb32, "-seek", frames, bihOut, IsBottomUp(MEDIASUBTYPE_RGB32, bihOut.biHeight),
                    inSubtype, IsBottomUp(inSubtype, bihIn.biHeight), first);
    }

private:
    std::string m_avi, m_outDir;
};

// Once every graph that used the module is released, the runtime can unload it. Plain
// CoFreeUnusedLibraries waits minutes before it unloads anything; the Ex form without a delay does not.
class UnloadCase : public ::testing::Test {
public:
    explicit UnloadCase(std::string avi) : m_avi(std::move(avi)) {}

    void TestBody() override {
        {
            CGraphRig rig;
            HRESULT hr = rig.Open(Widen(m_avi));
            ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
            hr = rig.ConnectGrabber(*kRgb32.subtype);
            ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
            long event = 0;
            hr = rig.RunToCompletion(kRunTimeoutMs, &event);
            ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
            ASSERT_NE(GetModuleHandleW(L"ZorConvFilter.ax"), nullptr) << "the graph did not load the module";
        }
        CoFreeUnusedLibrariesEx(0, 0);
        EXPECT_EQ(GetModuleHandleW(L"ZorConvFilter.ax"), nullptr) << "the module stayed loaded";
    }

private:
    std::string m_avi;
};

template <class F>
void Register(const std::string& suite, const std::string& name, F make) {
    ::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [=]() -> ::testing::Test* { return make(); });
}

// The layout a clip holds, from its name: clip-rgb24-*, clip-rgb32-*, else YUY2.
const GrabberFormat& SourceOf(const std::string& avi) {
    const std::string name = BaseName(avi);
    if (name.find("-rgb24-") != std::string::npos) return kRgb24;
    if (name.find("-rgb32-") != std::string::npos) return kRgb32;
    return kYuy2;
}

void AddCase(const std::string& suite, const std::string& avi, const std::string& outDir,
             const GrabberFormat& format, Expect expect) {
    const std::string name = BaseName(avi) + "_" + format.name + (expect == Expect::BottomUp ? "_bottom_up" : "");
    const GrabberFormat& source = SourceOf(avi);
    Register(suite, name, [=] { return new GraphCase(avi, outDir, source, format, expect); });
}

}  // namespace

bool PrepareCases(const std::vector<std::string>& args) {
    const bool registered = args.size() >= 3 && args[0] == "registered";
    const bool unregistered = args.size() >= 3 && args[0] == "unregistered";
    if (!registered && !unregistered) {
        std::fprintf(stderr, "usage: win_graph_test [gtest flags] registered|unregistered <output folder> <avi>...\n");
        return false;
    }
    const std::string& outDir = args[1];
    std::string firstYuy2;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& avi = args[i];
        const GrabberFormat& source = SourceOf(avi);
        if (source.subtype != kYuy2.subtype) {
            // RGB clips: the same layout passes through, the others need the module.
            if (!registered) continue;
            for (const GrabberFormat* f : {&kYuy2, &kRgb32, &kRgb24})
                AddCase("WithModule", avi, outDir, *f, f->subtype == source.subtype ? Expect::PassedThrough : Expect::Converted);
            continue;
        }
        if (firstYuy2.empty()) firstYuy2 = avi;
        if (registered) {
            AddCase("WithModule", avi, outDir, kRgb32, Expect::Converted);
            AddCase("WithModule", avi, outDir, kArgb32, Expect::Converted);
            AddCase("WithModule", avi, outDir, kRgb24, Expect::Converted);
            AddCase("WithModule", avi, outDir, kYuy2, Expect::PassedThrough);
            AddCase("WithModule", avi, outDir, kRgb32, Expect::BottomUp);
            AddCase("WithModule", avi, outDir, kArgb32, Expect::BottomUp);
            AddCase("WithModule", avi, outDir, kRgb24, Expect::BottomUp);
            AddCase("WithModule", avi, outDir, kRgb565, Expect::BottomUp);
        } else {
            // Nothing else in the runtime turns YUY2 into RGB: the connection fails without the module.
            AddCase("WithoutModule", avi, outDir, kRgb32, Expect::Refused);
            AddCase("WithoutModule", avi, outDir, kArgb32, Expect::Refused);
            AddCase("WithoutModule", avi, outDir, kRgb24, Expect::Refused);
            AddCase("WithoutModule", avi, outDir, kYuy2, Expect::PassedThrough);
        }
    }
    if (registered && !firstYuy2.empty()) {
        Register("WithModule", BaseName(firstYuy2) + "_seek", [=] { return new SeekCase(firstYuy2, outDir); });
        // Registered last: every earlier graph is gone by then.
        Register("WithModule", "module_unloads", [=] { return new UnloadCase(firstYuy2); });
    }
    return true;
}
