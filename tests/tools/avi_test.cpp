// AVI reading and writing: files laid out as ffmpeg and other writers lay them out, malformed files
// that must fail with a clear message, and round trips through our writer.
#include "tools/zorconv/avi_reader.h"
#include "tools/zorconv/avi_writer.h"
#include "tool_fixture.h"

#include <algorithm>

namespace {

struct StreamFormat {
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
    Bytes masks;  // appended to the bitmap header
};

Bytes BitmapHeader(const StreamFormat& f) {
    Bytes b;
    Add32(b, 40);
    Add32(b, uint32_t(f.width));
    Add32(b, uint32_t(f.height));
    Add16(b, 1);
    Add16(b, f.bits);
    Add32(b, f.compression);
    for (int i = 0; i < 5; ++i)
        Add32(b, 0);
    AddBytes(b, f.masks);
    return b;
}

Bytes StreamList(const char* type, const Bytes& strf, const Bytes& more = {}) {
    Bytes strh;
    AddTag(strh, type);
    for (int i = 0; i < 4; ++i)
        Add32(strh, 0);
    Add32(strh, 1);   // scale
    Add32(strh, 30);  // rate
    Add32(strh, 0);
    Add32(strh, 0);   // length: left 0, the reader counts
    for (int i = 0; i < 5; ++i)
        Add32(strh, 0);
    return List("strl", Chunk("strh", strh) + Chunk("strf", strf) + more);
}

Bytes HeaderList(const Bytes& streams) {
    Bytes avih;
    Add32(avih, 40000);
    for (int i = 0; i < 13; ++i)
        Add32(avih, 0);
    return List("hdrl", Chunk("avih", avih) + streams);
}

Bytes Riff(const Bytes& body) {
    Bytes b;
    AddTag(b, "RIFF");
    Add32(b, uint32_t(body.size() + 4));
    AddTag(b, "AVI ");
    AddBytes(b, body);
    return b;
}

// A 3x2 RGB24 stream: rows of 9 bytes, 12 with the padding.
const StreamFormat kRgb24{3, 2, 24, 0, {}};

Bytes Frame(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i);
    return b;
}

std::vector<Bytes> ReadAll(CAviReader& r) {
    std::vector<Bytes> frames;
    Bytes f(FrameBytes(r.Format()));
    while (r.ReadFrame(f.data()))
        frames.push_back(f);
    return frames;
}

std::vector<Bytes> ReadAll(const std::string& path, VideoFormat* pFormat = nullptr) {
    CAviReader r(path);
    if (pFormat)
        *pFormat = r.Format();
    return ReadAll(r);
}

std::vector<Bytes> ReadAllFromPipe(const Bytes& file, VideoFormat* pFormat = nullptr, std::string* pForm = nullptr) {
    PipeInput pipe(file);
    CAviReader r(pipe.Path());
    if (pFormat)
        *pFormat = r.Format();
    if (pForm)
        *pForm = r.Form();
    return ReadAll(r);
}

// Sets each byte at `at` of `seed` to each of `values` and to itself with the low bit flipped:
// the reader either reads the frames or fails with a message (the sanitizer builds catch any
// stray access). Returns how many of the damaged files were refused.
int CorruptEach(const Bytes& seed, const std::vector<size_t>& at, std::initializer_list<uint8_t> values) {
    ScratchDir dir;
    int failures = 0;
    for (size_t i : at) {
        std::vector<uint8_t> vs(values);
        vs.push_back(uint8_t(seed[i] ^ 1));
        for (uint8_t v : vs) {
            Bytes b = seed;
            b[i] = v;
            std::string p = dir.Write("m.avi", b);
            int code = 0;
            std::string msg = FailureOf([&] { ReadAll(p); }, &code);
            if (!msg.empty()) {
                ++failures;
                EXPECT_EQ(code, kExitFailed) << "byte " << i << ": " << msg;
                if (code != kExitFailed)
                    return failures;
            }
        }
    }
    return failures;
}

void Put32(Bytes& b, size_t at, uint32_t v) { PutLe32(&b[at], v); }
size_t Find(const Bytes& b, const char* tag, size_t from = 0) {
    auto it = std::search(b.begin() + long(from), b.end(), tag, tag + 4);
    return it == b.end() ? std::string::npos : size_t(it - b.begin());
}

// An OpenDML file laid out by hand, apart from our writer: the first RIFF list with the headers
// and an 'idx1', the others 'AVIX' lists. Each list's standard index sits at the head of its
// 'movi' list and counts from the start of its RIFF list, list 1 names its frames '00dc', one
// entry carries the flag of a frame that is not a key frame, 'JUNK' sits between frames, and the
// last list ends with an empty chunk (the previous frame again), so the reader can assume
// nothing of one writer's habits. `leadingEmpty` empty chunks open list 1, before any frame.
struct OdmlFixture {
    Bytes file;
    std::vector<Bytes> frames;      // what a reader returns
    std::vector<size_t> super;      // offset of each super index entry
    std::vector<size_t> indexes;    // offset of each 'ix00' chunk
    std::vector<size_t> riffs;      // offset of each RIFF list
    std::vector<size_t> firstFrame; // offset of the first frame chunk of each list
    size_t superHeader = 0;         // offset of the super index's data
};

OdmlFixture BuildOdml(const std::vector<int>& framesPerList, uint32_t leadingEmpty = 0) {
    OdmlFixture o;
    const size_t lists = framesPerList.size();
    int total = int(leadingEmpty);
    for (int n : framesPerList)
        total += n;
    Bytes indx;
    Add16(indx, 4);
    indx.push_back(0);
    indx.push_back(0);  // an index of indexes
    Add32(indx, uint32_t(lists));
    AddTag(indx, "00db");
    indx.resize(24 + 16 * lists, 0);
    Bytes dmlh;
    Add32(dmlh, uint32_t(total + 1));  // the empty chunk at the end counts as a frame
    dmlh.resize(248, 0);
    const Bytes hdrl = HeaderList(StreamList("vids", BitmapHeader(kRgb24), Chunk("indx", indx)) +
                                  List("odml", Chunk("dmlh", dmlh)));
    Bytes& f = o.file;
    AddTag(f, "RIFF");
    Add32(f, 0);
    AddTag(f, "AVI ");
    AddBytes(f, hdrl);
    o.superHeader = Find(f, "indx") + 8;
    uint8_t seed = 1;
    for (size_t r = 0; r < lists; ++r) {
        const size_t riff = r == 0 ? 0 : f.size();
        if (r > 0) {
            AddTag(f, "RIFF");
            Add32(f, 0);
            AddTag(f, "AVIX");
        }
        o.riffs.push_back(riff);
        const size_t movi = f.size();
        AddTag(f, "LIST");
        Add32(f, 0);
        AddTag(f, "movi");
        const bool last = r + 1 == lists;
        const uint32_t lead = r == 0 ? leadingEmpty : 0;
        const uint32_t n = lead + uint32_t(framesPerList[r]) + (last ? 1 : 0);
        const size_t ix = f.size();
        o.indexes.push_back(ix);
        // Frames follow the index; in 'AVIX' lists a 'JUNK' chunk of 3 (4 with the pad) bytes
        // sits before each frame.
        Bytes ixBody;
        Add16(ixBody, 2);
        ixBody.push_back(0);
        ixBody.push_back(1);  // an index of chunks
        Add32(ixBody, n);
        AddTag(ixBody, r == 1 ? "00dc" : "00db");
        Add32(ixBody, uint32_t(riff));
        Add32(ixBody, 0);
        Add32(ixBody, 0);
        Bytes chunks;
        size_t pos = ix + 8 + 24 + 8 * n;
        for (uint32_t j = 0; j < n; ++j) {
            if (r > 0) {
                AddBytes(chunks, Chunk("JUNK", Bytes(3, 0)));
                pos += 12;
            }
            const bool empty = (last && j + 1 == n) || j < lead;
            Bytes frame = empty ? Bytes() : Frame(24, seed++);
            if (j == 0)
                o.firstFrame.push_back(pos);
            Add32(ixBody, uint32_t(pos + 8 - riff));
            Add32(ixBody, uint32_t(frame.size()) | (r == 0 && j == 1 ? 0x80000000u : 0));
            AddBytes(chunks, Chunk(r == 1 ? "00dc" : "00db", frame));
            if (j >= lead)
                o.frames.push_back(empty ? o.frames.back() : frame);
            pos += 8 + frame.size();
        }
        AddBytes(f, Chunk("ix00", ixBody) + chunks);
        Put32(f, movi + 4, uint32_t(f.size() - movi - 8));
        if (r == 0) {
            Bytes idx1;
            for (size_t j = 0, at = ix + 8 + ixBody.size(); j < n; ++j, at += 32) {
                AddTag(idx1, "00db");
                Add32(idx1, 0x10);
                Add32(idx1, uint32_t(at - movi - 8));
                Add32(idx1, 24);
            }
            AddBytes(f, Chunk("idx1", idx1));
        }
        Put32(f, riff + 4, uint32_t(f.size() - riff - 8));
        const size_t e = o.superHeader + 24 + 16 * r;
        o.super.push_back(e);
        Put32(f, e, uint32_t(ix));
        Put32(f, e + 8, uint32_t(8 + ixBody.size()));
        Put32(f, e + 12, n);
    }
    return o;
}

}  // namespace

TEST(AviReader, ReadsTheLayoutsAndRowOrdersWritersUse) {
    struct Case {
        const char* name;
        StreamFormat fmt;
        PixFmt want;
        bool topDown;
    };
    const Case cases[] = {
        {"rgb24 bottom-up", {4, 2, 24, 0, {}}, PixFmt::Rgb24, false},
        {"rgb24 top-down", {4, -2, 24, 0, {}}, PixFmt::Rgb24, true},
        {"rgb32", {4, 2, 32, 0, {}}, PixFmt::Rgb32, false},
        {"rgb555", {4, 2, 16, 0, {}}, PixFmt::Rgb555, false},
        {"yuy2 ignores the sign", {4, -2, 16, FourCC('Y', 'U', 'Y', '2'), {}}, PixFmt::Yuy2, true},
        {"yuy2 positive", {4, 2, 16, FourCC('Y', 'U', 'Y', '2'), {}}, PixFmt::Yuy2, true},
        {"rgb565 bit fields", {4, 2, 16, 3, Bytes{0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}}, PixFmt::Rgb565, false},
        // The other YUV layouts by their FOURCCs and the other names they go by; all top-down.
        {"uyvy", {4, 2, 16, FourCC('U', 'Y', 'V', 'Y'), {}}, PixFmt::Uyvy, true},
        {"uynv", {4, -2, 16, FourCC('U', 'Y', 'N', 'V'), {}}, PixFmt::Uyvy, true},
        {"y422", {4, 2, 16, FourCC('Y', '4', '2', '2'), {}}, PixFmt::Uyvy, true},
        {"nv12", {4, 2, 12, FourCC('N', 'V', '1', '2'), {}}, PixFmt::Nv12, true},
        {"i420", {4, 2, 12, FourCC('I', '4', '2', '0'), {}}, PixFmt::I420, true},
        {"iyuv ignores the sign", {4, -2, 12, FourCC('I', 'Y', 'U', 'V'), {}}, PixFmt::I420, true},
        {"yv12", {4, 2, 12, FourCC('Y', 'V', '1', '2'), {}}, PixFmt::Yv12, true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFormat s = Format(c.want, 4, 2);
        Bytes frame = Frame(FrameBytes(s), 9);
        std::string p = dir.Write("a.avi", Riff(HeaderList(StreamList("vids", BitmapHeader(c.fmt))) +
                                               List("movi", Chunk("00db", frame))));
        VideoFormat got;
        std::vector<Bytes> frames = ReadAll(p, &got);
        EXPECT_EQ(got.fmt, c.want);
        EXPECT_EQ(got.bTopDown, c.topDown);
        EXPECT_EQ(got.width, 4u);
        EXPECT_EQ(got.height, 2u);
        EXPECT_EQ(got.rateNum, 30u);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], frame);
    }
}

TEST(AviReader, AcceptsPaddedAndPackedRowsAndSkipsForeignChunks) {
    ScratchDir dir;
    const Bytes padded = Frame(24, 1);  // 2 rows of 12
    Bytes packed;
    packed.insert(packed.end(), padded.begin(), padded.begin() + 9);
    packed.insert(packed.end(), padded.begin() + 12, padded.begin() + 21);
    Bytes want = padded;
    for (int i : {9, 10, 11, 21, 22, 23})
        want[size_t(i)] = 0;  // packed rows come back with zero padding
    const Bytes hdrl = HeaderList(StreamList("auds", Bytes(16, 0)) + StreamList("vids", BitmapHeader(kRgb24)));
    // Stream 1 is the video; audio chunks, JUNK with an odd size, a 'rec ' group, a 'dc' chunk and
    // an empty chunk (the previous frame again) all occur in real files.
    const Bytes movi = List("movi", Chunk("00wb", Bytes(5, 7)) + Chunk("01db", packed) + Chunk("JUNK", Bytes(3, 0)) +
                                        List("rec ", Chunk("01dc", padded) + Chunk("00wb", Bytes(1, 1))) +
                                        Chunk("01dc", Bytes()) + Chunk("ix01", Bytes(8, 0)));
    Bytes idx1 = Chunk("idx1", Bytes(16, 0));
    for (bool withIndex : {true, false}) {
        SCOPED_TRACE(withIndex ? "idx1" : "no idx1");
        std::string p = dir.Write("b.avi", Riff(hdrl + Chunk("JUNK", Bytes(7, 0)) + movi + (withIndex ? idx1 : Bytes())));
        VideoFormat s;
        std::vector<Bytes> frames = ReadAll(p, &s);
        EXPECT_EQ(s.frameCount, 3u);
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0], want);
        EXPECT_EQ(frames[1], padded);
        EXPECT_EQ(frames[2], padded);
        EXPECT_EQ(CAviReader(p).HasIndex(), withIndex);
    }
}

TEST(AviReader, ReadsFilesWrittenToAPipeWithOpenSizes) {
    // A writer that cannot seek back leaves 0xFFFFFFFF in the RIFF and 'movi' sizes.
    const Bytes f1 = Frame(24, 1), f2 = Frame(24, 2);
    Bytes movi;
    AddTag(movi, "LIST");
    Add32(movi, 0xFFFFFFFFu);
    AddTag(movi, "movi");
    AddBytes(movi, Chunk("00db", f1) + Chunk("00db", f2));
    Bytes file;
    AddTag(file, "RIFF");
    Add32(file, 0xFFFFFFFFu);
    AddTag(file, "AVI ");
    AddBytes(file, HeaderList(StreamList("vids", BitmapHeader(kRgb24))) + movi);
    ScratchDir dir;
    for (bool withIndex : {false, true}) {
        SCOPED_TRACE(withIndex ? "idx1 after the frames" : "frames to the end");
        std::string p = dir.Write("pipe.avi", withIndex ? file + Chunk("idx1", Bytes(32, 0)) : file);
        VideoFormat s;
        EXPECT_EQ(ReadAll(p, &s), (std::vector<Bytes>{f1, f2}));
        EXPECT_EQ(s.frameCount, 2u);
        EXPECT_EQ(CAviReader(p).HasIndex(), withIndex);
        // Through a pipe nothing can be counted up front, and the header's count is a placeholder.
        EXPECT_EQ(ReadAllFromPipe(dir.Read("pipe.avi"), &s), (std::vector<Bytes>{f1, f2}));
        EXPECT_FALSE(s.bCountKnown);
    }
}

TEST(AviReader, RefusesMalformedFilesWithTheCause) {
    const Bytes good = HeaderList(StreamList("vids", BitmapHeader(kRgb24)));
    const Bytes frame = Frame(24, 0);
    Bytes truncatedFile = Riff(good + List("movi", Chunk("00db", frame)));
    truncatedFile.resize(truncatedFile.size() - 5);
    Bytes lyingHeader = good;
    lyingHeader[4 + 4 + 4 + 4] = 0xFF;  // the avih size now overruns the header list
    // The 'movi' list claims 12 bytes of its frame's 24; the file goes on, so only the list bounds it.
    Bytes beyondMovi;
    AddTag(beyondMovi, "LIST");
    Add32(beyondMovi, 4 + 8 + 12);
    AddTag(beyondMovi, "movi");
    beyondMovi = Riff(good + beyondMovi + Chunk("00db", frame) + Chunk("idx1", Bytes(16, 0)));
    // From a pipe no file size bounds the header list: only its cap stops a 1 GiB allocation.
    Bytes hugeHeaders;
    AddTag(hugeHeaders, "RIFF");
    Add32(hugeHeaders, 0xFFFFFFFFu);
    AddTag(hugeHeaders, "AVI ");
    AddTag(hugeHeaders, "LIST");
    Add32(hugeHeaders, (1u << 30) + 4);
    hugeHeaders.insert(hugeHeaders.end(), good.begin() + 8, good.end());
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
        bool bPipe = false;
    };
    const Case cases[] = {
        {"empty", {}, "truncated AVI"},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not an AVI file"},
        {"wave file", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not an AVI file"},
        {"no movi", Riff(good), "no 'movi' list"},
        {"movi first", Riff(List("movi", Bytes()) + good), "before the 'hdrl'"},
        {"no video", Riff(HeaderList(StreamList("auds", Bytes(16, 0))) + List("movi", Bytes())), "no video stream"},
        {"compressed", Riff(HeaderList(StreamList("vids", BitmapHeader({3, 2, 24, FourCC('M', 'J', 'P', 'G'), {}}))) +
                            List("movi", Bytes())),
         "compression 'MJPG'"},
        {"8-bit", Riff(HeaderList(StreamList("vids", BitmapHeader({3, 2, 8, 0, {}}))) + List("movi", Bytes())),
         "8 bits per pixel"},
        {"zero width", Riff(HeaderList(StreamList("vids", BitmapHeader({0, 2, 24, 0, {}}))) + List("movi", Bytes())),
         "frame size 0x2"},
        {"huge", Riff(HeaderList(StreamList("vids", BitmapHeader({1 << 30, 1 << 30, 32, 0, {}}))) + List("movi", Bytes())),
         "exceeds"},
        {"frames larger than the file",
         Riff(HeaderList(StreamList("vids", BitmapHeader({4000, 3000, 32, 0, {}}))) + List("movi", Bytes())),
         "needs 48000000 bytes, the file has"},
        {"odd yuy2", Riff(HeaderList(StreamList("vids", BitmapHeader({3, 2, 16, FourCC('Y', 'U', 'Y', '2'), {}}))) +
                          List("movi", Bytes())),
         "even width"},
        {"odd uyvy", Riff(HeaderList(StreamList("vids", BitmapHeader({5, 2, 16, FourCC('U', 'Y', 'V', 'Y'), {}}))) +
                          List("movi", Bytes())),
         "uyvy needs an even width"},
        // A 5x3 NV12 frame is 15 + 2·3·2 = 27 bytes: 4:2:0 rows have no padded form to accept.
        {"4:2:0 frame of the wrong size",
         Riff(HeaderList(StreamList("vids", BitmapHeader({5, 3, 12, FourCC('N', 'V', '1', '2'), {}}))) +
              List("movi", Chunk("00db", Frame(28, 0)))),
         "frame chunk of 28 bytes, a 5x3 nv12 frame has 27 bytes"},
        {"short strf", Riff(HeaderList(StreamList("vids", Bytes(20, 0))) + List("movi", Bytes())), "video format of 20"},
        {"header chunk overruns", Riff(lyingHeader + List("movi", Bytes())), "overruns its list"},
        {"frame of the wrong size", Riff(good + List("movi", Chunk("00db", Frame(23, 0)))), "frame chunk of 23 bytes"},
        {"truncated frame", truncatedFile, "truncated AVI"},
        {"frame past the end of 'movi'", beyondMovi, "needs 24 bytes, 12 remain"},
        {"huge header list from a pipe", hugeHeaders, "header list of 1073741828 bytes", true},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PipeInput> pipe(c.bPipe ? new PipeInput(c.file) : nullptr);
        std::string p = pipe ? pipe->Path() : dir.Write("bad.avi", c.file);
        int code = 0;
        std::string msg = FailureOf([&] { ReadAll(p); }, &code);
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        EXPECT_EQ(msg.rfind(p, 0), 0u) << "the message names the file: " << msg;
        EXPECT_EQ(code, kExitFailed);
    }
}

TEST(AviWriter, WritesFilesTheReaderAndIndexAgreeOn) {
    struct Case {
        PixFmt fmt;
        uint32_t w;
        bool topDown;
        uint64_t announced;  // frames told to the writer up front
    };
    // 5x3 4:2:0 frames have an odd size (27 bytes): each chunk takes a pad byte.
    const Case cases[] = {
        {PixFmt::Rgb24, 5, false, 3}, {PixFmt::Rgb24, 5, true, 0}, {PixFmt::Rgb32, 3, false, 7},
        {PixFmt::Yuy2, 6, true, 3},   {PixFmt::Rgb565, 3, true, 3}, {PixFmt::Argb32, 2, false, 3},
        {PixFmt::Uyvy, 6, true, 3},   {PixFmt::Nv12, 5, true, 3},   {PixFmt::I420, 5, true, 0},
        {PixFmt::Yv12, 4, true, 7},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.fmt)) + (c.topDown ? " td " : " bu ") + std::to_string(c.announced));
        VideoFormat s = Format(c.fmt, c.w, 3, c.topDown);
        s.rateNum = 30000;
        s.rateDen = 1001;
        std::vector<Bytes> frames = {PatternFrame(s, 1), PatternFrame(s, 2), PatternFrame(s, 3)};
        {
            CAviWriter w(dir.Path("o.avi"), s, c.announced);
            for (const Bytes& f : frames)
                w.WriteFrame(f.data());
            w.Finish();
        }
        VideoFormat got;
        EXPECT_EQ(ReadAll(dir.Path("o.avi"), &got), frames);
        EXPECT_EQ(got.fmt == PixFmt::Argb32 ? PixFmt::Rgb32 : got.fmt, c.fmt == PixFmt::Argb32 ? PixFmt::Rgb32 : c.fmt);
        EXPECT_EQ(got.bTopDown, c.topDown);
        EXPECT_EQ(got.rateNum, 30000u);
        EXPECT_EQ(got.rateDen, 1001u);

        // The headers' counts and the index match the frames actually written.
        const Bytes b = dir.Read("o.avi");
        if (IsYuv(c.fmt)) {
            static const char kStrf[] = "strf";
            const size_t strf = size_t(std::search(b.begin(), b.end(), kStrf, kStrf + 4) - b.begin());
            EXPECT_EQ(Le32(&b[strf + 8 + 16]), Info(c.fmt).fourcc) << "compression";
            EXPECT_EQ(Le16(&b[strf + 8 + 14]), Info(c.fmt).bitsPerPixel);
            EXPECT_EQ(Le32(&b[strf + 8 + 20]), FrameBytes(s)) << "image size";
        }
        static const char kMovi[] = "movi";
        ASSERT_GT(b.size(), 200u);
        EXPECT_EQ(Le32(&b[4]) + 8, b.size());
        EXPECT_EQ(Le32(&b[32 + 16]), 3u) << "avih total frames";
        const size_t movi = size_t(std::search(b.begin(), b.end(), kMovi, kMovi + 4) - b.begin());
        const size_t idx = b.size() - 8 - 48;
        ASSERT_EQ(std::string(b.begin() + long(idx), b.begin() + long(idx) + 4), "idx1");
        for (int i = 0; i < 3; ++i) {
            const uint32_t off = Le32(&b[idx + 8 + 16 * size_t(i) + 8]);
            EXPECT_EQ(std::string(b.begin() + long(movi + off), b.begin() + long(movi + off) + 4), "00db");
        }
    }
}

TEST(AviWriter, LeavesNothingBehindWithoutFinish) {
    ScratchDir dir;
    VideoFormat s = Format(PixFmt::Rgb24, 4, 2);
    {
        CAviWriter w(dir.Path("gone.avi"), s, 1);
        Bytes f = PatternFrame(s);
        w.WriteFrame(f.data());
    }
    EXPECT_TRUE(dir.List().empty());
    for (PixFmt yuv : {PixFmt::Yuy2, PixFmt::Uyvy, PixFmt::Nv12, PixFmt::I420, PixFmt::Yv12}) {
        int code = 0;
        std::string msg = FailureOf([&] { CAviWriter w(dir.Path("y.avi"), Format(yuv, 4, 2, false), 1); }, &code);
        EXPECT_NE(msg.find(std::string(Name(yuv)) + " top-down only"), std::string::npos) << msg;
        EXPECT_EQ(code, kExitUsage);
        EXPECT_TRUE(dir.List().empty());
    }
}

TEST(AviReader, SurvivesEveryCorruptedHeaderByte) {
    // Each header byte of a small file set to a few hostile values: the reader either reads
    // frames or fails with a message, and the sanitizer builds catch any stray access.
    ScratchDir dir;
    VideoFormat s = Format(PixFmt::Rgb24, 5, 3);
    {
        CAviWriter w(dir.Path("seed.avi"), s, 2);
        Bytes f = PatternFrame(s);
        w.WriteFrame(f.data());
        w.WriteFrame(f.data());
        w.Finish();
    }
    const Bytes seed = dir.Read("seed.avi");
    ASSERT_GT(seed.size(), 250u);
    std::vector<size_t> at(250);
    for (size_t i = 0; i < at.size(); ++i)
        at[i] = i;
    EXPECT_GT(CorruptEach(seed, at, {0x00, 0xFF, 0x80}), 0);
}

TEST(AviReader, SurvivesEveryCorruptedOpenDmlByte) {
    // The same over what OpenDML adds to a file: the super index, the 'dmlh' count, and every
    // byte of the lists but the frames' own (the plain headers are swept above).
    const OdmlFixture o = BuildOdml({2, 1, 1});
    std::vector<bool> skip(o.file.size(), false);
    for (size_t at : o.firstFrame)
        for (size_t i = 0; i < 24; ++i)
            skip[at + 8 + i] = true;
    const size_t dmlh = Find(o.file, "dmlh");
    for (size_t i = dmlh + 12; i < dmlh + 8 + 248; ++i)
        skip[i] = true;  // reserved
    std::vector<size_t> at;
    for (size_t i = o.superHeader - 8; i < o.file.size(); ++i)
        if (!skip[i])
            at.push_back(i);
    EXPECT_GT(CorruptEach(o.file, at, {0x00, 0xFF}), 0);
}

TEST(AviReader, FollowsOpenDmlListsThroughTheIndexAndFrontToBack) {
    const OdmlFixture o = BuildOdml({3, 2, 2});
    ScratchDir dir;
    const std::string p = dir.Write("odml.avi", o.file);
    {
        SCOPED_TRACE("file: through the super index");
        CAviReader r(p);
        EXPECT_EQ(r.Format().frameCount, o.frames.size());
        EXPECT_EQ(r.RiffCount(), 3u);
        EXPECT_EQ(r.Form(), "AVI 2.0 (OpenDML), 3 RIFF lists, 1 stream, indexed");
        EXPECT_EQ(ReadAll(r), o.frames);
    }
    {
        SCOPED_TRACE("pipe: front to back, the count from 'dmlh'");
        VideoFormat s;
        std::string form;
        EXPECT_EQ(ReadAllFromPipe(o.file, &s, &form), o.frames);
        EXPECT_EQ(s.frameCount, o.frames.size());
        EXPECT_EQ(form, "AVI 2.0 (OpenDML), 3 RIFF lists, 1 stream, indexed");
    }
    {
        SCOPED_TRACE("file without the super index: the walk through the lists");
        Bytes b = o.file;
        std::memcpy(&b[o.superHeader - 8], "JUNK", 4);
        CAviReader r(dir.Write("walk.avi", b));
        EXPECT_EQ(r.Format().frameCount, o.frames.size());
        EXPECT_EQ(r.RiffCount(), 3u);
        EXPECT_EQ(ReadAll(r), o.frames);
    }
}

// Empty chunks before the first frame have no frame to repeat: the read skips them, and the count
// a file shows at once (or a pipe's reader tells at the end) leaves them out, so that `info` and
// the frames converted agree. An empty chunk between frames stays a frame: the previous one again.
TEST(AviReader, LeavesLeadingEmptyChunksOutOfTheCount) {
    const Bytes f1 = Frame(24, 1), f2 = Frame(24, 2);
    const Bytes hdrl = HeaderList(StreamList("vids", BitmapHeader(kRgb24)));
    const Bytes movi = List("movi", Chunk("00dc", Bytes()) + Chunk("00dc", Bytes()) + Chunk("00db", f1) +
                                        Chunk("00dc", Bytes()) + Chunk("00db", f2));
    const OdmlFixture odml = BuildOdml({2, 1}, 3);
    struct Case {
        const char* name;
        Bytes file;
        std::vector<Bytes> frames;
        uint64_t skipped;
    };
    const Case cases[] = {
        {"idx1", Riff(hdrl + movi + Chunk("idx1", Bytes(16 * 5, 0))), {f1, f1, f2}, 2},
        {"no index", Riff(hdrl + movi), {f1, f1, f2}, 2},
        {"only empty chunks", Riff(hdrl + List("movi", Chunk("00dc", Bytes()))), {}, 1},
        {"OpenDML through the super index", odml.file, odml.frames, 3},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAviReader r(dir.Write("lead.avi", c.file));
        EXPECT_EQ(r.Format().frameCount, c.frames.size());
        EXPECT_EQ(r.SkippedEmptyChunks(), c.skipped);
        EXPECT_EQ(ReadAll(r), c.frames);
        EXPECT_EQ(r.SkippedEmptyChunks(), c.skipped) << "counted again while reading";

        PipeInput pipe(c.file);
        CAviReader p(pipe.Path());
        EXPECT_EQ(ReadAll(p), c.frames);
        EXPECT_EQ(p.SkippedEmptyChunks(), c.skipped);
    }
}

TEST(AviReader, EndsAnEmptyFileThroughAPipe) {
    // The walk looks past the 'movi' list for further lists: at the end of the input nothing is
    // there to look at (the sanitizer build catches a copy from no buffer).
    EXPECT_TRUE(ReadAllFromPipe(Riff(HeaderList(StreamList("vids", BitmapHeader(kRgb24))) + List("movi", Bytes()))).empty());
}

TEST(AviReader, FollowsOpenListsOfAWriterThatCouldNotSeek) {
    // Every size left open (0xFFFFFFFF): each list runs until the next one starts.
    const Bytes f1 = Frame(24, 1), f2 = Frame(24, 2), f3 = Frame(24, 3);
    auto open = [](const char* id, const char* type) {
        Bytes b;
        AddTag(b, id);
        Add32(b, 0xFFFFFFFFu);
        AddTag(b, type);
        return b;
    };
    const Bytes file = open("RIFF", "AVI ") + HeaderList(StreamList("vids", BitmapHeader(kRgb24))) +
                       open("LIST", "movi") + Chunk("00db", f1) + Chunk("idx1", Bytes(16, 0)) + open("RIFF", "AVIX") +
                       open("LIST", "movi") + Chunk("00db", f2) + Chunk("JUNK", Bytes(1, 0)) + open("RIFF", "AVIX") +
                       open("LIST", "movi") + Chunk("00db", f3);
    ScratchDir dir;
    CAviReader r(dir.Write("open.avi", file));
    EXPECT_EQ(r.Format().frameCount, 3u);
    EXPECT_EQ(r.Form(), "AVI 2.0 (OpenDML), 3 RIFF lists, 1 stream, indexed");
    EXPECT_EQ(ReadAll(r), (std::vector<Bytes>{f1, f2, f3}));
    EXPECT_EQ(ReadAllFromPipe(file), (std::vector<Bytes>{f1, f2, f3}));
}

TEST(AviReader, RefusesDamagedOpenDmlFilesWithTheCause) {
    const OdmlFixture o = BuildOdml({2, 2, 1});
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    const size_t ix1 = o.indexes[1];
    const Case cases[] = {
        {"super index entry outside the file", [&](Bytes& b) { Put32(b, o.super[1], uint32_t(b.size() + 64)); },
         "super index entry 1 points to offset"},
        {"super index of another stream", [&](Bytes& b) { std::memcpy(&b[o.superHeader + 8], "01db", 4); },
         "lists chunks '01db' of another stream"},
        {"super index entry at another stream's index", [&](Bytes& b) { std::memcpy(&b[ix1], "ix01", 4); },
         "points to 'ix01' at offset"},
        {"standard index of another stream's chunks", [&](Bytes& b) { std::memcpy(&b[ix1 + 16], "01wb", 4); },
         "an index of another stream"},
        {"super index entry at a frame",
         [&](Bytes& b) { Put32(b, o.super[1], uint32_t(o.firstFrame[2])); }, "not a standard index"},
        {"super index entries overrun", [&](Bytes& b) { Put32(b, o.superHeader + 4, 1000); },
         "super index of 1000 entries overruns"},
        {"super index entry size", [&](Bytes& b) { b[o.superHeader] = 3; }, "3 longs per entry"},
        {"standard index entries overrun", [&](Bytes& b) { Put32(b, ix1 + 12, 1u << 20); },
         "runs past its chunk or the end of the file"},
        {"field index", [&](Bytes& b) { b[ix1 + 10] = 1; }, "unsupported AVI: standard index"},
        {"frame outside the file", [&](Bytes& b) { Put32(b, ix1 + 32, 0x7FFFFFF0u); },
         "the index places frame 2 at offset"},
        {"frame off its chunk", [&](Bytes& b) { Put32(b, ix1 + 32, Le32(&b[ix1 + 32]) + 4); },
         "index entry of frame 2 (offset"},
        {"frames listed out of order",
         [&](Bytes& b) {
             const uint32_t a = Le32(&b[o.indexes[0] + 32]), c = Le32(&b[o.indexes[0] + 40]);
             Put32(b, o.indexes[0] + 32, c);
             Put32(b, o.indexes[0] + 40, a);
         },
         "index entry of frame 0 (offset"},
        {"a frame left out of the index", [&](Bytes& b) { Put32(b, o.indexes[2] + 12, 1); },
         "the 'movi' lists hold more frames than the index"},
        {"'AVIX' list past the end", [&](Bytes& b) { b.resize(b.size() - 6); }, "'AVIX' list at offset"},
        {"'AVIX' list of no size", [&](Bytes& b) { Put32(b, o.riffs[2] + 4, 2); }, "'AVIX' list at offset"},
        {"'movi' list past its 'AVIX' list", [&](Bytes& b) { Put32(b, o.riffs[1] + 16, Le32(&b[o.riffs[1] + 16]) + 64); },
         "overruns its 'AVIX' list"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = o.file;
        c.damage(b);
        std::string p = dir.Write("bad.avi", b);
        int code = 0;
        std::string msg = FailureOf([&] { ReadAll(p); }, &code);
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        EXPECT_EQ(msg.rfind(p, 0), 0u) << "the message names the file: " << msg;
        EXPECT_EQ(code, kExitFailed);
    }
    // Front to back, a list cut short shows where the data ends.
    Bytes cut = o.file;
    cut.resize(cut.size() - 6);
    int code = 0;
    PipeInput pipe(cut);
    std::string msg = FailureOf([&] { ReadAll(pipe.Path()); }, &code);
    EXPECT_NE(msg.find("truncated AVI"), std::string::npos) << msg;
    EXPECT_EQ(code, kExitFailed);
}

namespace {

// Checks an AVI of ours apart from the reader: every RIFF list within the limit, the first one's
// 'idx1' covering its frames, the super index pointing at each list's standard index, whose
// entries point at frame chunks inside that list, and the counts in the headers. Returns the
// number of RIFF lists.
size_t CheckLayout(const Bytes& b, uint64_t frames, uint32_t frameBytes, uint64_t limit) {
    std::vector<std::pair<size_t, size_t>> riffs;  // start, bytes
    for (size_t pos = 0; pos + 12 <= b.size();) {
        EXPECT_EQ(std::string(b.begin() + long(pos), b.begin() + long(pos) + 4), "RIFF") << pos;
        EXPECT_EQ(std::string(b.begin() + long(pos) + 8, b.begin() + long(pos) + 12), riffs.empty() ? "AVI " : "AVIX");
        riffs.push_back({pos, 8 + size_t(Le32(&b[pos + 4]))});
        pos += riffs.back().second;
        EXPECT_LE(pos, b.size());
    }
    if (riffs.empty())
        return 0;
    for (const auto& r : riffs)
        EXPECT_LE(r.second, limit) << "RIFF list at " << r.first;
    EXPECT_EQ(riffs.back().first + riffs.back().second, b.size());
    const size_t movi = Find(b, "movi");
    const size_t avih = Find(b, "avih"), strh = Find(b, "strh"), indx = Find(b, "indx"), dmlh = Find(b, "dmlh");
    EXPECT_EQ(Le32(&b[strh + 8 + 32]), frames) << "stream length";
    // The first list's 'idx1' follows its 'movi' list.
    const size_t idx1 = movi + Le32(&b[movi - 4]) - 4 + 4;
    EXPECT_EQ(std::string(b.begin() + long(idx1), b.begin() + long(idx1) + 4), "idx1");
    const uint32_t firstFrames = Le32(&b[idx1 + 4]) / 16;
    EXPECT_EQ(Le32(&b[avih + 8 + 16]), firstFrames) << "main header: the first list's frames";
    for (uint32_t i = 0; i < firstFrames; ++i) {
        const size_t at = movi + Le32(&b[idx1 + 8 + 16 * i + 8]);
        EXPECT_EQ(std::string(b.begin() + long(at), b.begin() + long(at) + 4), "00db");
        EXPECT_EQ(Le32(&b[at + 4]), frameBytes);
    }
    if (riffs.size() == 1) {
        EXPECT_EQ(indx, std::string::npos);
        EXPECT_EQ(dmlh, std::string::npos);
        EXPECT_EQ(firstFrames, frames);
        return 1;
    }
    EXPECT_LT(indx, movi);
    EXPECT_LT(dmlh, movi);
    EXPECT_EQ(Le32(&b[dmlh + 8]), frames) << "'dmlh' frame count";
    EXPECT_EQ(Le32(&b[indx + 8 + 4]), riffs.size()) << "super index entries in use";
    uint64_t indexed = 0;
    for (size_t r = 0; r < riffs.size(); ++r) {
        const uint8_t* e = &b[indx + 8 + 24 + 16 * r];
        const size_t ix = size_t(Le32(e)) | size_t(Le32(e + 4)) << 32;
        const uint32_t n = Le32(e + 12);
        EXPECT_GT(ix, riffs[r].first);
        EXPECT_LE(ix + 32 + 8 * n, riffs[r].first + riffs[r].second);
        EXPECT_EQ(std::string(b.begin() + long(ix), b.begin() + long(ix) + 4), "ix00");
        EXPECT_EQ(Le32(e + 8), 32 + 8 * n);
        EXPECT_EQ(Le32(&b[ix + 12]), n);
        if (r == 0) {
            EXPECT_EQ(n, firstFrames);
        }
        const uint64_t base = Le32(&b[ix + 20]) | uint64_t(Le32(&b[ix + 24])) << 32;
        for (uint32_t j = 0; j < n; ++j) {
            const uint64_t data = base + Le32(&b[ix + 32 + 8 * j]);
            EXPECT_GE(data, riffs[r].first + 8);
            EXPECT_LE(data + frameBytes, riffs[r].first + riffs[r].second);
            EXPECT_EQ(std::string(b.begin() + long(data) - 8, b.begin() + long(data) - 4), "00db");
            EXPECT_EQ(Le32(&b[ix + 32 + 8 * j + 4]), frameBytes);
        }
        indexed += n;
    }
    EXPECT_EQ(indexed, frames);
    return riffs.size();
}

// Writes through standard output, as to a pipe, into a scratch file to look at afterwards.
Bytes WriteToStdout(const ScratchDir& dir, const std::function<void()>& write, std::string* pFailure) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int fd = open(dir.Path("stdout.avi").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    *pFailure = FailureOf(write);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return dir.Read("stdout.avi");
}

}  // namespace

TEST(AviWriter, ContinuesInAvixListsPastTheSwitchPoint) {
    struct Case {
        const char* name;
        PixFmt fmt;
        uint32_t w, h;
        uint64_t frames, announced, limit;
        size_t riffs;  // RIFF lists expected
    };
    // The reserved header is about 4.6 KB; a 64x32 RGB24 frame is 6144 bytes. Under a limit of
    // 20000 bytes the first list holds 2 frames, each 'AVIX' list 3. A limit below one frame
    // still puts a frame in each list.
    const Case cases[] = {
        {"count known", PixFmt::Rgb24, 64, 32, 9, 9, 20000, 4},
        {"count unknown", PixFmt::Rgb24, 64, 32, 9, 0, 20000, 4},
        {"fewer frames than announced", PixFmt::Rgb24, 64, 32, 9, 40, 20000, 4},
        {"several 'AVIX' lists", PixFmt::Rgb24, 64, 32, 20, 20, 20000, 7},
        {"a frame a list", PixFmt::Yuy2, 4, 2, 5, 5, 1, 5},
        // 65x33 I420 frames of 3267 bytes, each chunk padded to an even size: 4 frames in the
        // first list, 6 in each 'AVIX' list.
        {"odd 4:2:0 frames", PixFmt::I420, 65, 33, 13, 13, 20000, 3},
        {"unknown and small: one list", PixFmt::Rgb32, 6, 4, 3, 0, 1u << 30, 1},
        {"announced large, one written: one list", PixFmt::Rgb24, 64, 32, 1, 200, 20000, 1},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFormat s = Format(c.fmt, c.w, c.h, IsYuv(c.fmt));
        std::vector<Bytes> frames;
        for (uint64_t i = 0; i < c.frames; ++i)
            frames.push_back(PatternFrame(s, uint8_t(i)));
        {
            CAviWriter w(dir.Path("o.avi"), s, c.announced, c.limit);
            for (const Bytes& f : frames)
                w.WriteFrame(f.data());
            w.Finish();
        }
        const Bytes b = dir.Read("o.avi");
        EXPECT_EQ(CheckLayout(b, c.frames, uint32_t(FrameBytes(s)), c.limit == 1 ? 1u << 20 : c.limit), c.riffs);
        CAviReader r(dir.Path("o.avi"));
        EXPECT_EQ(r.RiffCount(), c.riffs);
        EXPECT_EQ(r.IsOpenDml(), c.riffs > 1);
        EXPECT_EQ(r.Format().frameCount, c.frames);
        EXPECT_EQ(ReadAll(r), frames);
        EXPECT_EQ(ReadAllFromPipe(b), frames);
    }
}

TEST(AviWriter, KeepsFilesExpectedBelowTheSwitchPointAsASingleList) {
    // The plain form, byte for byte: headers, one '00db' chunk per frame, 'idx1'; no reserved room.
    ScratchDir dir;
    VideoFormat s = Format(PixFmt::Rgb24, 64, 32);
    const Bytes f = PatternFrame(s);
    const uint64_t limit = 20000;  // 3 frames of 6144 bytes stay below it, 4 do not
    for (uint64_t n : {uint64_t(1), uint64_t(3), uint64_t(4)}) {
        SCOPED_TRACE(n);
        {
            CAviWriter w(dir.Path("o.avi"), s, n, limit);
            for (uint64_t i = 0; i < n; ++i)
                w.WriteFrame(f.data());
            w.Finish();
        }
        const Bytes b = dir.Read("o.avi");
        const bool plain = n < 4;
        EXPECT_EQ(Find(b, "JUNK"), std::string::npos) << "room reserved for nothing";
        if (plain) {
            const size_t movi = Find(b, "movi");
            EXPECT_EQ(b.size(), movi + 4 + n * (8 + 6144) + 8 + 16 * n);
            EXPECT_EQ(b.size(), 8 + Le32(&b[4]));
        }
        EXPECT_EQ(CheckLayout(b, n, 6144, limit), plain ? 1u : 2u);
    }
}

TEST(AviWriter, WritesTheSameBytesToAPipeWithSizesKnownUpFront) {
    ScratchDir dir;
    VideoFormat s = Format(PixFmt::Rgb24, 64, 32);
    std::vector<Bytes> frames;
    for (int i = 0; i < 9; ++i)
        frames.push_back(PatternFrame(s, uint8_t(i)));
    auto write = [&](const std::string& path, uint64_t announced, size_t count) {
        CAviWriter w(path, s, announced, 20000);
        for (size_t i = 0; i < count; ++i)
            w.WriteFrame(frames[i].data());
        w.Finish();
    };
    write(dir.Path("file.avi"), 9, 9);
    std::string failure;
    const Bytes piped = WriteToStdout(dir, [&] { write("-", 9, 9); }, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(piped, dir.Read("file.avi"));
    // A pipe cannot be corrected afterwards: another count than the one announced fails.
    for (size_t count : {size_t(8), size_t(9)}) {
        WriteToStdout(dir, [&] { write("-", count == 9 ? 8 : 9, count); }, &failure);
        EXPECT_NE(failure.find(count == 9 ? "more than the 8 frames announced" : "ended after 8 of 9 frames"),
                  std::string::npos)
            << failure;
    }
}

TEST(AviWriter, StopsWhereTheSuperIndexEnds) {
    // One frame a list: 256 lists are reserved when the count is unknown, as many as needed when known.
    ScratchDir dir;
    VideoFormat s = Format(PixFmt::Rgb24, 2, 2);
    const Bytes f = PatternFrame(s);
    std::string msg = FailureOf([&] {
        CAviWriter w(dir.Path("full.avi"), s, 0, 1);
        for (int i = 0; i < 257; ++i)
            w.WriteFrame(f.data());
    });
    EXPECT_NE(msg.find("256 RIFF lists its index can address"), std::string::npos) << msg;
    EXPECT_TRUE(dir.List().empty());
    {
        CAviWriter w(dir.Path("many.avi"), s, 300, 1);
        for (int i = 0; i < 300; ++i)
            w.WriteFrame(f.data());
        w.Finish();
    }
    EXPECT_EQ(CheckLayout(dir.Read("many.avi"), 300, 16, 1u << 20), 300u);
    EXPECT_EQ(ReadAll(dir.Path("many.avi")).size(), 300u);
    // A count past what any header reserves is taken as an upper bound by a file...
    {
        CAviWriter w(dir.Path("bound.avi"), s, uint64_t(1) << 40, 1);
        for (int i = 0; i < 3; ++i)
            w.WriteFrame(f.data());
        w.Finish();
    }
    EXPECT_EQ(CheckLayout(dir.Read("bound.avi"), 3, 16, 1u << 21), 3u);
    EXPECT_EQ(ReadAll(dir.Path("bound.avi")).size(), 3u);
    // ...and refused up front by a pipe, which must receive them all.
    WriteToStdout(dir, [&] { CAviWriter w("-", s, uint64_t(1) << 40, 1); }, &msg);
    EXPECT_NE(msg.find("more than the 65536 its index can address"), std::string::npos) << msg;
}
