#include "tools/zorconv/avi_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F'), kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kAvix = FourCC('A', 'V', 'I', 'X'), kMovi = FourCC('m', 'o', 'v', 'i');
constexpr uint32_t kIdx1 = FourCC('i', 'd', 'x', '1');
constexpr uint32_t kMaxHeaderList = 16u << 20;
constexpr uint32_t kOpenSize = 0xFFFFFFFFu;
// Index types of the OpenDML indexes: a super index lists standard indexes, which list chunks.
constexpr uint8_t kIndexOfIndexes = 0, kIndexOfChunks = 1;
// Standard index entries read at a time: 8 KiB, however long the list.
constexpr uint32_t kEntryBlock = 1024;

inline uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }
inline std::string Num(uint64_t v) { return std::to_string(v); }

// The pixel layout a video stream's BITMAPINFOHEADER describes, or false.
bool LayoutFromBitmapHeader(const uint8_t* bih, uint32_t size, PixFmt* pFmt, std::string* pWhy) {
    const uint16_t bits = Le16(bih + 14);
    const uint32_t compression = Le32(bih + 16);
    uint32_t masks[3] = {};
    if (size >= 52)
        for (int i = 0; i < 3; ++i)
            masks[i] = Le32(bih + 40 + 4 * i);
    // The YUV layouts by their FOURCCs, with the other names the same bytes go by.
    static const struct {
        uint32_t fourcc;
        PixFmt fmt;
    } kYuv[] = {
        {FourCC('Y', 'U', 'Y', '2'), PixFmt::Yuy2}, {FourCC('Y', 'U', 'Y', 'V'), PixFmt::Yuy2},
        {FourCC('Y', 'U', 'N', 'V'), PixFmt::Yuy2}, {FourCC('U', 'Y', 'V', 'Y'), PixFmt::Uyvy},
        {FourCC('U', 'Y', 'N', 'V'), PixFmt::Uyvy}, {FourCC('Y', '4', '2', '2'), PixFmt::Uyvy},
        {FourCC('N', 'V', '1', '2'), PixFmt::Nv12}, {FourCC('I', '4', '2', '0'), PixFmt::I420},
        {FourCC('I', 'Y', 'U', 'V'), PixFmt::I420}, {FourCC('Y', 'V', '1', '2'), PixFmt::Yv12},
    };
    for (const auto& y : kYuv) {
        if (compression == y.fourcc) {
            *pFmt = y.fmt;
            return true;
        }
    }
    if (compression == 0) {
        switch (bits) {
        case 16: *pFmt = PixFmt::Rgb555; return true;
        case 24: *pFmt = PixFmt::Rgb24; return true;
        case 32: *pFmt = PixFmt::Rgb32; return true;
        }
    }
    if (compression == 3 && bits == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x1F) {
        *pFmt = PixFmt::Rgb565;
        return true;
    }
    if (compression == 3 && bits == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x1F) {
        *pFmt = PixFmt::Rgb555;
        return true;
    }
    if (compression == 3 && bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) {
        *pFmt = PixFmt::Rgb32;
        return true;
    }
    char tag[5] = {};
    std::memcpy(tag, bih + 16, 4);
    bool printable = true;
    for (int i = 0; i < 4; ++i)
        printable = printable && tag[i] >= 32 && tag[i] < 127;
    *pWhy = "unsupported video stream: " +
            (printable ? std::string("compression '") + tag + "'" : "compression " + std::to_string(compression)) +
            ", " + std::to_string(bits) + " bits per pixel (only uncompressed YUY2, UYVY, NV12, I420, YV12 and RGB)";
    return false;
}

}  // namespace

std::string CAviReader::ChunkName(uint32_t id) const {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        char c = char(id >> (8 * i));
        s[size_t(i)] = c >= 32 && c < 127 ? c : '?';
    }
    return "'" + s + "'";
}

CAviReader::CAviReader(const std::string& path)
    : m_pFile(std::make_unique<CInputFile>(path)), m_file(*m_pFile) {
    Open();
}

CAviReader::CAviReader(std::unique_ptr<CInputFile> file) : m_pFile(std::move(file)), m_file(*m_pFile) { Open(); }

void CAviReader::Open() {
    const std::string& name = m_file.Path();
    uint8_t h[12];
    if (m_file.Read(h, 12) != 12)
        Fail(name, "truncated AVI: the RIFF header is incomplete");
    if (Le32(h) != kRiff || Le32(h + 8) != FourCC('A', 'V', 'I', ' '))
        Fail(name, "not an AVI file (no 'RIFF' 'AVI ' header)");
    // A writer on a pipe cannot go back to fill in sizes: it leaves 0xFFFFFFFF, "up to the end".
    m_walk.riffEnd = Le32(h + 4) == kOpenSize ? UINT64_MAX : 8 + uint64_t(Le32(h + 4));

    // Top-level chunks up to the 'movi' list; the header list is small and read whole.
    bool haveHeaders = false;
    for (;;) {
        uint8_t c[12];
        size_t got = m_file.Read(c, 8);
        if (got != 8)
            Fail(name, haveHeaders ? "truncated or damaged AVI: no 'movi' list" : "truncated AVI: no 'hdrl' list");
        const uint32_t id = Le32(c), size = Le32(c + 4);
        uint32_t type = 0;
        if (id == kList) {
            if (size < 4)
                Fail(name, "damaged AVI: LIST chunk of " + Num(size) + " bytes");
            m_file.ReadExact(c + 8, 4, "AVI: list header");
            type = Le32(c + 8);
            if (type == kMovi) {
                if (!haveHeaders)
                    Fail(name, "damaged AVI: 'movi' comes before the 'hdrl' header list");
                m_walk.moviEnd = size == kOpenSize ? UINT64_MAX : m_file.Position() + size - 4;
                break;
            }
        }
        if (size - (id == kList ? 4u : 0u) > m_file.Remaining())
            Fail(name, "truncated AVI: chunk " + ChunkName(id) + " of " + Num(size) +
                           " bytes runs past the end of the file");
        if (id == kList) {
            if (type == FourCC('h', 'd', 'r', 'l') && !haveHeaders) {
                if (size - 4 > kMaxHeaderList)
                    Fail(name, "damaged AVI: header list of " + Num(size) + " bytes");
                std::vector<uint8_t> hdrl(size - 4);
                m_file.ReadExact(hdrl.data(), hdrl.size(), "AVI: header list");
                if (size & 1)
                    m_file.Skip(1);
                ParseHeaderList(hdrl);
                haveHeaders = true;
                continue;
            }
            if (!m_file.Skip(uint64_t(size - 4) + (size & 1)))
                Fail(name, "truncated AVI: list " + ChunkName(type) + " runs past the end of the file");
            continue;
        }
        if (!m_file.Skip(uint64_t(size) + (size & 1)))
            Fail(name, "truncated AVI: chunk " + ChunkName(id) + " runs past the end of the file");
    }
    m_walk.level = Walk::kMovi;
    m_walk.pos = m_file.Position();
    if (m_file.SizeKnown()) {
        // A header that promises frames larger than the whole file is damaged; refusing it here
        // also avoids allocating a frame buffer the file can never fill.
        const uint64_t packed = LayoutOf(m_format).packedBytes;
        if (packed > m_file.Size())
            Fail(name, "damaged AVI: one " + Num(m_format.width) + "x" + Num(m_format.height) + " " +
                           Name(m_format.fmt) + " frame needs " + Num(packed) + " bytes, the file has " +
                           Num(m_file.Size()));
    }
    if (m_file.Seekable()) {
        ScanFile();
        if (!m_super.empty())
            LoadStdIndexes();
    } else {
        // A pipe is read front to back: what the headers say is all there is to know up front.
        // Lists of open size mean a writer that could not go back, so its counts are placeholders.
        if (m_walk.riffEnd == UINT64_MAX || m_walk.moviEnd == UINT64_MAX)
            m_format.bCountKnown = false;
        m_bHasIndex = !m_super.empty();
        m_riffCount = m_super.empty() ? (m_bOpenDml ? 0 : 1) : uint32_t(m_super.size());
    }
}

void CAviReader::ParseHeaderList(const std::vector<uint8_t>& hdrl) {
    const std::string& name = m_file.Path();
    uint32_t usPerFrame = 0, mainFrames = 0;
    bool haveMain = false, haveRate = false;
    // Walks the chunks of [begin, end), descending into 'strl' lists.
    struct Cursor {
        size_t pos, end;
    };
    std::vector<Cursor> stack{{0, hdrl.size()}};
    uint32_t streamIndex = 0;
    bool inVideo = false;
    while (!stack.empty()) {
        Cursor& cur = stack.back();
        if (cur.end - cur.pos < 8) {
            stack.pop_back();
            continue;
        }
        const uint8_t* p = hdrl.data() + cur.pos;
        const uint32_t id = Le32(p), size = Le32(p + 4);
        if (size > cur.end - cur.pos - 8)
            Fail(name, "damaged AVI: header chunk " + ChunkName(id) + " of " + Num(size) + " bytes overruns its list");
        const uint8_t* d = p + 8;
        const size_t next = cur.pos + 8 + size + (size & 1);
        cur.pos = next < cur.end ? next : cur.end;
        if (id == kList && size >= 4) {
            const uint32_t type = Le32(d);
            if (type == FourCC('s', 't', 'r', 'l')) {
                inVideo = false;
                size_t b = size_t(d + 4 - hdrl.data());
                stack.push_back({b, b + size - 4});
                ++m_streams;
                streamIndex = m_streams - 1;
            } else if (type == FourCC('o', 'd', 'm', 'l')) {
                size_t b = size_t(d + 4 - hdrl.data());
                stack.push_back({b, b + size - 4});
            }
            continue;
        }
        if (id == FourCC('a', 'v', 'i', 'h')) {
            if (size < 40)
                Fail(name, "damaged AVI: main header of " + Num(size) + " bytes");
            usPerFrame = Le32(d);
            mainFrames = Le32(d + 16);
            haveMain = true;
        } else if (id == FourCC('s', 't', 'r', 'h')) {
            if (size < 36)
                Fail(name, "damaged AVI: stream header of " + Num(size) + " bytes");
            inVideo = Le32(d) == FourCC('v', 'i', 'd', 's') && m_videoStream == UINT32_MAX;
            if (inVideo) {
                if (streamIndex > 99)
                    Fail(name, "damaged AVI: too many streams");
                m_videoStream = streamIndex;
                const char d0 = char('0' + m_videoStream / 10), d1 = char('0' + m_videoStream % 10);
                m_idDb = FourCC(d0, d1, 'd', 'b');
                m_idDc = FourCC(d0, d1, 'd', 'c');
                m_idIx = FourCC('i', 'x', d0, d1);
                const uint32_t scale = Le32(d + 20), rate = Le32(d + 24);
                if (scale && rate) {
                    haveRate = true;
                    m_format.rateNum = rate;
                    m_format.rateDen = scale;
                }
                m_format.frameCount = Le32(d + 32);
                m_format.bCountKnown = true;
            }
        } else if (id == FourCC('s', 't', 'r', 'f') && inVideo) {
            if (size < 40)
                Fail(name, "damaged AVI: video format of " + Num(size) + " bytes");
            PixFmt fmt;
            std::string why;
            if (!LayoutFromBitmapHeader(d, size, &fmt, &why))
                Fail(name, why);
            const int32_t w = int32_t(Le32(d + 4)), h = int32_t(Le32(d + 8));
            if (w <= 0 || h == 0 || h == INT32_MIN)
                Fail(name, "damaged AVI: frame size " + std::to_string(w) + "x" + std::to_string(h));
            const uint32_t absH = h < 0 ? uint32_t(-int64_t(h)) : uint32_t(h);
            if (!CheckFrameSize(fmt, uint32_t(w), absH, &why))
                Fail(name, "unsupported AVI: " + why);
            m_format.fmt = fmt;
            m_format.width = uint32_t(w);
            m_format.height = absH;
            // A YUV frame is top-down whatever the sign; RGB is bottom-up unless the height is negative.
            m_format.bTopDown = IsYuv(fmt) || h < 0;
        } else if (id == FourCC('i', 'n', 'd', 'x') && inVideo && m_super.empty()) {
            ParseSuperIndex(d, size);
        } else if (id == FourCC('d', 'm', 'l', 'h') && size >= 4) {
            m_dmlhFrames = Le32(d);
            m_bOpenDml = true;
        }
    }
    if (!haveMain)
        Fail(name, "damaged AVI: no main header 'avih'");
    if (m_videoStream == UINT32_MAX || m_format.width == 0)
        Fail(name, "AVI has no video stream with a format");
    if (!haveRate && usPerFrame) {
        m_format.rateNum = 1000000;
        m_format.rateDen = usPerFrame;
    }
    // The main header counts the first RIFF list only once a file continues in 'AVIX' lists.
    if (m_dmlhFrames)
        m_format.frameCount = m_dmlhFrames;
    if (!m_format.frameCount)
        m_format.frameCount = mainFrames;
}

void CAviReader::ParseSuperIndex(const uint8_t* d, uint32_t size) {
    const std::string& name = m_file.Path();
    if (size < 24)
        Fail(name, "damaged AVI: super index of " + Num(size) + " bytes");
    const uint32_t longs = Le16(d), count = Le32(d + 4), chunk = Le32(d + 8);
    // An index of chunks right in the header is rare; the walk through the lists finds those frames.
    if (d[3] != kIndexOfIndexes)
        return;
    if (longs != 4)
        Fail(name, "damaged AVI: super index with " + Num(longs) + " longs per entry");
    if (count > (size - 24) / 16)
        Fail(name, "damaged AVI: super index of " + Num(count) + " entries overruns its chunk of " + Num(size) +
                       " bytes");
    if (chunk != m_idDb && chunk != m_idDc)
        Fail(name, "damaged AVI: the super index of video stream " + Num(m_videoStream) + " lists chunks " +
                       ChunkName(chunk) + " of another stream");
    m_super.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = d + 24 + 16 * size_t(i);
        m_super.push_back({Le64(e), Le32(e + 8), Le32(e + 12)});
    }
    m_bOpenDml = true;
}

// Seekable files: walks every chunk header of every RIFF list once, so the frame count is right
// even when the headers were never finished or no index exists, and a damaged list is refused
// before any frame is converted.
void CAviReader::ScanFile() {
    Walk w = m_walk;
    w.bLenient = true;
    uint64_t data = 0, count = 0, leading = 0;
    uint32_t size = 0;
    while (NextFrameChunk(w, &data, &size)) {
        if (size == 0 && count == leading)
            ++leading;
        ++count;
    }
    m_riffCount = w.riffs;
    m_bHasIndex = w.bSawIdx1;
    // The count is of the frames a read delivers: the empty chunks before the first frame repeat
    // nothing and are skipped.
    m_skippedEmpty = leading;
    m_format.frameCount = count - leading;
    m_format.bCountKnown = true;
}

// Checks the standard index each super index entry points at; their entries are read later, a
// block at a time, as the frames are.
void CAviReader::LoadStdIndexes() {
    const std::string& name = m_file.Path();
    const uint64_t fileSize = m_file.Size();
    uint64_t total = 0;
    for (size_t i = 0; i < m_super.size(); ++i) {
        const uint64_t at = m_super[i].offset;
        uint8_t h[32];
        if (at > fileSize || fileSize - at < sizeof h || m_file.ReadAt(at, h, sizeof h) != sizeof h)
            Fail(name, "damaged AVI: super index entry " + Num(i) + " points to offset " + Num(at) +
                           ", outside the file of " + Num(fileSize) + " bytes");
        const uint32_t id = Le32(h), cb = Le32(h + 4), count = Le32(h + 12), chunk = Le32(h + 16);
        if ((id & 0xFFFFu) != (FourCC('i', 'x', 0, 0) & 0xFFFFu))
            Fail(name, "damaged AVI: super index entry " + Num(i) + " points to " + ChunkName(id) + " at offset " +
                           Num(at) + ", not a standard index");
        if (id != m_idIx || (chunk != m_idDb && chunk != m_idDc))
            Fail(name, "damaged AVI: super index entry " + Num(i) + " points to " +
                           ChunkName(id != m_idIx ? id : chunk) + " at offset " + Num(at) +
                           ", an index of another stream");
        if (Le16(h + 8) != 2 || h[10] != 0 || h[11] != kIndexOfChunks)
            Fail(name, "unsupported AVI: standard index at offset " + Num(at) + " of type " + Num(h[11]) +
                           ", subtype " + Num(h[10]) + ", " + Num(Le16(h + 8)) + " longs per entry");
        if (cb < 24 || (cb - 24) / 8 < count || uint64_t(cb) + 8 > fileSize - at)
            Fail(name, "damaged AVI: standard index at offset " + Num(at) + " of " + Num(count) +
                           " entries runs past its chunk or the end of the file");
        m_indexes.push_back({at + sizeof h, Le64(h + 20), count});
        total += count;
    }
    // Reading checks each entry against the walk through the lists, so the empty chunks the walk
    // found before the first frame are the index's leading empty entries.
    m_format.frameCount = total - std::min(total, m_skippedEmpty);
    m_bHasIndex = true;
}

size_t CAviReader::ReadForward(uint64_t offset, void* pDst, size_t n) {
    if (m_file.Seekable())
        return m_file.ReadAt(offset, pDst, n);
    // A pipe: chunk headers are looked at, not consumed, so a walk may look at one twice; moving
    // on to a later offset consumes what lies before it.
    if (offset < m_file.Position() || !m_file.Skip(offset - m_file.Position()))
        return 0;
    return m_file.Peek(pDst, n);
}

bool CAviReader::NextFrameChunk(Walk& w, uint64_t* pData, uint32_t* pSize) {
    const std::string& name = m_file.Path();
    const uint64_t fileEnd = m_file.SizeKnown() ? m_file.Size() : UINT64_MAX;
    uint8_t c[12];
    for (;;) {
        if (w.level == Walk::kTop) {
            // Only 'AVIX' lists continue a file; anything else after its RIFF lists is ignored.
            if (ReadForward(w.pos, c, 12) != 12 || Le32(c) != kRiff || Le32(c + 8) != kAvix)
                return false;
            const uint32_t size = Le32(c + 4);
            w.riffEnd = size == kOpenSize ? UINT64_MAX : w.pos + 8 + size;
            if (size < 4)
                Fail(name, "damaged AVI: 'AVIX' list at offset " + Num(w.pos) + " of " + Num(size) + " bytes");
            if (w.riffEnd != UINT64_MAX && w.riffEnd > fileEnd)
                Fail(name, "truncated AVI: 'AVIX' list at offset " + Num(w.pos) + " of " + Num(size) +
                               " bytes runs past the end of the file (" + Num(fileEnd - w.pos - 8) + " remain)");
            ++w.riffs;
            w.pos += 12;
            w.level = Walk::kRiff;
            continue;
        }
        if (w.level == Walk::kRiff) {
            if (w.riffEnd != UINT64_MAX && w.pos + 8 > w.riffEnd) {
                w.pos = std::max(w.pos, w.riffEnd + (w.riffEnd & 1));
                w.level = Walk::kTop;
                continue;
            }
            if (ReadForward(w.pos, c, 8) != 8)
                return false;
            const uint32_t id = Le32(c), size = Le32(c + 4);
            if (id == kRiff && w.riffEnd == UINT64_MAX) {
                w.level = Walk::kTop;  // an open list ends where the next one starts
                continue;
            }
            if (id == kList && size >= 4) {
                if (ReadForward(w.pos + 8, c + 8, 4) != 4)
                    return false;
                if (Le32(c + 8) == kMovi) {
                    w.moviEnd = size == kOpenSize ? UINT64_MAX : w.pos + 8 + size;
                    if (w.riffs > 1 && w.moviEnd != UINT64_MAX && w.riffEnd != UINT64_MAX && w.moviEnd > w.riffEnd)
                        Fail(name, "damaged AVI: 'movi' list at offset " + Num(w.pos) + " of " + Num(size) +
                                       " bytes overruns its 'AVIX' list");
                    w.pos += 12;
                    w.level = Walk::kMovi;
                    continue;
                }
            }
            if (id == kIdx1 && w.riffs == 1)
                w.bSawIdx1 = true;
            w.pos += 8 + uint64_t(size) + (size & 1);
            continue;
        }
        if (w.moviEnd != UINT64_MAX && w.pos + 8 > w.moviEnd) {
            w.pos = std::max(w.pos, w.moviEnd + (w.moviEnd & 1));
            w.level = Walk::kRiff;
            continue;
        }
        const size_t got = ReadForward(w.pos, c, 8);
        if (got != 8) {
            if ((got == 0 && w.moviEnd == UINT64_MAX) || w.bLenient)
                return false;  // a list of unknown size ends with the input
            Fail(name, "truncated AVI: the 'movi' list ends early");
        }
        const uint32_t id = Le32(c), size = Le32(c + 4);
        if (w.moviEnd == UINT64_MAX && (id == kIdx1 || id == kRiff)) {
            w.level = Walk::kRiff;  // an open 'movi' list ends at the index or the next RIFF list
            continue;
        }
        if (id == kList) {
            w.pos += 12;  // 'rec ' groups: their chunks are read in place
            continue;
        }
        const uint64_t data = w.pos + 8, room = std::min(w.moviEnd, fileEnd) - data;
        if (size > room) {
            if (w.bLenient)
                return false;
            Fail(name, "truncated AVI: chunk " + ChunkName(id) + " at offset " + Num(w.pos) + " needs " + Num(size) +
                           " bytes, " + Num(room) + " remain");
        }
        w.pos = data + size + (size & 1);
        if (id == m_idDb || id == m_idDc) {
            *pData = data;
            *pSize = size;
            return true;
        }
    }
}

void CAviReader::ReadFrameData(uint64_t offset, uint32_t size, uint8_t* pFrame) {
    const std::string& name = m_file.Path();
    const FrameLayout layout = LayoutOf(m_format);
    const size_t frameBytes = layout.bytes;
    const uint32_t stride = layout.plane[0].stride, row = layout.plane[0].rowBytes;
    if (size != frameBytes && size != layout.packedBytes)
        Fail(name, "damaged AVI: frame chunk of " + Num(size) + " bytes, a " + Num(m_format.width) + "x" +
                       Num(m_format.height) + " " + Name(m_format.fmt) + " frame has " + Num(frameBytes) + " bytes");
    if (m_file.Seekable()) {
        if (m_file.ReadAt(offset, pFrame, size) != size)
            Fail(name, "truncated AVI: frame data");
    } else {
        if (offset < m_file.Position() || !m_file.Skip(offset - m_file.Position()))
            Fail(name, "truncated AVI: frame data");
        m_file.ReadExact(pFrame, size, "AVI: frame data");
    }
    if (size != frameBytes) {
        // Packed rows of a one-plane layout (4:2:0 frames have no padding): spread them to their padded places from the last one up, so that no row
        // is overwritten before it has moved.
        for (uint32_t y = m_format.height; y-- > 0;) {
            std::memmove(pFrame + size_t(y) * stride, pFrame + size_t(y) * row, row);
            std::memset(pFrame + size_t(y) * stride + row, 0, stride - row);
        }
    }
}

// The index locates the frames; the walk through the lists follows in step (a chunk header per
// frame), so that a file reads the same through its index as front to back, as a pipe reads it,
// and an index that disagrees with the lists is refused as damage.
bool CAviReader::ReadIndexedFrame(uint8_t* pFrame) {
    const std::string& name = m_file.Path();
    const uint64_t fileSize = m_file.Size();
    uint64_t chunkData = 0;
    uint32_t chunkSize = 0;
    while (m_index < m_indexes.size()) {
        const StdIndex& ix = m_indexes[m_index];
        if (m_entry >= ix.count) {
            ++m_index;
            m_entry = m_blockFirst = m_blockCount = 0;
            continue;
        }
        if (m_entry - m_blockFirst >= m_blockCount) {
            m_blockFirst = m_entry;
            m_blockCount = std::min(kEntryBlock, ix.count - m_entry);
            m_block.resize(8 * size_t(kEntryBlock));
            const size_t bytes = 8 * size_t(m_blockCount);
            if (m_file.ReadAt(ix.entries + 8 * uint64_t(m_entry), m_block.data(), bytes) != bytes)
                Fail(name, "truncated AVI: standard index");
        }
        const uint8_t* e = &m_block[8 * size_t(m_entry - m_blockFirst)];
        ++m_entry;
        const uint64_t frame = m_frameNumber++, rel = Le32(e);
        uint32_t size = Le32(e + 4) & 0x7FFFFFFFu;  // the top bit marks a frame that is not a key frame
        uint64_t offset = ix.base + rel;
        if (size && (ix.base > fileSize || rel > fileSize - ix.base || offset > fileSize || size > fileSize - offset))
            Fail(name, "damaged AVI: the index places frame " + Num(frame) + " at offset " +
                           (ix.base > UINT64_MAX - rel ? "beyond 2^64" : Num(offset)) + ", outside the file of " +
                           Num(fileSize) + " bytes");
        if (!NextFrameChunk(m_walk, &chunkData, &chunkSize) || chunkSize != size || (size && chunkData != offset))
            Fail(name, "damaged AVI: the index entry of frame " + Num(frame) + " (offset " + Num(offset) + ", " +
                           Num(size) + " bytes) is not the next frame chunk of the 'movi' lists");
        if (size == 0) {
            // An empty entry repeats the previous frame; before the first there is none (the
            // scan of the file counted these).
            if (!m_bHavePrevious)
                continue;
            offset = m_prevOffset;
            size = m_prevSize;
        }
        ReadFrameData(offset, size, pFrame);
        m_prevOffset = offset;
        m_prevSize = size;
        m_bHavePrevious = true;
        return true;
    }
    if (NextFrameChunk(m_walk, &chunkData, &chunkSize))
        Fail(name, "damaged AVI: the 'movi' lists hold more frames than the index, the first at offset " +
                       Num(chunkData));
    return false;
}

bool CAviReader::ReadFrame(uint8_t* pFrame) {
    if (!m_indexes.empty())
        return ReadIndexedFrame(pFrame);
    const size_t frameBytes = FrameBytes(m_format);
    uint64_t data = 0;
    uint32_t size = 0;
    while (NextFrameChunk(m_walk, &data, &size)) {
        if (size == 0) {
            // An empty frame chunk repeats the previous frame.
            if (!m_bHavePrevious) {
                m_skippedEmpty += m_file.Seekable() ? 0 : 1;  // a file counted them when opened
                continue;
            }
            std::memcpy(pFrame, m_previous.data(), frameBytes);
            return true;
        }
        ReadFrameData(data, size, pFrame);
        m_previous.assign(pFrame, pFrame + frameBytes);
        m_bHavePrevious = true;
        return true;
    }
    return false;
}

std::string CAviReader::Form() const {
    std::string streams = Num(m_streams) + " stream" + (m_streams == 1 ? "" : "s") +
                          (m_bHasIndex ? ", indexed" : ", no index");
    if (!IsOpenDml())
        return "AVI (RIFF, " + streams + ")";
    std::string form = "AVI 2.0 (OpenDML), ";
    if (m_riffCount)
        form += Num(m_riffCount) + " RIFF list" + (m_riffCount == 1 ? "" : "s") + ", ";
    return form + streams;
}
