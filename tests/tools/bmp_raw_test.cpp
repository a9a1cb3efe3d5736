// BMP files and sequences, raw frames: round trips, and malformed input refused with its cause.
#include <climits>

#include "tools/zorconv/bmp_io.h"
#include "tools/zorconv/raw_io.h"
#include "tool_fixture.h"

namespace {

// Builds a file image field by field, so a test can put a wrong value in one place and keep the
// rest well-formed. offBits 0 means the pixels follow the headers and masks: a 40-byte info header
// and 12 bytes of masks give 14 + 40 + 12 = 66. Any other offBits is stored as given, even when it
// points into the headers.
Bytes Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& masks, const Bytes& pixels,
          uint32_t offBits = 0, uint32_t infoSize = 40) {
    Bytes b{'B', 'M'};
    const uint32_t off = offBits ? offBits : 14 + infoSize + uint32_t(masks.size());
    Add32(b, off + uint32_t(pixels.size()));
    Add32(b, 0);
    Add32(b, off);
    Add32(b, infoSize);
    Add32(b, uint32_t(w));
    Add32(b, uint32_t(h));
    Add16(b, 1);
    Add16(b, bits);
    Add32(b, compression);
    for (int i = 0; i < 5; ++i)
        Add32(b, 0);
    // The fields written so far take 54 bytes, which fits a 40-byte info header exactly. For
    // infoSize 124 this pads with zeros to 138 bytes; for infoSize 12 it cuts the data back to 26,
    // so the header really has the length it claims.
    b.resize(14 + infoSize, 0);
    AddBytes(b, masks);
    // Fills the gap up to a pixel offset beyond the headers. With an offset already passed, such
    // as 20, nothing is padded or cut and the pixels still land after the masks.
    if (b.size() < off)
        b.resize(off, 0);
    AddBytes(b, pixels);
    return b;
}

const Bytes kMasks565{0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};

// What opening the BMP at path and reading its first frame fails with; empty when it does not.
std::string FirstFrameFailure(const std::string& path, int* pCode) {
    // The frame buffer is sized from the reader's parsed format, so the constructor has to succeed
    // before ReadFrame is tried. A failure in either step is reported the same way. ReadFrame's
    // result is ignored: a false return counts as no failure.
    return FailureOf(
        [&] {
            CBmpReader r(path);
            Bytes f(FrameBytes(r.Format()));
            r.ReadFrame(f.data());
        },
        pCode);
}

}  // namespace

TEST(Bmp, WritesWhatTheReaderReadsBack) {
    // The widths are picked for row padding as well as for the formats: RGB24 at width 3 has
    // 9-byte rows padded to 12, at width 5 it has 15 padded to 16, while RGB32 needs no padding.
    struct Case {
        PixFmt fmt;
        uint32_t w, h;
        bool topDown;
    };
    const Case cases[] = {{PixFmt::Rgb24, 3, 2, false}, {PixFmt::Rgb24, 5, 3, true}, {PixFmt::Rgb32, 2, 2, false},
                          {PixFmt::Rgb555, 3, 1, false}, {PixFmt::Rgb565, 3, 4, true}};
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.fmt));
        VideoFormat s = Format(c.fmt, c.w, c.h, c.topDown);
        Bytes f = PatternFrame(s, 5);
        {
            // The block ends the output object's life before the reader opens the same name, and
            // Commit comes first inside it.
            COutputFile out(dir.Path("x.bmp"));
            WriteBmp(out, s, f.data());
            out.Commit();
        }
        CBmpReader r(dir.Path("x.bmp"));
        EXPECT_EQ(r.Format().fmt, c.fmt);
        EXPECT_EQ(r.Format().width, c.w);
        EXPECT_EQ(r.Format().height, c.h);
        EXPECT_EQ(r.Format().bTopDown, c.topDown);
        Bytes got(FrameBytes(s));
        ASSERT_TRUE(r.ReadFrame(got.data()));
        // Whole buffers are compared, so the row padding has to come back unchanged too, not just
        // the pixels.
        EXPECT_EQ(got, f);
        // The end of the input is a false return, not a failure; callers loop on that.
        EXPECT_FALSE(r.ReadFrame(got.data()));
        // A pipe by name (a FIFO reads the same way) is read in one pass, header and pixels.
        PipeInput pipe(dir.Read("x.bmp"));
        // The pipe object is declared before the reader, so it is destroyed after it and stays
        // available for as long as the reader exists.
        CBmpReader rp(pipe.Path());
        Bytes piped(FrameBytes(s));
        ASSERT_TRUE(rp.ReadFrame(piped.data()));
        EXPECT_EQ(piped, f);
        EXPECT_FALSE(rp.ReadFrame(piped.data()));
    }
}

TEST(Bmp, ReadsHeaderVariantsOtherWritersUse) {
    ScratchDir dir;
    const Bytes px24(16, 0x42);  // 2x2 RGB24: rows of 6 bytes padded to 8
    struct Case {
        const char* name;
        Bytes file;
        PixFmt want;
    };
    // Four masks of four bytes each, one more than kMasks565 has; the fourth belongs to alpha.
    Bytes alpha = Bytes{0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF};
    const Case cases[] = {
        {"gap before the pixels", Bmp(2, 2, 24, 0, {}, px24, 200), PixFmt::Rgb24},
        {"v5 header", Bmp(2, 2, 24, 0, {}, px24, 0, 124), PixFmt::Rgb24},
        {"565 masks after a 40-byte header", Bmp(2, 2, 16, 3, kMasks565, Bytes(8, 1)), PixFmt::Rgb565},
        {"32-bit with an alpha mask in a v4 header", Bmp(2, 2, 32, 3, alpha, Bytes(16, 1), 14 + 108, 56), PixFmt::Argb32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.file;
        // The case is recognised by "v4" in its name, so renaming it would silently skip the
        // rewrite and test the 56-byte header from the table instead.
        if (std::string(c.name).find("v4") != std::string::npos) {
            // Masks inside the header at offset 40: rewrite the file with them there.
            file = Bmp(2, 2, 32, 3, {}, Bytes(16, 1), 14 + 108, 108);
            // With infoSize 108 the headers end at 14 + 108 = 122, which is also the pixel offset,
            // so there is no gap. The masks overwrite zeros inside the header, starting at file
            // offset 14 + 40 = 54.
            for (size_t i = 0; i < alpha.size(); ++i)
                file[14 + 40 + i] = alpha[i];
        }
        std::string p = dir.Write("v.bmp", file);
        CBmpReader r(p);
        EXPECT_EQ(r.Format().fmt, c.want);
        Bytes f(FrameBytes(r.Format()));
        ASSERT_TRUE(r.ReadFrame(f.data()));
        // The first pixel byte shows that the pixel offset was followed. In the gap case the
        // headers end at 54 and the pixels start at 200 with zeros between, so reading straight
        // after the headers would give 0 instead of 0x42.
        EXPECT_EQ(f[0], c.want == PixFmt::Rgb24 ? 0x42 : 1);
    }
}

TEST(Bmp, RefusesMalformedFilesWithTheCause) {
    const Bytes px(16, 0);
    Bytes truncated = Bmp(2, 2, 24, 0, {}, px);
    // The header still declares 54 + 16 = 70 bytes, but 69 remain, so the last pixel row is one
    // byte short.
    truncated.resize(truncated.size() - 1);
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // Each entry aims at one check, and its message text tells that check from the others. The
    // short info header claims 40 bytes and has 5. INT32_MIN is the one height whose negation does
    // not fit in 32 bits. The huge size asks for 2^40 pixels, beyond any 32-bit byte count. The
    // entry without masks declares compression 3 and stops where its masks would begin.
    const Case cases[] = {
        {"empty", {}, "truncated BMP"},
        {"no signature", Bytes(60, 'x'), "not a BMP file"},
        {"short info header", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 1}, "info header is incomplete"},
        {"core header", Bmp(2, 2, 24, 0, {}, px, 0, 12), "info header of 12 bytes"},
        {"pixels cut short", truncated, "truncated BMP"},
        {"offset inside the header", Bmp(2, 2, 24, 0, {}, px, 20), "inside the headers"},
        {"zero width", Bmp(0, 2, 24, 0, {}, px), "size 0x2"},
        {"most negative height", Bmp(2, INT32_MIN, 24, 0, {}, px), "damaged BMP: size"},
        {"huge", Bmp(1 << 20, 1 << 20, 24, 0, {}, px), "exceeds"},
        {"palette", Bmp(2, 2, 8, 0, {}, px), "8 bits per pixel"},
        {"run-length", Bmp(2, 2, 8, 1, {}, px), "compression 1"},
        {"odd bit fields", Bmp(2, 2, 16, 3, Bytes{1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}, px), "bit fields"},
        {"masks missing", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                                16, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "colour masks are incomplete"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = dir.Write("bad.bmp", c.file);
        // Reset for each case, so an exit code left by the previous one cannot satisfy the check
        // below.
        int code = 0;
        std::string msg = FirstFrameFailure(p, &code);
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        // rfind with position 0 can match only at the start, so this requires the message to begin
        // with the file's path.
        EXPECT_EQ(msg.rfind(p, 0), 0u) << msg;
        EXPECT_EQ(code, kExitFailed);
    }
}

TEST(Bmp, RefusesToWriteYuvFrames) {
    ScratchDir dir;
    for (PixFmt yuv : {PixFmt::Yuy2, PixFmt::Uyvy, PixFmt::Nv12, PixFmt::I420, PixFmt::Yv12}) {
        int code = 0;
        // The constructor itself has to refuse, before any frame is offered. The size is even both
        // ways, so the format is the only thing to object to.
        const std::string msg = FailureOf([&] { CBmpWriter w(dir.Path("y.bmp"), Format(yuv, 4, 2, true)); }, &code);
        EXPECT_NE(msg.find(std::string("a BMP cannot hold ") + Name(yuv)), std::string::npos) << msg;
        // Asking for a format the container cannot hold is a usage error, unlike the damaged input
        // above, which gives kExitFailed.
        EXPECT_EQ(code, kExitUsage);
    }
    // A refused writer must leave nothing behind in the directory.
    EXPECT_TRUE(dir.List().empty());
}

TEST(BmpSequence, NamesFramesAndCleansUpUnfinishedRuns) {
    EXPECT_EQ(SequenceName("f%d.bmp", 7), "f7.bmp");
    EXPECT_EQ(SequenceName("f%04d.bmp", 7), "f0007.bmp");
    // A doubled percent sign gives one literal sign and does not count as the number field, so
    // this pattern still has exactly one field.
    EXPECT_EQ(SequenceName("100%%-%02d.bmp", 3), "100%-03.bmp");
    EXPECT_FALSE(IsSequencePattern("plain%%.bmp"));
    // A malformed pattern has to fail rather than return false, or it would pass for a plain file
    // name. The four cases are a wrong conversion, two number fields, a lone percent sign at the
    // end, and a width without its leading zero.
    for (const char* bad : {"a%s.bmp", "a%d%d.bmp", "a%", "a%5d.bmp"}) {
        int code = 0;
        EXPECT_NE(FailureOf([&] { IsSequencePattern(bad); }, &code).find("bad sequence pattern"), std::string::npos)
            << bad;
        EXPECT_EQ(code, kExitUsage);
    }

    ScratchDir dir;
    VideoFormat s = Format(PixFmt::Rgb24, 3, 2);
    const Bytes f1 = PatternFrame(s, 1), f2 = PatternFrame(s, 2);
    {
        // This writer goes out of scope without Finish, which is what marks the run as unfinished.
        CBmpWriter w(dir.Path("s%03d.bmp"), s);
        w.WriteFrame(f1.data());
        w.WriteFrame(f2.data());
    }
    EXPECT_TRUE(dir.List().empty()) << "an unfinished sequence is removed";
    {
        CBmpWriter w(dir.Path("s%03d.bmp"), s);
        w.WriteFrame(f1.data());
        w.WriteFrame(f2.data());
        // Finish is what makes the frames stay once the writer is destroyed.
        w.Finish();
    }
    // Numbering starts at 1, not 0.
    EXPECT_TRUE(dir.Exists("s001.bmp") && dir.Exists("s002.bmp"));
    CBmpReader r(dir.Path("s%03d.bmp"));
    // The frame count of a sequence comes from the files present: two here.
    EXPECT_EQ(r.Format().frameCount, 2u);
    Bytes got(FrameBytes(s));
    ASSERT_TRUE(r.ReadFrame(got.data()));
    EXPECT_EQ(got, f1);
    ASSERT_TRUE(r.ReadFrame(got.data()));
    EXPECT_EQ(got, f2);
    EXPECT_FALSE(r.ReadFrame(got.data()));

    // A single-file name takes one frame only.
    CBmpWriter one(dir.Path("one.bmp"), s);
    one.WriteFrame(f1.data());
    int code = 0;
    EXPECT_NE(FailureOf([&] { one.WriteFrame(f2.data()); }, &code).find("holds one frame"), std::string::npos);
    EXPECT_EQ(code, kExitUsage);

    // A later frame of another size stops the read.
    VideoFormat big = Format(PixFmt::Rgb24, 4, 2);
    {
        COutputFile out(dir.Path("s003.bmp"));
        Bytes b = PatternFrame(big);
        WriteBmp(out, big, b.data());
        out.Commit();
    }
    // Opening succeeds although s003.bmp does not match. The mismatch shows up on the third read,
    // after two good frames.
    CBmpReader r2(dir.Path("s%03d.bmp"));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(r2.ReadFrame(got.data()));
    EXPECT_NE(FailureOf([&] { r2.ReadFrame(got.data()); }).find("differs from the first"), std::string::npos);
}

TEST(Raw, PacksRowsAndChecksTheFileSize) {
    ScratchDir dir;
    // 3x2 RGB24: 9-byte rows in the file, 12-byte rows in the frame buffer.
    VideoFormat s = Format(PixFmt::Rgb24, 3, 2, true);
    Bytes file;
    // 36 bytes are two frames of 2 x 9 = 18, with a different value in every byte, so a misplaced
    // row shows up at once.
    for (int i = 0; i < 36; ++i)
        file.push_back(uint8_t(i + 1));
    std::string p = dir.Write("in.raw", file);
    CRawReader r(p, s);
    EXPECT_EQ(r.Format().frameCount, 2u);
    Bytes f(FrameBytes(s));
    ASSERT_TRUE(r.ReadFrame(f.data()));
    // Row two starts at byte 12 of the buffer but comes from byte 9 of the file; the three bytes
    // between are padding and stay zero.
    EXPECT_EQ(f, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0}));
    ASSERT_TRUE(r.ReadFrame(f.data()));
    EXPECT_FALSE(r.ReadFrame(f.data()));

    {
        CRawWriter w(dir.Path("out.raw"), s);
        CRawReader again(p, s);
        // The writer has to drop the padding again: each 24-byte buffer becomes 18 bytes, and the
        // output equals the input file.
        while (again.ReadFrame(f.data()))
            w.WriteFrame(f.data());
        w.Finish();
    }
    EXPECT_EQ(dir.Read("out.raw"), file);

    struct Case {
        size_t bytes;
        const char* message;
    };
    // 35 bytes are one frame and 17 bytes over. An empty file is refused as well, although zero is
    // a multiple of 18. 19 bytes check that the message gives the packed frame size, not the 24
    // bytes of the buffer.
    for (const Case& c : {Case{35, "not a whole number"}, Case{0, "not a whole number"}, Case{19, "(18 bytes each)"}}) {
        SCOPED_TRACE(c.bytes);
        std::string bad = dir.Write("bad.raw", Bytes(c.bytes, 1));
        int code = 0;
        std::string msg = FailureOf([&] { CRawReader rr(bad, s); }, &code);
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        EXPECT_EQ(msg.rfind(bad, 0), 0u) << msg;
        EXPECT_EQ(code, kExitFailed);
    }
}

TEST(FrameLayout, PlacesThePlanesAsFfmpegsRawFilesDo) {
    // Each plane is listed as offset, row bytes, stride and rows. For I420 at 5x3 the luma takes 5
    // x 3 = 15 bytes, then two chroma planes of 3 x 2 start at 15 and 21 and end at 27. RGB24 at
    // 5x2 pads 15-byte rows to 16, hence 32 bytes in the buffer against 30 packed.
    struct Case {
        PixFmt fmt;
        uint32_t w, h;
        uint32_t planes;
        FramePlane plane[3];
        size_t bytes, packed;
    };
    // 4:2:0 chroma is ceil(w/2) x ceil(h/2), unpadded; one-plane rows pad to 4 bytes in the buffer.
    const Case kCases[] = {
        {PixFmt::Nv12, 5, 3, 2, {{0, 5, 5, 3}, {15, 6, 6, 2}, {}}, 27, 27},
        {PixFmt::I420, 5, 3, 3, {{0, 5, 5, 3}, {15, 3, 3, 2}, {21, 3, 3, 2}}, 27, 27},
        {PixFmt::Yv12, 1, 1, 3, {{0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}}, 3, 3},
        {PixFmt::I420, 64, 2, 3, {{0, 64, 64, 2}, {128, 32, 32, 1}, {160, 32, 32, 1}}, 192, 192},
        {PixFmt::Uyvy, 6, 2, 1, {{0, 12, 12, 2}, {}, {}}, 24, 24},
        {PixFmt::Rgb24, 5, 2, 1, {{0, 15, 16, 2}, {}, {}}, 32, 30},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << Name(c.fmt) << ' ' << c.w << 'x' << c.h);
        const FrameLayout l = LayoutOf(c.fmt, c.w, c.h);
        // A wrong plane count ends the test here, before the loop indexes planes by it.
        ASSERT_EQ(l.planes, c.planes);
        for (uint32_t i = 0; i < c.planes; ++i) {
            EXPECT_EQ(l.plane[i].offset, c.plane[i].offset) << "plane " << i;
            EXPECT_EQ(l.plane[i].rowBytes, c.plane[i].rowBytes) << "plane " << i;
            EXPECT_EQ(l.plane[i].stride, c.plane[i].stride) << "plane " << i;
            EXPECT_EQ(l.plane[i].rows, c.plane[i].rows) << "plane " << i;
        }
        EXPECT_EQ(l.bytes, c.bytes);
        EXPECT_EQ(l.packedBytes, c.packed);
    }
}

TEST(Raw, RoundTripsEveryYuvLayoutAtOddSizes) {
    struct Case {
        PixFmt fmt;
        uint32_t w, h;
    };
    const Case kCases[] = {{PixFmt::Uyvy, 6, 3}, {PixFmt::Nv12, 5, 3},  {PixFmt::Nv12, 1, 1},
                           {PixFmt::I420, 7, 5}, {PixFmt::Yv12, 33, 2}, {PixFmt::I420, 2, 9}};
    ScratchDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << Name(c.fmt) << ' ' << c.w << 'x' << c.h);
        const VideoFormat s = Format(c.fmt, c.w, c.h, true);
        const size_t frame = LayoutOf(s).packedBytes;
        Bytes file(3 * frame);
        // A step of 13 runs through all 256 byte values before repeating. The frames here are 3 to
        // 100 bytes long, so neighbouring frames of a file differ and a skipped or repeated one is
        // noticed.
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = uint8_t(i * 13 + 5);
        const std::string p = dir.Write("in.raw", file);
        CRawReader r(p, s);
        EXPECT_EQ(r.Format().frameCount, 3u);
        {
            CRawWriter w(dir.Path("out.raw"), s);
            // The buffer starts as 0xEE and is compared in full with the file's bytes. That works
            // because these layouts have no padding: chroma and luma rows are unpadded, and UYVY
            // takes four bytes for each pair of pixels.
            Bytes f(FrameBytes(s), 0xEE);
            for (size_t n = 0; n < 3; ++n) {
                ASSERT_TRUE(r.ReadFrame(f.data()));
                // The frame buffer holds the planes as the file does.
                EXPECT_TRUE(std::equal(f.begin(), f.end(), file.begin() + long(n * frame)));
                w.WriteFrame(f.data());
            }
            EXPECT_FALSE(r.ReadFrame(f.data()));
            w.Finish();
        }
        EXPECT_EQ(dir.Read("out.raw"), file);
        // One byte short of whole frames is refused with the frame size.
        const std::string bad = dir.Write("bad.raw", Bytes(2 * frame - 1, 1));
        int code = 0;
        const std::string msg = FailureOf([&] { CRawReader rr(bad, s); }, &code);
        EXPECT_NE(msg.find("(" + std::to_string(frame) + " bytes each)"), std::string::npos) << msg;
        EXPECT_EQ(code, kExitFailed);
    }
}

TEST(Bmp, SurvivesEveryCorruptedHeaderByte) {
    ScratchDir dir;
    VideoFormat s = Format(PixFmt::Rgb565, 3, 2, true);
    {
        COutputFile out(dir.Path("seed.bmp"));
        Bytes f = PatternFrame(s);
        WriteBmp(out, s, f.data());
        out.Commit();
    }
    const Bytes seed = dir.Read("seed.bmp");
    // 66 bytes is the length of a 40-byte info header with its file header and three masks, 14 +
    // 40 + 12. The seed is indexed without a check, so it must be at least that long.
    for (size_t i = 0; i < 66; ++i) {
        // The extremes, the sign bit alone, and the original with its lowest bit flipped. Where a
        // byte already holds one of the fixed values, that pass reads the unchanged file.
        for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(seed[i] ^ 1)}) {
            Bytes b = seed;
            b[i] = v;
            std::string p = dir.Write("m.bmp", b);
            int code = 0;
            std::string msg = FirstFrameFailure(p, &code);
            // A changed byte may still leave a readable file, so success is accepted. What may not
            // happen is a crash or a failure with another exit code.
            if (!msg.empty()) {
                ASSERT_EQ(code, kExitFailed) << "byte " << i << ": " << msg;
            }
        }
    }
}
