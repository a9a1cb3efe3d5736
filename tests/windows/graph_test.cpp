// End to end in the platform's own graph: YUY2 frames from an AVI file reach a sample grabber that
// insists on RGB32, ARGB32, RGB24 or YUY2. The graph has to find the module through the filter
// mapper to connect the RGB grabbers; every frame grabbed is written out so that the test script
// can compare it byte for byte with what the core produces on Linux for the same frame.
//
// Output, per AVI file and grabber type, in the output folder:
//   <name>.<type>.raw     the frames, each row's pixel bytes in the order the rows lie in the buffer
//                         (<type>-bu for the cases that force a bottom-up output)
//                         (the padding that rounds a row up to 4 bytes left out: nobody writes it)
//   <name>.<type>.layout  "<type> <width> <height> <td|bu> <frames>": how to read the .raw file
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

class GraphCase : public ::testing::Test {
public:
    GraphCase(std::string avi, std::string outDir, const GrabberFormat& format, Expect expect)
        : m_avi(std::move(avi)), m_outDir(std::move(outDir)), m_format(format), m_expect(expect) {}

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
        ASSERT_TRUE(IsEqualGUID(inSubtype, MEDIASUBTYPE_YUY2)) << "the splitter did not deliver YUY2";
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

        const uint32_t width = static_cast<uint32_t>(bihOut.biWidth);
        const uint32_t height = static_cast<uint32_t>(std::abs(bihOut.biHeight));
        const uint32_t rowBytes = width * m_format.bitCount / 8;
        const uint32_t stride = (width * m_format.bitCount + 31) / 32 * 4;
        // YUY2 rows always run top-down; an RGB frame with a positive height is stored bottom-up.
        const bool bottomUp = m_expect != Expect::PassedThrough && bihOut.biHeight > 0;
        const std::vector<std::vector<uint8_t>> frames = rig.Sink().TakeFrames();
        ASSERT_FALSE(frames.empty()) << "the grabber saw no sample";
        WriteFrames(frames, width, height, rowBytes, stride, bottomUp);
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

    void WriteFrames(const std::vector<std::vector<uint8_t>>& frames, uint32_t width, uint32_t height,
                     uint32_t rowBytes, uint32_t stride, bool bottomUp) {
        const std::string stem = m_outDir + "\\" + BaseName(m_avi) + "." + m_format.name +
                                 (m_expect == Expect::BottomUp ? "-bu" : "");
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
        std::fprintf(layout, "%s %u %u %s %zu\n", m_format.name, width, height, bottomUp ? "bu" : "td", frames.size());
        ASSERT_EQ(std::fclose(layout), 0);
    }

    std::string m_avi, m_outDir;
    GrabberFormat m_format;
    Expect m_expect;
};

void AddCase(const std::string& suite, const std::string& avi, const std::string& outDir,
             const GrabberFormat& format, Expect expect) {
    const std::string name = BaseName(avi) + "_" + format.name + (expect == Expect::BottomUp ? "_bottom_up" : "");
    ::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [=]() -> ::testing::Test* { return new GraphCase(avi, outDir, format, expect); });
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
    for (size_t i = 2; i < args.size(); ++i) {
        if (registered) {
            AddCase("WithModule", args[i], outDir, kRgb32, Expect::Converted);
            AddCase("WithModule", args[i], outDir, kArgb32, Expect::Converted);
            AddCase("WithModule", args[i], outDir, kRgb24, Expect::Converted);
            AddCase("WithModule", args[i], outDir, kYuy2, Expect::PassedThrough);
            AddCase("WithModule", args[i], outDir, kRgb32, Expect::BottomUp);
            AddCase("WithModule", args[i], outDir, kArgb32, Expect::BottomUp);
            AddCase("WithModule", args[i], outDir, kRgb24, Expect::BottomUp);
        } else {
            // Nothing else in the runtime turns YUY2 into RGB: the connection fails without the module.
            AddCase("WithoutModule", args[i], outDir, kRgb32, Expect::Refused);
            AddCase("WithoutModule", args[i], outDir, kArgb32, Expect::Refused);
            AddCase("WithoutModule", args[i], outDir, kRgb24, Expect::Refused);
            AddCase("WithoutModule", args[i], outDir, kYuy2, Expect::PassedThrough);
        }
    }
    return true;
}
