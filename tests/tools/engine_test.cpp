// The graph engine (the module in a graph) against the core engine: the same bytes for every
// conversion the table offers, both row orders, odd sizes; clear failures for what cannot run.
#include <random>

#include "core/core.h"
#include "tools/zorconv/commands.h"
#include "tool_fixture.h"

namespace {

// The command chooses how the graph engine reaches the filter: "demo" goes through the filter
// mapper, which the streaming test confirms from Detail(), and "convert" does not.
Options EngineOptions(bool throughMapper) {
    Options o;
    o.modulePath = ZORCONV_TEST_MODULE;
    o.engine = "graph";
    o.command = throughMapper ? "demo" : "convert";
    return o;
}

Bytes RandomFrame(const VideoFormat& s, unsigned seed) {
    // The generator is seeded per call and mt19937 gives the same sequence on every platform, so
    // one seed and format reproduce the same frame. Row padding is filled too.
    std::mt19937 rng(seed);
    Bytes f(FrameBytes(s));
    for (uint8_t& b : f)
        b = uint8_t(rng());
    return f;
}

// Only the pixels count: row padding is whatever the converter or the sink's buffer left there.
::testing::AssertionResult SamePixels(const VideoFormat& s, const Bytes& got, const Bytes& want) {
    // Both buffers are walked with the one layout derived from s, plane by plane and row by row.
    // Each row compares rowBytes and steps by stride, and the first row that differs is returned.
    const FrameLayout l = LayoutOf(s);
    for (uint32_t i = 0; i < l.planes; ++i)
        for (uint32_t y = 0; y < l.plane[i].rows; ++y) {
            // The row number is widened to size_t before the multiplication, so the offset is not
            // computed in 32 bits.
            const long at = long(l.plane[i].offset + size_t(y) * l.plane[i].stride);
            if (!std::equal(got.begin() + at, got.begin() + at + l.plane[i].rowBytes, want.begin() + at))
                return ::testing::AssertionFailure() << "plane " << i << " row " << y << " differs";
        }
    return ::testing::AssertionSuccess();
}

// One conversion to test; same says that input and output keep one row order, otherwise the rows
// are flipped.
struct Pair {
    PixFmt in, out;
    bool same;
};

std::vector<Pair> TablePairs() {
    std::vector<Pair> pairs;
    size_t n = 0;
    const ConversionEntry* t = GetConversionTable(&n);
    for (size_t i = 0; i < n; ++i) {
        Pair p{};
        // Entries with a subtype that has no PixFmt on either side are left out, so the list
        // covers what the tool itself can name.
        if (PixFmtFromSubtype(t[i].subtypeIn, &p.in) && PixFmtFromSubtype(t[i].subtypeOut, &p.out)) {
            p.same = t[i].bSameOrientation;
            if (!p.same && p.in == PixFmt::Yuy2 && p.out == PixFmt::Yuy2)
                continue;  // two YUY2 frames are both top-down
            pairs.push_back(p);
        }
    }
    return pairs;
}

// Row orders that give the pair's relation; a YUY2 side is top-down.
void Orders(const Pair& p, VideoFormat* pIn, VideoFormat* pOut, bool variant) {
    const bool inY = p.in == PixFmt::Yuy2, outY = p.out == PixFmt::Yuy2;
    // The YUY2 side is fixed and the other follows from the relation. RGB24 to YUY2 with same
    // false gives a bottom-up input and a top-down output. With YUY2 on either side variant
    // changes nothing, so both passes of the caller's loop test one arrangement.
    pIn->bTopDown = inY ? true : outY ? p.same : variant;
    pOut->bTopDown = outY ? true : p.same ? pIn->bTopDown : !pIn->bTopDown;
}

}  // namespace

TEST(GraphEngine, GivesTheCoreBytesForEveryConversion) {
    std::string why;
    std::unique_ptr<IFrameEngine> graph = MakeEngine(EngineOptions(false), &why);
    // Checking the name first keeps the test from comparing the core engine with itself; why is
    // printed if another engine comes back.
    ASSERT_STREQ(graph->Name(), "graph") << why;
    std::unique_ptr<IFrameEngine> core = MakeCoreEngine();
    struct Size {
        uint32_t w, h;
    };
    for (const Pair& p : TablePairs()) {
        const bool yuy2 = p.in == PixFmt::Yuy2 || p.out == PixFmt::Yuy2;
        // YUY2 stores pixels in pairs, so its widths stay even (2, 6, 34), while other pairs also
        // run at 5 and 33. The heights 1, 3 and 7 are odd.
        for (Size sz : {Size{2, 1}, Size{yuy2 ? 6u : 5u, 3}, Size{yuy2 ? 34u : 33u, 7}}) {
            for (bool variant : {false, true}) {
                VideoFormat in = Format(p.in, sz.w, sz.h), out = Format(p.out, sz.w, sz.h);
                Orders(p, &in, &out, variant);
                SCOPED_TRACE(::testing::Message() << Name(p.in) << (in.bTopDown ? " td -> " : " bu -> ") << Name(p.out)
                                                  << (out.bTopDown ? " td " : " bu ") << sz.w << "x" << sz.h);
                const Bytes src = RandomFrame(in, sz.w * 131 + sz.h);
                // Both outputs start with the same fill, so a byte neither engine touches does not
                // count as a difference.
                Bytes got(FrameBytes(out), 0x5A), want(FrameBytes(out), 0x5A);
                graph->Open(in, out);
                // The expected converter is looked up in the table by both subtypes and the row
                // relation, so this also catches a graph that picked the wrong direction.
                EXPECT_EQ(graph->Converter(), ConverterName(FindConverter(*Info(p.in).pSubtype, *Info(p.out).pSubtype, p.same)));
                graph->Convert(src.data(), got.data());
                graph->Close();
                core->Open(in, out);
                core->Convert(src.data(), want.data());
                core->Close();
                // Only the pixels count: stride padding is whatever the converter leaves there.
                const uint32_t row = PackedRowBytes(out.fmt, out.width), stride = FrameStride(out);
                // Rows advance by stride but compare row bytes. RGB24 at width 5 compares 15 bytes
                // and steps over 16.
                for (uint32_t y = 0; y < out.height; ++y)
                    ASSERT_TRUE(std::equal(got.begin() + long(y * stride), got.begin() + long(y * stride + row),
                                           want.begin() + long(y * stride)))
                        << "row " << y;
            }
        }
    }
}

TEST(GraphEngine, RunsWhatTheFilterDoesNotTakeOnTheCoreInThePipeline) {
    std::string why;
    std::unique_ptr<IFrameEngine> graph = MakeEngine(EngineOptions(false), &why);
    ASSERT_STREQ(graph->Name(), "graph") << why;
    std::unique_ptr<IFrameEngine> core = MakeCoreEngine();
    const ColourStandard kBt709Limited = {ColourMatrix::kBt709, ColourRange::kLimited};
    // The converter name is part of the expectation, since the bytes alone would not show which
    // path ran. A Flip ending marks opposite row orders in most rows, but I420ToYv12 has none
    // although its two sides differ.
    struct CoreCase {
        PixFmt in, out;
        bool inTopDown, outTopDown;
        ColourStandard colour;
        uint32_t w, h;
        const char* converter;
    };
    // The new layouts on either side, the filter's layouts in another standard, a bottom-up YUV side.
    const CoreCase kCases[] = {
        {PixFmt::Nv12, PixFmt::Rgb32, true, false, kBt709Limited, 13, 7, "Nv12ToRgb32Flip"},
        {PixFmt::Rgb24, PixFmt::I420, false, true, kDefaultColourStandard, 5, 3, "Rgb24ToI420Flip"},
        {PixFmt::Uyvy, PixFmt::Yuy2, true, true, kDefaultColourStandard, 6, 3, "UyvyToYuy2"},
        {PixFmt::I420, PixFmt::Yv12, false, true, kDefaultColourStandard, 9, 5, "I420ToYv12"},
        {PixFmt::Yuy2, PixFmt::Rgb24, true, true, kBt709Limited, 18, 5, "Yuy2ToRgb24"},
        {PixFmt::Rgb555, PixFmt::Yuy2, false, true, {ColourMatrix::kBt709, ColourRange::kFull}, 6, 2, "Rgb555ToYuy2Flip"},
    };
    for (const CoreCase& c : kCases) {
        VideoFormat in = Format(c.in, c.w, c.h, c.inTopDown), out = Format(c.out, c.w, c.h, c.outTopDown);
        // Both sides get the same standard. A change of standard alone moves YUY2 to RGB24 off the
        // filter, though the filter takes that pair in the default standard.
        in.colour = out.colour = c.colour;
        SCOPED_TRACE(c.converter);
        const Bytes src = RandomFrame(in, c.w * 3 + c.h);
        Bytes got(FrameBytes(out), 0x5A), want(FrameBytes(out), 0x5A);
        graph->Open(in, out);
        // Converter and thread count are read between Open and Close, while they describe this
        // conversion.
        EXPECT_EQ(graph->Converter(), c.converter);
        EXPECT_EQ(graph->Threads(), 1);
        graph->Convert(src.data(), got.data());
        graph->Close();
        core->Open(in, out);
        // The core engine must report the same converter name as the graph did for this case.
        EXPECT_EQ(core->Converter(), c.converter);
        core->Convert(src.data(), want.data());
        core->Close();
        EXPECT_TRUE(SamePixels(out, got, want));
    }
    // The filter's own conversions still go through the filter after one on the core.
    const VideoFormat in = Format(PixFmt::Yuy2, 6, 2, true), out = Format(PixFmt::Rgb32, 6, 2, false);
    // The formats keep their default colour standard here. A top-down YUY2 input and a bottom-up
    // RGB32 output need the flipping converter.
    graph->Open(in, out);
    EXPECT_EQ(graph->Converter(), "Yuy2ToRgb32Flip");
    graph->Close();
}

TEST(GraphEngine, StreamsManyFramesInOrderThroughTheMapper) {
    std::string why;
    std::unique_ptr<IFrameEngine> graph = MakeEngine(EngineOptions(true), &why);
    ASSERT_STREQ(graph->Name(), "graph") << why;
    EXPECT_NE(graph->Detail().find("filter mapper"), std::string::npos);
    std::unique_ptr<IFrameEngine> core = MakeCoreEngine();
    const VideoFormat in = Format(PixFmt::Rgb24, 17, 9, false), out = Format(PixFmt::Rgb32, 17, 9, true);
    // Both engines stay open for the whole run, so the 120 frames pass through one connected graph
    // instead of a new one each time.
    graph->Open(in, out);
    core->Open(in, out);
    for (unsigned i = 0; i < 120; ++i) {
        // The frame number is the seed, so every frame has its own content. A graph that delayed,
        // dropped or repeated a frame would return bytes that do not match this one's.
        const Bytes src = RandomFrame(in, i);
        Bytes got(FrameBytes(out)), want(FrameBytes(out));
        graph->Convert(src.data(), got.data());
        core->Convert(src.data(), want.data());
        // Whole buffers can be compared here because RGB32 rows of 17 pixels take 68 bytes and
        // need no padding.
        ASSERT_EQ(got, want) << "frame " << i;
    }
    graph->Close();
    // The engine opens again for another conversion, as the demo does for each row.
    const VideoFormat yuy2 = Format(PixFmt::Yuy2, 16, 4, true);
    // Opened and closed without a frame in between, so closing must not depend on anything having
    // streamed.
    graph->Open(in, Format(PixFmt::Yuy2, 17, 9, true));
    graph->Close();
    graph->Open(yuy2, Format(PixFmt::Rgb565, 16, 4, false));
    Bytes src = RandomFrame(yuy2, 3), got(FrameBytes(Format(PixFmt::Rgb565, 16, 4)));
    // The output is not compared; this checks that a reopened engine still converts without
    // failing.
    graph->Convert(src.data(), got.data());
    graph->Close();
}

TEST(GraphEngine, FailsClearlyWhenItCannotRun) {
    std::string why;
    int code = 0;
    Options missing = EngineOptions(false);
    missing.modulePath = "/nonexistent/ZorConvFilter.ax";
    // The failure has to come from MakeEngine itself, before any engine exists, and the message
    // has to carry the path given in the options.
    std::string msg = FailureOf([&] { MakeEngine(missing, &why); }, &code);
    EXPECT_NE(msg.find("/nonexistent/ZorConvFilter.ax: cannot load the filter module"), std::string::npos) << msg;
    EXPECT_EQ(code, kExitFailed);

    // A file that is not a module.
    ScratchDir dir;
    Options notModule = EngineOptions(false);
    notModule.modulePath = dir.Write("fake.ax", Bytes(64, 0x7F));
    msg = FailureOf([&] { MakeEngine(notModule, &why); }, &code);
    EXPECT_NE(msg.find("cannot load the filter module"), std::string::npos) << msg;

    // RGB565 is not a filter input: refused when connecting, nothing streams.
    std::unique_ptr<IFrameEngine> graph = MakeEngine(EngineOptions(false), &why);
    msg = FailureOf([&] { graph->Open(Format(PixFmt::Rgb565, 4, 2), Format(PixFmt::Rgb32, 4, 2)); }, &code);
    EXPECT_NE(msg.find("rgb565"), std::string::npos) << msg;
    // An unsupported conversion is a usage error, whereas a module that cannot be loaded gives
    // kExitFailed.
    EXPECT_EQ(code, kExitUsage);
    // The engine still works afterwards.
    const VideoFormat in = Format(PixFmt::Rgb32, 4, 2), out = Format(PixFmt::Rgb24, 4, 2);
    // The same engine is opened again straight after the refused Open, with no Close between, so a
    // failed Open must leave it ready for another.
    graph->Open(in, out);
    Bytes src = RandomFrame(in, 1), got(FrameBytes(out));
    graph->Convert(src.data(), got.data());
    graph->Close();
}

namespace {

// Frames held in memory, with a failure to raise at one frame.
class CMemoryReader : public IFrameReader {
  public:
    // failAt counts from 0, and the default -1 matches no frame. The seeds depend only on the
    // index, so two readers with one format hold the same frames; this is what lets the graph and
    // core runs be compared.
    CMemoryReader(const VideoFormat& vf, size_t frames, long failAt = -1) : m_format(vf), m_failAt(failAt) {
        for (size_t i = 0; i < frames; ++i)
            m_frames.push_back(RandomFrame(vf, unsigned(100 + i)));
    }
    const VideoFormat& Format() const override { return m_format; }
    bool ReadFrame(uint8_t* pFrame) override {
        // The failure is tested before the end of the data. With failAt 2, two frames are
        // delivered and the third call raises.
        if (long(m_next) == m_failAt)
            Fail("in.raw", "ends inside a frame");
        if (m_next == m_frames.size())
            return false;
        // The whole frame is copied, padding included, so the caller's buffer needs FrameBytes of
        // the format.
        std::copy(m_frames[m_next].begin(), m_frames[m_next].end(), pFrame);
        ++m_next;
        return true;
    }

  private:
    VideoFormat m_format;
    long m_failAt;
    std::vector<Bytes> m_frames;
    size_t m_next = 0;
};

// Keeps the written frames in memory for the tests to read afterwards, and can raise a failure at
// one frame.
class CMemoryWriter : public IFrameWriter {
  public:
    CMemoryWriter(const VideoFormat& vf, long failAt = -1) : m_format(vf), m_failAt(failAt) {}
    void WriteFrame(const uint8_t* pFrame) override {
        // The number of frames stored so far is the index of the one arriving. With failAt 1 the
        // first is stored and the second raises.
        if (long(m_frames.size()) == m_failAt)
            Fail("out.avi", "write error: No space left on device");
        // The bytes are copied, so a caller may reuse its frame buffer for the next frame.
        m_frames.emplace_back(pFrame, pFrame + FrameBytes(m_format));
    }
    void Finish() override {}
    std::vector<Bytes> m_frames;

  private:
    VideoFormat m_format;
    long m_failAt;
};

std::vector<Bytes> StreamWith(IFrameEngine& engine, const VideoFormat& in, const VideoFormat& out, size_t frames,
                              const StreamJob& shape) {
    CMemoryReader reader(in, frames);
    CMemoryWriter writer(out);
    // The caller's shape supplies the frame limit and the flips; reader, writer and progress
    // callback are replaced here with ones local to this call.
    StreamJob job = shape;
    job.pReader = &reader;
    job.pWriter = &writer;
    uint64_t lastProgress = 0;
    // The callback writes to a local by reference, which holds because the job is used up before
    // this function returns.
    job.progress = [&](uint64_t n) { lastProgress = n; };
    engine.Open(in, out);
    const uint64_t n = engine.Stream(job);
    engine.Close();
    EXPECT_EQ(n, writer.m_frames.size());
    // Progress may lag behind the final count, so it has an upper limit and no exact value.
    EXPECT_LE(lastProgress, n);
    return writer.m_frames;
}

}  // namespace

TEST(GraphEngine, StreamsAJobAsTheCoreDoes) {
    std::string why;
    std::unique_ptr<IFrameEngine> graph = MakeEngine(EngineOptions(false), &why);
    ASSERT_STREQ(graph->Name(), "graph") << why;
    std::unique_ptr<IFrameEngine> core = MakeCoreEngine();
    // flipIn and flipOut ask for rows to be reversed around the engine. The YUY2 formats stay
    // declared top-down in those cases, and the flag alone carries the real order.
    struct JobCase {
        PixFmt in, out;
        bool inTopDown, outTopDown, flipIn, flipOut;
        uint64_t maxFrames;
    };
    // A bottom-up YUY2 side is flipped around the engine; --frames stops early. A bottom-up NV12
    // or I420 side is the core's to walk, through the pipeline's converter filter.
    const JobCase kCases[] = {
        {PixFmt::Rgb24, PixFmt::Rgb32, false, true, false, false, UINT64_MAX},
        {PixFmt::Yuy2, PixFmt::Rgb24, true, false, true, false, UINT64_MAX},
        {PixFmt::Rgb32, PixFmt::Yuy2, true, true, false, true, UINT64_MAX},
        {PixFmt::Rgb555, PixFmt::Rgb565, false, false, false, false, 3},
        {PixFmt::Nv12, PixFmt::Rgb24, false, false, false, false, UINT64_MAX},
        {PixFmt::Rgb32, PixFmt::I420, true, false, false, false, 4},
    };
    for (const JobCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << Name(c.in) << " -> " << Name(c.out) << " flips " << c.flipIn << c.flipOut);
        const VideoFormat in = Format(c.in, 18, 5, c.inTopDown), out = Format(c.out, 18, 5, c.outTopDown);
        StreamJob shape;
        shape.maxFrames = c.maxFrames;
        shape.bFlipIn = c.flipIn;
        shape.bFlipOut = c.flipOut;
        // Both engines get the same nine frames and the same job, so any difference comes from the
        // engine.
        const std::vector<Bytes> got = StreamWith(*graph, in, out, 9, shape);
        const std::vector<Bytes> want = StreamWith(*core, in, out, 9, shape);
        // UINT64_MAX means no limit, so all nine frames are expected; otherwise exactly 3 or 4.
        EXPECT_EQ(got.size(), c.maxFrames == UINT64_MAX ? 9u : c.maxFrames);
        // The loop below indexes both lists by the size of one, so unequal counts must end the
        // test here.
        ASSERT_EQ(got.size(), want.size());
        for (size_t f = 0; f < got.size(); ++f)
            EXPECT_TRUE(SamePixels(out, got[f], want[f])) << "frame " << f;
    }
}

TEST(GraphEngine, StreamRaisesTheReadersAndTheWritersOwnFailures) {
    std::string why;
    std::unique_ptr<IFrameEngine> graph = MakeEngine(EngineOptions(false), &why);
    ASSERT_STREQ(graph->Name(), "graph") << why;
    const VideoFormat in = Format(PixFmt::Rgb24, 9, 4, false), out = Format(PixFmt::Rgb32, 9, 4, false);
    struct FailCase {
        long readerFailAt, writerFailAt;
        const char* message;
    };
    // The reader raises on its third frame, the writer on its second. Both messages must arrive as
    // they were raised, file name first, and not as a general graph error.
    const FailCase kCases[] = {{2, -1, "in.raw: ends inside a frame"}, {-1, 1, "out.avi: write error: No space left"}};
    for (const FailCase& c : kCases) {
        SCOPED_TRACE(c.message);
        CMemoryReader reader(in, 6, c.readerFailAt);
        CMemoryWriter writer(out, c.writerFailAt);
        StreamJob job;
        job.pReader = &reader;
        job.pWriter = &writer;
        graph->Open(in, out);
        int code = 0;
        const std::string msg = FailureOf([&] { graph->Stream(job); }, &code);
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        EXPECT_EQ(code, kExitFailed);
        // A reader that fails at frame 2 has delivered two frames and a writer that fails at frame
        // 1 has stored one, so two is the most that can have been written.
        EXPECT_LE(writer.m_frames.size(), 2u);
        // Close follows the failed Stream as it would a good one, and the next case opens the same
        // engine again.
        graph->Close();
    }
    // The engine streams again after a failure.
    StreamJob shape;
    EXPECT_EQ(StreamWith(*graph, in, out, 4, shape).size(), 4u);
}

TEST(GraphEngine, PassesTheThreadCountOrSaysTheFilterHasNone) {
    std::string why;
    int code = 0;
    const VideoFormat in = Format(PixFmt::Yuy2, 8, 2), out = Format(PixFmt::Rgb32, 8, 2, false);
    // -1 and 0 ask for no particular number, so Open has to succeed with any module, with or
    // without a thread setting.
    for (long threads : {-1L, 0L}) {
        Options o = EngineOptions(false);
        o.threads = threads;
        std::unique_ptr<IFrameEngine> graph = MakeEngine(o, &why);
        graph->Open(in, out);
        EXPECT_GE(graph->Threads(), 0);
        graph->Close();
    }
    Options two = EngineOptions(false);
    two.threads = 2;
    std::unique_ptr<IFrameEngine> graph = MakeEngine(two, &why);
    // Set after Open returns, so it tells a module that took the setting from one that refused it.
    // Either outcome is accepted, but each has its own check below.
    bool bOpened = false;
    const std::string msg = FailureOf(
        [&] {
            graph->Open(in, out);
            bOpened = true;
        },
        &code);
    if (bOpened) {
        // A module that accepts the setting must report the number asked for, not some other
        // number it settled on.
        EXPECT_EQ(graph->Threads(), 2);
        graph->Close();
    } else {
        EXPECT_NE(msg.find("--threads 2: this filter module has no thread setting"), std::string::npos) << msg;
        EXPECT_EQ(code, kExitUsage);
    }
}

// Conversions on the core take the thread count as the filter does, in the graph's converter and
// in the core engine alike: a frame large enough to gain (these split in 2 or 3 bands) converts in
// bands to the bytes of one thread, at odd sizes and in both row orders.
TEST(GraphEngine, ConvertsOnTheCoreOnTheThreadsAsked) {
    // The sizes do not divide evenly. NV12 at 1025x577 has 513 x 289 chroma samples, so the last
    // chroma row serves a single luma row, and 577 rows do not split into three equal bands.
    struct Case {
        PixFmt in, out;
        bool inTopDown, outTopDown;
        uint32_t w, h;
    };
    const Case kCases[] = {
        {PixFmt::Nv12, PixFmt::Rgb32, true, false, 1025, 577}, {PixFmt::Nv12, PixFmt::Rgb32, true, true, 1025, 577},
        {PixFmt::Rgb24, PixFmt::I420, false, true, 1025, 577}, {PixFmt::Rgb32, PixFmt::Yv12, true, true, 1023, 579},
        {PixFmt::Uyvy, PixFmt::Nv12, true, true, 1026, 579},   {PixFmt::Yuy2, PixFmt::Rgb32, true, false, 1026, 579},
    };
    std::string why;
    Options three = EngineOptions(false);
    three.threads = 3;
    // The copy changes the engine name and nothing else, so both engines receive the thread count
    // through the same options.
    Options coreThree = three;
    coreThree.engine = "core";
    std::unique_ptr<IFrameEngine> graph = MakeEngine(three, &why), core = MakeEngine(coreThree, &why);
    // The reference engine takes no options and runs on one thread, which is checked before its
    // output is used.
    std::unique_ptr<IFrameEngine> one = MakeCoreEngine();
    for (const Case& c : kCases) {
        const VideoFormat in = Format(c.in, c.w, c.h, c.inTopDown), out = Format(c.out, c.w, c.h, c.outTopDown);
        const Bytes src = RandomFrame(in, c.w + c.h);
        Bytes want(FrameBytes(out), 0x5A);
        one->Open(in, out);
        // The trace comes after Open, when the converter for this case has been chosen.
        SCOPED_TRACE(one->Converter());
        EXPECT_EQ(one->Threads(), 1);
        one->Convert(src.data(), want.data());
        one->Close();
        // The loop borrows the engines through plain pointers; graph and core keep ownership and
        // are reopened for every case.
        for (IFrameEngine* e : {graph.get(), core.get()}) {
            SCOPED_TRACE(e->Name());
            Bytes got(FrameBytes(out), 0x5A);
            e->Open(in, out);
            // Checks that the three threads asked for are in use, as matching pixels alone would
            // also come from a single thread.
            EXPECT_EQ(e->Threads(), 3);
            e->Convert(src.data(), got.data());
            e->Close();
            // Rows at the edge of a band are where a split would show, so every row of every plane
            // is compared with the one-thread result.
            EXPECT_TRUE(SamePixels(out, got, want));
        }
    }
}
