#include "tools/zorconv/avi_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRiff = FourCC('R', 'I', 'F', 'F'), kList = FourCC('L', 'I', 'S', 'T');
constexpr uint32_t kMaxHeaderList = 16u << 20;
constexpr uint32_t kOpenSize = 0xFFFFFFFFu;

// The pixel layout a video stream's BITMAPINFOHEADER describes, or false.
bool LayoutFromBitmapHeader(const uint8_t* bih, uint32_t size, PixFmt* pFmt, std::string* pWhy) {
    const uint16_t bits = Le16(bih + 14);
    const uint32_t compression = Le32(bih + 16);
    uint32_t masks[3] = {};
    if (size >= 52)
        for (int i = 0; i < 3; ++i)
            masks[i] = Le32(bih + 40 + 4 * i);
    if (compression == FourCC('Y', 'U', 'Y', '2') || compression == FourCC('Y', 'U', 'Y', 'V') ||
        compression == FourCC('Y', 'U', 'N', 'V')) {
        *pFmt = PixFmt::Yuy2;
        return true;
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
            ", " + std::to_string(bits) + " bits per pixel (only uncompressed YUY2 and RGB)";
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
    m_riffEnd = 8 + uint64_t(Le32(h + 4));
    // A writer on a pipe cannot go back to fill in sizes: it leaves 0xFFFFFFFF, "up to the end".
    if (Le32(h + 4) == kOpenSize)
        m_riffEnd = UINT64_MAX;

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
                Fail(name, "damaged AVI: LIST chunk of " + std::to_string(size) + " bytes");
            m_file.ReadExact(c + 8, 4, "AVI: list header");
            type = Le32(c + 8);
            if (type == FourCC('m', 'o', 'v', 'i')) {
                if (!haveHeaders)
                    Fail(name, "damaged AVI: 'movi' comes before the 'hdrl' header list");
                m_moviEnd = size == kOpenSize ? UINT64_MAX : m_file.Position() + size - 4;
                break;
            }
        }
        if (size - (id == kList ? 4u : 0u) > m_file.Remaining())
            Fail(name, "truncated AVI: chunk " + ChunkName(id) + " of " + std::to_string(size) +
                           " bytes runs past the end of the file");
        if (id == kList) {
            if (type == FourCC('h', 'd', 'r', 'l') && !haveHeaders) {
                if (size - 4 > kMaxHeaderList)
                    Fail(name, "damaged AVI: header list of " + std::to_string(size) + " bytes");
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
    if (m_file.SizeKnown()) {
        // A header that promises frames larger than the whole file is damaged; refusing it here
        // also avoids allocating a frame buffer the file can never fill.
        const uint64_t packed = uint64_t(PackedRowBytes(m_format.fmt, m_format.width)) * m_format.height;
        if (packed > m_file.Size())
            Fail(name, "damaged AVI: one " + std::to_string(m_format.width) + "x" + std::to_string(m_format.height) + " " +
                           Name(m_format.fmt) + " frame needs " + std::to_string(packed) + " bytes, the file has " +
                           std::to_string(m_file.Size()));
        if (m_riffEnd != UINT64_MAX)
            CheckForExtension(m_riffEnd + (m_riffEnd & 1));
        CountFrames();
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
            Fail(name, "damaged AVI: header chunk " + ChunkName(id) + " of " + std::to_string(size) +
                           " bytes overruns its list");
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
                Fail(name, "damaged AVI: main header of " + std::to_string(size) + " bytes");
            usPerFrame = Le32(d);
            mainFrames = Le32(d + 16);
            haveMain = true;
        } else if (id == FourCC('s', 't', 'r', 'h')) {
            if (size < 36)
                Fail(name, "damaged AVI: stream header of " + std::to_string(size) + " bytes");
            inVideo = Le32(d) == FourCC('v', 'i', 'd', 's') && m_videoStream == UINT32_MAX;
            if (inVideo) {
                m_videoStream = streamIndex;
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
                Fail(name, "damaged AVI: video format of " + std::to_string(size) + " bytes");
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
            // A YUY2 frame is top-down whatever the sign; RGB is bottom-up unless the height is negative.
            m_format.bTopDown = fmt == PixFmt::Yuy2 || h < 0;
        }
    }
    if (!haveMain)
        Fail(name, "damaged AVI: no main header 'avih'");
    if (m_videoStream == UINT32_MAX || m_format.width == 0)
        Fail(name, "AVI has no video stream with a format");
    if (m_videoStream > 99)
        Fail(name, "damaged AVI: too many streams");
    if (!haveRate && usPerFrame) {
        m_format.rateNum = 1000000;
        m_format.rateDen = usPerFrame;
    }
    if (!m_format.frameCount)
        m_format.frameCount = mainFrames;
    const char d0 = char('0' + m_videoStream / 10), d1 = char('0' + m_videoStream % 10);
    m_idDb = FourCC(d0, d1, 'd', 'b');
    m_idDc = FourCC(d0, d1, 'd', 'c');
}

// Seekable files: counts the frame chunks from their headers alone, so the count is right even
// when the headers were never finished or the index is missing.
void CAviReader::CountFrames() {
    FILE* f = std::fopen(m_file.Path().c_str(), "rb");
    if (!f)
        return;
    uint64_t pos = m_file.Position(), count = 0;
    const uint64_t end = m_moviEnd < m_file.Size() ? m_moviEnd : m_file.Size();
    uint8_t c[12];
    while (pos + 8 <= end) {
        if (fseeko(f, off_t(pos), SEEK_SET) != 0 || std::fread(c, 1, 12, f) < 8)
            break;
        const uint32_t id = Le32(c), size = Le32(c + 4);
        if (id == kList) {
            pos += 12;
            continue;
        }
        if (m_moviEnd == UINT64_MAX && (id == FourCC('i', 'd', 'x', '1') || id == kRiff)) {
            m_bHasIndex = id != kRiff;
            break;
        }
        if (id == m_idDb || id == m_idDc)
            ++count;
        pos += 8 + uint64_t(size) + (size & 1);
    }
    // An 'idx1' chunk directly after 'movi' marks an indexed file.
    if (m_moviEnd != UINT64_MAX && fseeko(f, off_t(m_moviEnd + (m_moviEnd & 1)), SEEK_SET) == 0 &&
        std::fread(c, 1, 4, f) == 4)
        m_bHasIndex = Le32(c) == FourCC('i', 'd', 'x', '1');
    std::fclose(f);
    m_format.frameCount = count;
    m_format.bCountKnown = true;
}

void CAviReader::CheckForExtension(uint64_t offset) {
    if (!m_file.SizeKnown() || offset + 12 > m_file.Size())
        return;
    FILE* f = std::fopen(m_file.Path().c_str(), "rb");
    if (!f)
        return;
    uint8_t c[12];
    bool ext = fseeko(f, off_t(offset), SEEK_SET) == 0 && std::fread(c, 1, 12, f) == 12 && Le32(c) == kRiff &&
               Le32(c + 8) == FourCC('A', 'V', 'I', 'X');
    std::fclose(f);
    if (ext)
        Fail(m_file.Path(), "unsupported AVI: the file continues in OpenDML ('AVIX') lists");
}

bool CAviReader::ReadFrame(uint8_t* pFrame) {
    const std::string& name = m_file.Path();
    const size_t frameBytes = FrameBytes(m_format);
    const uint64_t packedBytes = uint64_t(PackedRowBytes(m_format.fmt, m_format.width)) * m_format.height;
    for (;;) {
        if (m_file.Position() + 8 > m_moviEnd) {
            if (!m_file.SizeKnown()) {
                // A pipe: look at what follows the first RIFF list for an extension list.
                if (m_file.Skip(m_riffEnd > m_file.Position() ? m_riffEnd - m_file.Position() + (m_riffEnd & 1) : 0)) {
                    uint8_t c[12];
                    if (m_file.Read(c, 12) == 12 && Le32(c) == kRiff && Le32(c + 8) == FourCC('A', 'V', 'I', 'X'))
                        Fail(name, "unsupported AVI: the file continues in OpenDML ('AVIX') lists");
                }
                m_moviEnd = 0;
            }
            return false;
        }
        uint8_t c[8];
        const size_t got = m_file.Read(c, 8);
        if (got == 0 && m_moviEnd == UINT64_MAX)
            return false;  // a list of unknown size ends with the input
        if (got != 8)
            Fail(name, "truncated AVI: the 'movi' list ends early");
        if (m_moviEnd == UINT64_MAX && Le32(c) == FourCC('i', 'd', 'x', '1')) {
            m_moviEnd = m_file.Position() - 8;
            return false;
        }
        if (m_moviEnd == UINT64_MAX && Le32(c) == kRiff)
            Fail(name, "unsupported AVI: the file continues in OpenDML ('AVIX') lists");
        const uint32_t id = Le32(c), size = Le32(c + 4);
        if (id == kList) {
            uint8_t type[4];
            m_file.ReadExact(type, 4, "AVI: list header");  // 'rec ' groups: read their chunks in place
            continue;
        }
        if (uint64_t(size) > m_moviEnd - m_file.Position() || size > m_file.Remaining())
            Fail(name, "truncated AVI: chunk " + ChunkName(id) + " at offset " + std::to_string(m_file.Position() - 8) +
                           " needs " + std::to_string(size) + " bytes, " +
                           std::to_string(std::min(m_moviEnd - m_file.Position(), m_file.Remaining())) + " remain");
        if (id != m_idDb && id != m_idDc) {
            if (!m_file.Skip(uint64_t(size) + (size & 1)))
                Fail(name, "truncated AVI: chunk " + ChunkName(id) + " runs past the end of the file");
            continue;
        }
        if (size == 0) {
            // An empty frame chunk repeats the previous frame.
            if (!m_bHavePrevious)
                continue;
            std::memcpy(pFrame, m_previous.data(), frameBytes);
            return true;
        }
        if (size == frameBytes) {
            m_file.ReadExact(pFrame, frameBytes, "AVI: frame data");
        } else if (size == packedBytes) {
            const uint32_t stride = FrameStride(m_format), row = PackedRowBytes(m_format.fmt, m_format.width);
            for (uint32_t y = 0; y < m_format.height; ++y) {
                m_file.ReadExact(pFrame + size_t(y) * stride, row, "AVI: frame data");
                std::memset(pFrame + size_t(y) * stride + row, 0, stride - row);
            }
        } else {
            Fail(name, "damaged AVI: frame chunk of " + std::to_string(size) + " bytes, a " +
                           std::to_string(m_format.width) + "x" + std::to_string(m_format.height) + " " +
                           Name(m_format.fmt) + " frame has " + std::to_string(frameBytes) + " bytes");
        }
        if (size & 1)
            m_file.Skip(1);
        m_previous.assign(pFrame, pFrame + frameBytes);
        m_bHavePrevious = true;
        return true;
    }
}
