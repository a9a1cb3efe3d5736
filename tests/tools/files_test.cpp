// Output files that appear only when complete, the PNG encoder's checksums, pattern round trips and
// the command-line value parsers.
#include <thread>

#include "tools/zorconv/options.h"
#include "tools/zorconv/picture.h"
#include "tools/zorconv/png_writer.h"
#include "tool_fixture.h"

TEST(OutputFile, AppearsOnCommitOnlyAndReplacesAtomically) {
    ScratchDir dir;
    dir.Write("keep.bin", Bytes{9, 9});
    {
        // No Commit follows, so the end of the block has to drop the new data together with its
        // temporary file and leave the old bytes in place.
        COutputFile f(dir.Path("keep.bin"));
        f.Write("abc", 3);
        EXPECT_EQ(dir.Read("keep.bin"), (Bytes{9, 9})) << "the old file stays until the new one is complete";
    }
    EXPECT_EQ(dir.Read("keep.bin"), (Bytes{9, 9}));
    EXPECT_EQ(dir.List().size(), 1u) << "no temporary file is left";
    {
        COutputFile f(dir.Path("keep.bin"));
        f.Write("abcd", 4);
        uint8_t x = 'X';
        // Patch overwrites byte 1 of what is already written and leaves the write position alone:
        // "abcd" becomes "aXcd", and the next Write still appends, which gives "aXcde".
        f.Patch(1, &x, 1);
        f.Write("e", 1);
        f.Commit();
    }
    EXPECT_EQ(dir.Read("keep.bin"), (Bytes{'a', 'X', 'c', 'd', 'e'}));
    EXPECT_EQ(dir.List().size(), 1u);
    int code = 0;
    std::string msg = FailureOf([&] { COutputFile f(dir.Path("missing/dir/x.avi")); }, &code);
    EXPECT_NE(msg.find("cannot create"), std::string::npos) << msg;
    EXPECT_EQ(code, kExitFailed);
}

TEST(InputFile, PeekedBytesAreReadAgain) {
    ScratchDir dir;
    std::string p = dir.Write("in.bin", Bytes{1, 2, 3, 4, 5, 6});
    CInputFile f(p);
    uint8_t b[8] = {};
    // Peek fills a look-ahead without moving the position. From here, Read takes 1 and 2 out of
    // it, Skip takes 3 from it and 4 from the file, and the last Read asks for 8 bytes but gets
    // the remaining 5 and 6.
    EXPECT_EQ(f.Peek(b, 3), 3u);
    EXPECT_EQ(f.Position(), 0u);
    EXPECT_EQ(f.Read(b, 2), 2u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
    EXPECT_TRUE(f.Skip(2));  // one byte from the look-ahead, one from the file
    EXPECT_EQ(f.Read(b, 8), 2u);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b[1], 6);
    EXPECT_EQ(f.Peek(b, 4), 0u);
    EXPECT_FALSE(f.Skip(1));
}

// More rows than one scattered call takes, in padded rows, to a file and back from a file and from a
// pipe that delivers a few bytes at a time; the padding is never touched.
TEST(InputFile, ReadsAndWritesPaddedRowsWhole) {
    // Where a scattered call takes at most 1024 buffers, as on Linux, 2500 rows need at least
    // three calls, so the code that goes on from one batch to the next is run.
    constexpr uint32_t kRows = 2500;
    constexpr size_t kRow = 5, kStride = 8;
    Bytes frame(kRows * kStride, 0xEE);
    for (uint32_t y = 0; y < kRows; ++y)
        for (size_t x = 0; x < kRow; ++x)
            frame[y * kStride + x] = uint8_t(y * 3 + x);
    ScratchDir dir;
    {
        COutputFile out(dir.Path("rows.raw"));
        out.WriteRows(frame.data(), kStride, kRow, kRows);
        EXPECT_EQ(out.Position(), kRows * kRow);
        out.Commit();
    }
    const Bytes packed = dir.Read("rows.raw");
    ASSERT_EQ(packed.size(), kRows * kRow);
    for (uint32_t y = 0; y < kRows; ++y)
        ASSERT_EQ(packed[y * kRow + 4], uint8_t(y * 3 + 4)) << y;

    // The buffer gets the same 0xEE filler as the source frame, so comparing the whole of it also
    // proves that the three padding bytes of each row were left alone.
    auto readBack = [&](CInputFile& in) {
        Bytes got(frame.size(), 0xEE);
        EXPECT_EQ(in.ReadRows(got.data(), kStride, kRow, kRows), kRows * kRow);
        EXPECT_EQ(got, frame);
        // At the end: nothing more, and a short frame says how much arrived.
        EXPECT_EQ(in.ReadRows(got.data(), kStride, kRow, kRows), 0u);
    };
    {
        CInputFile in(dir.Path("rows.raw"));
        readBack(in);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread feeder([&] {
        // Pieces of 7 bytes do not line up with rows of 5, so a read can stop in the middle of a
        // row and has to go on from there. Closing the write end afterwards gives the reader its
        // end of file; without that, its last ReadRows would wait for ever.
        for (size_t i = 0; i < packed.size(); i += 7)
            if (write(fds[1], packed.data() + i, std::min<size_t>(7, packed.size() - i)) < 0)
                break;
        close(fds[1]);
    });
    {
        CInputFile in("/dev/fd/" + std::to_string(fds[0]));
        readBack(in);
    }
    feeder.join();
    close(fds[0]);

    // A file ending inside a row.
    dir.Write("short.raw", Bytes(packed.begin(), packed.begin() + 13));
    // 13 bytes are two rows of 5 and 3 bytes of a third. In the buffer the third row starts at 16,
    // so its last byte from the file, packed[12], lands at 18, and offset 19 still has the filler.
    CInputFile in(dir.Path("short.raw"));
    Bytes got(frame.size(), 0xEE);
    EXPECT_EQ(in.ReadRows(got.data(), kStride, kRow, kRows), 13u);
    EXPECT_EQ(got[8 + 4], packed[9]);
    EXPECT_EQ(got[16 + 2], packed[12]);
    EXPECT_EQ(got[16 + 3], 0xEE);
}

// A thread waiting on a quiet pipe is let go by an interruption, and the pipe reads again after it.
TEST(InputFile, AnInterruptionEndsAWaitOnAQuietPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        CInputFile in("/dev/fd/" + std::to_string(fds[0]));
        std::string msg;
        std::thread reader([&] {
            uint8_t b[16];
            msg = FailureOf([&] { in.ReadRows(b, 8, 4, 2); });
        });
        // Nothing here waits until the reader blocks, so the interruption may come before the read
        // begins. It has to stay in force until ResumeStreams, or the join would hang.
        InterruptStreams();
        // The join comes before ResumeStreams, so the reader cannot miss the interruption, and
        // before msg is read, since the other thread writes it.
        reader.join();
        ResumeStreams();
        EXPECT_NE(msg.find("reading stopped"), std::string::npos) << msg;
        ASSERT_EQ(write(fds[1], "abcd", 4), 4);
        close(fds[1]);
        uint8_t b[4];
        EXPECT_EQ(in.Read(b, 4), 4u);
        EXPECT_EQ(b[3], 'd');
    }
    close(fds[0]);
}

TEST(Png, ChecksumsMatchKnownValues) {
    const uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(Crc32(0, iend, 4), 0xAE426082u);
    const char* wiki = "Wikipedia";
    // An Adler-32 sum starts from 1, whereas the CRC above starts from 0.
    EXPECT_EQ(Adler32(1, reinterpret_cast<const uint8_t*>(wiki), 9), 0x11E60398u);

    // A picture larger than one stored block: the blocks' lengths add up to the raw data.
    ScratchDir dir;
    Picture p = MakeTestPattern(200, 120);
    {
        COutputFile out(dir.Path("p.png"));
        WritePng(out, p.width, p.height, p.rgb.data());
        out.Commit();
    }
    Bytes b = dir.Read("p.png");
    ASSERT_GT(b.size(), 60u);
    // The PNG signature takes 8 bytes and the IHDR chunk 25: length, type, 13 bytes of data and
    // CRC. The IDAT chunk therefore starts at 33.
    const size_t idat = 8 + 25;
    ASSERT_EQ(std::string(b.begin() + long(idat) + 4, b.begin() + long(idat) + 8), "IDAT");
    size_t pos = idat + 8 + 2, total = 0;
    bool last = false;
    while (!last) {
        // Each stored block has a 5-byte header: a byte whose lowest bit marks the last block,
        // then the length and its complement, both little-endian. The walk starts after the
        // chunk's length and type and the 2-byte zlib header, and moves on by 5 + n.
        last = b[pos] & 1;
        const size_t n = b[pos + 1] | b[pos + 2] << 8;
        EXPECT_EQ(n ^ 0xFFFF, size_t(b[pos + 3] | b[pos + 4] << 8));
        total += n;
        pos += 5 + n;
    }
    // Each row has one filter byte before its 600 bytes of pixels, which makes 72120 in all. A
    // stored block holds at most 65535, so at least two blocks are needed.
    EXPECT_EQ(total, (200 * 3 + 1) * 120u);
}

TEST(Picture, PacksAndUnpacksRgbLayoutsExactly) {
    const Picture p = MakeTestPattern(8, 6);
    for (PixFmt f : {PixFmt::Rgb24, PixFmt::Rgb32, PixFmt::Argb32})
        for (bool td : {true, false}) {
            SCOPED_TRACE(std::string(Name(f)) + (td ? " td" : " bu"));
            VideoFormat s = Format(f, 8, 6, td);
            std::vector<uint8_t> frame = PackPicture(p, s);
            EXPECT_EQ(UnpackFrame(frame.data(), s).rgb, p.rgb);
        }
    // Bottom-up means the top row of the picture is the last row of the buffer.
    VideoFormat bu = Format(PixFmt::Rgb24, 8, 6, false);
    std::vector<uint8_t> frame = PackPicture(p, bu);
    // RGB24 is stored as blue, green, red, so the red of the top left pixel is 2 bytes into the
    // last row, row 5 of 6.
    EXPECT_EQ(frame[5 * FrameStride(bu) + 2], p.rgb[0]);
}

TEST(Picture, GreysRoundTripThroughEveryYuvLayoutInFullRange) {
    // Full range maps a grey v to Y = v with centred chroma and back, whatever the matrix; a
    // picture of greys in 2x2 blocks (4:2:0 chroma is shared by a block) comes back as it was.
    Picture p;
    p.width = 6;
    p.height = 5;
    // Integer division numbers the 2x2 blocks from 0 to 8, and the greys run from 3 to 8 * 28 + 3
    // = 227, which fits a byte. With 5 rows, the bottom blocks have a single row.
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                p.rgb.push_back(uint8_t(((y / 2) * 3 + x / 2) * 28 + 3));
    for (PixFmt f : {PixFmt::Yuy2, PixFmt::Uyvy, PixFmt::Nv12, PixFmt::I420, PixFmt::Yv12})
        for (ColourMatrix m : {ColourMatrix::kBt601, ColourMatrix::kBt709}) {
            SCOPED_TRACE(std::string(Name(f)) + (m == ColourMatrix::kBt709 ? " bt709" : " bt601"));
            VideoFormat s = Format(f, 6, 5, true);
            s.colour = {m, ColourRange::kFull};
            const std::vector<uint8_t> frame = PackPicture(p, s);
            ASSERT_EQ(frame.size(), FrameBytes(s));
            // UYVY puts a chroma byte before the first Y, so its Y is at offset 1. The other
            // layouts start with Y.
            EXPECT_EQ(frame[LayoutOf(s).plane[0].offset + (f == PixFmt::Uyvy ? 1 : 0)], 3) << "the first Y";
            EXPECT_EQ(UnpackFrame(frame.data(), s).rgb, p.rgb);
        }
}

TEST(Picture, ContactSheetPlacesCellsByRowAndColumn) {
    Picture red, blue;
    red.width = blue.width = 4;
    red.height = blue.height = 3;
    red.rgb.assign(36, 0);
    blue.rgb.assign(36, 0);
    for (size_t i = 0; i < 12; ++i)
        red.rgb[i * 3] = 255, blue.rgb[i * 3 + 2] = 255;
    // Two rows, two columns; the cell at row 0, column 1 is missing.
    const Picture sheet = ContactSheet({&red, nullptr, &blue, &red}, {"A", "B"}, {"1", "2"}, 2);
    // The margins are a gap of 2, the label area (12 wide, 14 high) and another gap, so the cells
    // start at x 16 and y 18. Each cell adds its size and a gap: 6 across, 5 down, for a sheet of
    // 28x28.
    const uint32_t left = 2 + 12 + 2, top = 2 + 14 + 2;
    ASSERT_EQ(sheet.width, left + 2 * (4 + 2));
    ASSERT_EQ(sheet.height, top + 2 * (3 + 2));
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &sheet.rgb[(size_t(y) * sheet.width + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(left, top), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(left + 6, top), (std::vector<int>{48, 48, 48})) << "a missing cell stays background";
    // This is the last pixel of the cell, column 3 and row 2 of a 4x3 picture, so with the
    // first-pixel check above it shows where a cell begins and ends.
    EXPECT_EQ(at(left + 3, top + 5 + 2), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(left + 6 + 3, top + 5 + 2), (std::vector<int>{255, 0, 0}));
    // The label of row B is drawn in the left margin: some pixel there is light.
    bool lit = false;
    for (uint32_t y = top + 5; y < sheet.height; ++y)
        for (uint32_t x = 2; x < 14; ++x)
            lit = lit || at(x, y)[0] > 200;
    EXPECT_TRUE(lit);
}

TEST(Options, ParsesSizesFormatsAndRejectsNonsense) {
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(ParseSize("640x480", &w, &h));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    // The last entry is 2^64 + 1, which would wrap to a width of 1 in unchecked 64-bit arithmetic.
    // "0x10" has to fail as a zero width and not be taken for a hexadecimal number.
    for (const char* bad : {"", "640", "x480", "640x", "0x10", "10x0", "-1x5", "99999x1", "4x4x4", "18446744073709551617x2"})
        EXPECT_FALSE(ParseSize(bad, &w, &h)) << bad;
    // Within this test the struct hides the helper function Name that the other tests use for a
    // format's text.
    struct Name {
        const char* text;
        PixFmt fmt;
    };
    for (const Name& n : {Name{"yuy2", PixFmt::Yuy2}, Name{"yuyv422", PixFmt::Yuy2}, Name{"bgr24", PixFmt::Rgb24},
                          Name{"bgra", PixFmt::Rgb32}, Name{"argb32", PixFmt::Argb32}, Name{"rgb555le", PixFmt::Rgb555},
                          Name{"rgb565", PixFmt::Rgb565}, Name{"uyvy", PixFmt::Uyvy}, Name{"uyvy422", PixFmt::Uyvy},
                          Name{"nv12", PixFmt::Nv12}, Name{"i420", PixFmt::I420}, Name{"yuv420p", PixFmt::I420},
                          Name{"yv12", PixFmt::Yv12}}) {
        PixFmt f;
        // ASSERT, not EXPECT, because f has no value to compare if the parse fails.
        ASSERT_TRUE(ParsePixFmt(n.text, &f)) << n.text;
        EXPECT_EQ(f, n.fmt) << n.text;
    }
    PixFmt f;
    // YV12 has no rawvideo name of its own; the other spellings of a layout are not taken.
    for (const char* bad : {"rgb48", "yvu420p", "YV12", "iyuv", ""})
        EXPECT_FALSE(ParsePixFmt(bad, &f)) << bad;

    struct Bad {
        std::vector<const char*> argv;
        const char* message;
    };
    const Bad bads[] = {
        {{"zorconv", "convert", "a", "b", "--to", "rgb48"}, "unknown format 'rgb48'"},
        {{"zorconv", "convert", "a", "b", "--to"}, "--to needs a value"},
        {{"zorconv", "convert", "a", "b", "--size", "12"}, "--size: expected WxH"},
        {{"zorconv", "convert", "a", "b", "--in-order", "up"}, "expected td or bu"},
        {{"zorconv", "convert", "a", "b", "--frames", "-3"}, "--frames: expected a count"},
        {{"zorconv", "convert", "a", "b", "--matrix", "bt2020"}, "--matrix: expected bt601 or bt709, got 'bt2020'"},
        {{"zorconv", "convert", "a", "b", "--range", "tv"}, "--range: expected full or limited, got 'tv'"},
        {{"zorconv", "convert", "a", "b", "--range"}, "--range needs a value"},
        {{"zorconv", "convert", "--bogus"}, "unknown option '--bogus'"},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.message);
        int code = 0;
        // The argv strings are literals, so the const_cast holds only as long as ParseOptions does
        // not write to them.
        std::string msg = FailureOf(
            [&] { ParseOptions(int(b.argv.size()), const_cast<char**>(b.argv.data())); }, &code);
        EXPECT_NE(msg.find(b.message), std::string::npos) << msg;
        EXPECT_EQ(code, kExitUsage);
    }
    // Mixes the accepted forms: --to=value, a separate value, and -s for --size. A lone "-" is
    // kept as an argument and not taken for an option.
    const char* ok[] = {"zorconv", "convert", "-", "out.avi", "--to=rgb24", "--from", "bgr24", "-s", "4x2", "--frames", "3"};
    Options o = ParseOptions(11, const_cast<char**>(ok));
    EXPECT_EQ(o.command, "convert");
    EXPECT_EQ(o.args, (std::vector<std::string>{"-", "out.avi"}));
    EXPECT_EQ(o.to, PixFmt::Rgb24);
    EXPECT_EQ(o.frames, 3u);
    EXPECT_EQ(o.width, 4u);
    EXPECT_TRUE(o.colour == kDefaultColourStandard);
    struct Standard {
        std::vector<const char*> argv;
        ColourStandard want;
    };
    // Setting the matrix leaves the range at its default and the other way round. In the last case
    // the second --matrix wins, which gives BT.601 in full range, the default standard.
    const Standard kStandards[] = {
        {{"zorconv", "convert", "a", "b", "--matrix", "bt709"}, {ColourMatrix::kBt709, ColourRange::kFull}},
        {{"zorconv", "convert", "a", "b", "--range=limited"}, {ColourMatrix::kBt601, ColourRange::kLimited}},
        {{"zorconv", "convert", "a", "b", "--range", "limited", "--matrix=bt709"}, {ColourMatrix::kBt709, ColourRange::kLimited}},
        {{"zorconv", "convert", "a", "b", "--matrix", "bt709", "--matrix", "bt601", "--range", "full"},
         kDefaultColourStandard},
    };
    for (const Standard& c : kStandards) {
        const Options so = ParseOptions(int(c.argv.size()), const_cast<char**>(c.argv.data()));
        EXPECT_TRUE(so.colour == c.want) << c.argv.back();
    }
}
