/*
 * Reads and writes uncompressed BMP files as video frames, one frame per file, under a single name
 * or a numbered sequence. The reader parses the first file's headers on construction and takes the
 * stream's format from them; later files must match it, since callers size their buffer once. The
 * writer builds each file's headers from the format and copies the frame buffer after them
 * unchanged, so row order travels in the sign of the height rather than by flipping rows. Both
 * sides get their file names from the same pattern parser, which rejects a malformed pattern
 * before any file is opened. Files written stay on disk only if Finish is called before the writer
 * is destroyed.
 */
#include "tools/zorconv/bmp_io.h"

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;
constexpr uint32_t kFileHeaderBytes = 14, kInfoHeaderBytes = 40;

// Finds the single %d conversion: its position, length and zero-padded width.
bool FindConversion(const std::string& p, size_t* pPos, size_t* pLen, int* pWidth) {
    bool found = false;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%')
            continue;
        // "%%" is a literal percent sign; stepping over both characters keeps the second from
        // starting a conversion, so "a%%d" is no sequence.
        if (i + 1 < p.size() && p[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        // A width counts only after a leading 0: "%05d" gives 5 and "%d" gives 0, while "%5d"
        // fails below. The bound of 100 stops the digits before the int can overflow.
        if (j < p.size() && p[j] == '0') {
            ++j;
            while (j < p.size() && p[j] >= '0' && p[j] <= '9' && width < 100)
                width = width * 10 + (p[j++] - '0');
        }
        // A second conversion lands here too, because one index cannot fill two places.
        if (j >= p.size() || p[j] != 'd' || found)
            Fail(p, "bad sequence pattern: use one %d or %0Nd (and %% for a percent sign)", kExitUsage);
        found = true;
        *pPos = i;
        *pLen = j + 1 - i;
        *pWidth = width;
        i = j;
    }
    return found;
}

// Turns each "%%" into "%". It runs on the text around the number, never on the conversion itself.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%')
            ++i;
    }
    return out;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

bool IsSequencePattern(const std::string& pattern) {
    size_t pos, len;
    int width;
    return FindConversion(pattern, &pos, &len, &width);
}

// Index 12 in "f%04d.bmp" gives "f0012.bmp". The width is a minimum, so 12345 gives "f12345.bmp"
// with no digit lost.
std::string SequenceName(const std::string& pattern, uint64_t index) {
    size_t pos, len;
    int width;
    if (!FindConversion(pattern, &pos, &len, &width))
        return Unescape(pattern);
    std::string num = std::to_string(index);
    if (int(num.size()) < width)
        num.insert(0, size_t(width) - num.size(), '0');
    return Unescape(pattern.substr(0, pos)) + num + Unescape(pattern.substr(pos + len));
}

BmpHeader ReadBmpHeader(CInputFile& file) {
    const std::string& name = file.Path();
    uint8_t fh[kFileHeaderBytes];
    const size_t got = file.Read(fh, sizeof fh);
    // The signature is judged before the length, so a short file of another kind is reported as
    // not a BMP rather than as truncated.
    if (got >= 2 && (fh[0] != 'B' || fh[1] != 'M'))
        Fail(name, "not a BMP file (no 'BM' signature)");
    if (got != sizeof fh)
        Fail(name, "truncated BMP: the file header is incomplete");
    const uint32_t offBits = Le32(fh + 10);

    uint8_t ih[124] = {};
    file.ReadExact(ih, 4, "BMP: the info header is incomplete");
    const uint32_t biSize = Le32(ih);
    // The size comes from the file and sets how much is read next, so it must cover the 40 bytes
    // parsed below and fit in ih.
    if (biSize < kInfoHeaderBytes || biSize > sizeof ih)
        Fail(name, "damaged or unsupported BMP: info header of " + std::to_string(biSize) + " bytes");
    file.ReadExact(ih + 4, biSize - 4, "BMP: the info header is incomplete");

    const int32_t width = int32_t(Le32(ih + 4)), height = int32_t(Le32(ih + 8));
    const uint16_t planes = Le16(ih + 12), bits = Le16(ih + 14);
    const uint32_t compression = Le32(ih + 16);
    if (planes != 1)
        Fail(name, "damaged BMP: " + std::to_string(planes) + " planes");
    // A negative height means top-down rows. INT32_MIN is refused because its magnitude does not
    // fit a signed 32-bit height.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        Fail(name, "damaged BMP: size " + std::to_string(width) + "x" + std::to_string(height));

    uint32_t masks[4] = {};
    uint32_t headerEnd = kFileHeaderBytes + biSize;
    if (compression == kBiBitfields) {
        // Headers of 52 bytes or more carry the colour masks inside, at offset 40, and an alpha
        // mask from 56 bytes on. After a shorter header the masks are 12 separate bytes, which
        // move the earliest possible pixel offset from 54 to 66.
        if (biSize >= 52) {
            for (int i = 0; i < 3; ++i)
                masks[i] = Le32(ih + 40 + 4 * i);
            if (biSize >= 56)
                masks[3] = Le32(ih + 52);
        } else {
            uint8_t m[12];
            file.ReadExact(m, sizeof m, "BMP: the colour masks are incomplete");
            for (int i = 0; i < 3; ++i)
                masks[i] = Le32(m + 4 * i);
            headerEnd += 12;
        }
    } else if (compression != kBiRgb) {
        Fail(name, "unsupported BMP: compression " + std::to_string(compression) + " (only uncompressed frames)");
    }

    VideoFormat s;
    // Plain 16-bit pixels are 5-5-5 by definition. With BI_RGB the masks stay zero, so the 5-6-5
    // test and the alpha test below can match only files that state their masks.
    if (bits == 16 && (compression == kBiRgb || (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)))
        s.fmt = PixFmt::Rgb555;
    else if (bits == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
        s.fmt = PixFmt::Rgb565;
    else if (bits == 24 && compression == kBiRgb)
        s.fmt = PixFmt::Rgb24;
    else if (bits == 32 && (compression == kBiRgb ||
                            (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)))
        s.fmt = masks[3] == 0xFF000000u ? PixFmt::Argb32 : PixFmt::Rgb32;
    else
        Fail(name, "unsupported BMP: " + std::to_string(bits) + " bits per pixel" +
                       (compression == kBiBitfields ? " with these bit fields" : ""));

    std::string why;
    const uint32_t absHeight = height < 0 ? uint32_t(-int64_t(height)) : uint32_t(height);
    if (!CheckFrameSize(s.fmt, uint32_t(width), absHeight, &why))
        Fail(name, "unsupported BMP: " + why);
    s.width = uint32_t(width);
    s.height = absHeight;
    s.bTopDown = height < 0;
    s.bCountKnown = true;
    s.frameCount = 1;

    // This also keeps the unsigned subtraction in the Skip below from wrapping round.
    if (offBits < headerEnd)
        Fail(name, "damaged BMP: pixel data offset " + std::to_string(offBits) + " lies inside the headers");
    // Summed in 64 bits, so a large offset plus a large image cannot wrap and pass the check. An
    // input of unknown size, such as a pipe, shows a shortage only when Skip or the pixel read
    // runs out.
    const uint64_t need = uint64_t(offBits) + uint64_t(FrameStride(s)) * s.height;
    if (file.SizeKnown() && need > file.Size())
        Fail(name, "truncated BMP: the pixels need " + std::to_string(need) + " bytes, the file has " +
                       std::to_string(file.Size()));
    if (!file.Skip(offBits - file.Position()))
        Fail(name, "truncated BMP: the pixel data is missing");
    BmpHeader h;
    h.vf = s;
    h.dataOffset = offBits;
    return h;
}

CBmpReader::CBmpReader(const std::string& pathOrPattern) : m_pattern(pathOrPattern) {
    m_bSequence = IsSequencePattern(pathOrPattern);
    if (m_bSequence) {
        // Numbering starts at 0 or 1, as image sequence writers commonly do.
        m_first = Exists(SequenceName(m_pattern, 0)) ? 0 : 1;
        if (!Exists(SequenceName(m_pattern, m_first)))
            Fail(pathOrPattern, "no file of the sequence exists (tried " + SequenceName(m_pattern, 0) + " and " +
                                    SequenceName(m_pattern, 1) + ")");
    }
    m_next = m_first;
    std::string first = m_bSequence ? SequenceName(m_pattern, m_first) : m_pattern;
    m_pFirst = std::make_unique<CInputFile>(first);
    m_format = ReadBmpHeader(*m_pFirst).vf;
    if (m_bSequence) {
        // Counts up to the first missing number: files 1, 2, 3 and 5 give 3 frames.
        uint64_t n = m_first;
        while (Exists(SequenceName(m_pattern, n)))
            ++n;
        m_format.frameCount = n - m_first;
    }
}

bool CBmpReader::ReadFrame(uint8_t* pFrame) {
    // A single file yields one frame; m_next moves past m_first once it has been delivered.
    if (!m_bSequence && m_next > m_first)
        return false;
    if (m_pFirst) {
        m_pFirst->ReadExact(pFrame, FrameBytes(m_format), "BMP: the pixel data is incomplete");
        m_pFirst.reset();
        ++m_next;
        return true;
    }
    std::string name = m_bSequence ? SequenceName(m_pattern, m_next) : m_pattern;
    // The disk decides the end of the sequence here, not frameCount, so a file added or removed
    // since construction changes how many frames are read.
    if (m_bSequence && !Exists(name))
        return false;
    CInputFile file(name);
    BmpHeader h = ReadBmpHeader(file);
    // Row order is compared as well, since the frame is handed on without flipping. The data
    // offset may differ between files.
    if (h.vf.fmt != m_format.fmt || h.vf.width != m_format.width || h.vf.height != m_format.height ||
        h.vf.bTopDown != m_format.bTopDown)
        Fail(name, "frame differs from the first of the sequence (" + std::string(Name(h.vf.fmt)) + " " +
                       std::to_string(h.vf.width) + "x" + std::to_string(h.vf.height) + ")");
    file.ReadExact(pFrame, FrameBytes(m_format), "BMP: the pixel data is incomplete");
    ++m_next;
    return true;
}

void WriteBmp(COutputFile& out, const VideoFormat& vf, const uint8_t* pFrame) {
    uint32_t bits, compression = kBiRgb;
    switch (vf.fmt) {
    case PixFmt::Rgb24: bits = 24; break;
    case PixFmt::Rgb32:
    case PixFmt::Argb32: bits = 32; break;
    case PixFmt::Rgb555: bits = 16; break;
    case PixFmt::Rgb565: bits = 16; compression = kBiBitfields; break;
    default: Fail(out.Path(), std::string("a BMP cannot hold ") + Name(vf.fmt) + " frames", kExitUsage);
    }
    // Only RGB565 needs masks, so its pixels start at 14 + 40 + 12 = 66 and the others' at 54.
    const uint32_t maskBytes = compression == kBiBitfields ? 12 : 0;
    const uint32_t offBits = kFileHeaderBytes + kInfoHeaderBytes + maskBytes;
    const uint32_t image = uint32_t(FrameBytes(vf));
    uint8_t h[kFileHeaderBytes + kInfoHeaderBytes + 12] = {'B', 'M'};
    PutLe32(h + 2, offBits + image);
    PutLe32(h + 10, offBits);
    uint8_t* ih = h + kFileHeaderBytes;
    PutLe32(ih, kInfoHeaderBytes);
    PutLe32(ih + 4, vf.width);
    // Top-down frames store the height negated in two's complement: 1080 becomes 0xFFFFFBC8, which
    // ReadBmpHeader reads back as -1080.
    PutLe32(ih + 8, vf.bTopDown ? uint32_t(-int32_t(vf.height)) : vf.height);
    PutLe16(ih + 12, 1);
    PutLe16(ih + 14, bits);
    PutLe32(ih + 16, compression);
    PutLe32(ih + 20, image);
    PutLe32(ih + 24, 2835);  // 72 dpi
    PutLe32(ih + 28, 2835);
    if (maskBytes) {
        PutLe32(ih + 40, 0xF800);
        PutLe32(ih + 44, 0x07E0);
        PutLe32(ih + 48, 0x001F);
    }
    // Writes offBits bytes rather than the whole array, which leaves out the mask space when there
    // are no masks.
    out.Write(h, offBits);
    out.Write(pFrame, image);
}

CBmpWriter::CBmpWriter(const std::string& pathOrPattern, const VideoFormat& vf)
    : m_pattern(pathOrPattern), m_format(vf) {
    m_bSequence = IsSequencePattern(pathOrPattern);
    if (IsYuv(vf.fmt))
        Fail(pathOrPattern, std::string("a BMP cannot hold ") + Name(vf.fmt) +
                                " frames: choose an RGB format, or .avi or raw output",
             kExitUsage);
}

// Without Finish the sequence is incomplete, so the files already renamed into place are removed.
// The one being written when a failure strikes is not in m_written; its COutputFile removes the
// temporary file itself.
CBmpWriter::~CBmpWriter() {
    if (m_bFinished)
        return;
    for (const std::string& name : m_written)
        unlink(name.c_str());
}

void CBmpWriter::WriteFrame(const uint8_t* pFrame) {
    if (!m_bSequence && m_count > 0)
        Fail(m_pattern, "a BMP holds one frame: put %d in the name for a sequence, or pass --frames 1",
             kExitUsage);
    // Output numbering starts at 1, one of the two starts CBmpReader looks for.
    std::string name = m_bSequence ? SequenceName(m_pattern, m_count + 1) : m_pattern;
    COutputFile out(name);
    WriteBmp(out, m_format, pFrame);
    // Commit comes before the name is recorded, so m_written lists only files this writer has put
    // in place.
    out.Commit();
    if (!out.InPlace())  // a FIFO or a device among the names stays, whatever happens later
        m_written.push_back(name);
    ++m_count;
}
