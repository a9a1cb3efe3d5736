#include "tools/zorconv/avi_writer.h"

#include <algorithm>
#include <vector>

#include "tools/zorconv/avi_reader.h"

namespace {

constexpr uint32_t kAvifHasIndex = 0x10, kAviifKeyframe = 0x10;
// Stays below 4 GiB with room for the index of every frame.
constexpr uint64_t kMaxRiffBytes = 0xFFFFFFFFull - (64u << 20);
// A standard index chunk: 8 bytes of chunk header, 24 of index header, 8 per frame. The super
// index has the same header and 16 bytes per RIFF list.
constexpr uint32_t kIndexHeader = 32, kStdEntry = 8, kSuperEntry = 16;
// The 'odml' list: its 'dmlh' chunk holds the frame count and reserved room, 248 bytes in all.
constexpr uint32_t kDmlhBytes = 248, kOdmlList = 8 + 4 + 8 + kDmlhBytes;
// Super index entries reserved at least: 256 lists of 1 GiB.
constexpr uint32_t kMinSuperEntries = 256, kMaxSuperEntries = 1u << 16;
// A standard index entry keeps 31 bits for the size: the top bit flags frames that are not key frames.
constexpr uint64_t kMaxIndexedFrame = 0x7FFFFFFFu;
// Each 'AVIX' list opens with 'RIFF' size 'AVIX' 'LIST' size 'movi'.
constexpr uint32_t kAvixHeader = 24;

struct Buf {
    std::vector<uint8_t> b;
    void U32(uint32_t v) { size_t n = b.size(); b.resize(n + 4); PutLe32(&b[n], v); }
    void U16(uint32_t v) { size_t n = b.size(); b.resize(n + 2); PutLe16(&b[n], v); }
    void U64(uint64_t v) { U32(uint32_t(v)); U32(uint32_t(v >> 32)); }
    void Tag(uint32_t t) { U32(t); }
    void Zeros(size_t n) { b.resize(b.size() + n, 0); }
    size_t Begin(uint32_t id) { Tag(id); U32(0); return b.size(); }
    void End(size_t start) { PutLe32(&b[start - 4], uint32_t(b.size() - start)); }
};

uint32_t Clamp32(uint64_t v) { return uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

CAviWriter::CAviWriter(const std::string& path, const VideoFormat& vf, uint64_t expectedFrames, uint64_t riffLimit)
    : m_file(path), m_format(vf), m_expected(expectedFrames),
      m_riffLimit(std::clamp<uint64_t>(riffLimit, 1, kDefaultRiffLimit)) {
    if (IsYuv(vf.fmt) && !vf.bTopDown)
        Fail(path, std::string("an AVI stores ") + Name(vf.fmt) + " top-down only: drop --out-order bu", kExitUsage);
    m_frameBytes = uint32_t(FrameBytes(vf));
    // A chunk of odd size is followed by a pad byte (4:2:0 frames may have an odd size).
    m_chunkBytes = 8 + uint64_t(m_frameBytes) + (m_frameBytes & 1);
    // Below the switch point the file stays a single RIFF list; a frame too large for a standard
    // index entry stays there too, as far as a RIFF list reaches.
    const uint64_t singleBytes = Headers(m_expected).size() + m_expected * (16 + m_chunkBytes) + 8;
    m_bOpenDml = (m_expected == 0 || singleBytes >= m_riffLimit) && m_frameBytes <= kMaxIndexedFrame;
    if (m_bOpenDml) {
        // The header's size depends on the entries reserved, and the lists a count needs on the
        // header's size: grow the reservation until it covers the expected count.
        m_superEntries = kMinSuperEntries;
        for (;;) {
            m_headerBytes = uint32_t(Headers(0).size());
            const uint64_t header = m_headerBytes, chunk = m_chunkBytes;
            const uint64_t first = m_riffLimit > header + 40 ? (m_riffLimit - header - 40) / (chunk + 24) : 0;
            const uint64_t next = m_riffLimit > kAvixHeader + kIndexHeader
                                      ? (m_riffLimit - kAvixHeader - kIndexHeader) / (chunk + kStdEntry)
                                      : 0;
            m_firstCapacity = std::max<uint64_t>(first, 1);
            m_nextCapacity = std::max<uint64_t>(next, 1);
            const uint32_t need = RiffCount(m_expected);
            if (need <= m_superEntries || m_superEntries == kMaxSuperEntries)
                break;
            if (need > kMaxSuperEntries && !m_file.Seekable())
                Fail(path, "the AVI would need " + std::to_string(need) + " RIFF lists, more than the " +
                               std::to_string(kMaxSuperEntries) + " its index can address",
                     kExitUsage);
            // Past the most entries a header holds, a count is an upper bound at best (--frames
            // on a stream): the file is corrected at the end, and fails only if it gets that long.
            m_superEntries = std::min(need, kMaxSuperEntries);
        }
    } else if (!m_file.Seekable() && 12 + 2048 + m_expected * (16 + m_chunkBytes) > kMaxRiffBytes) {
        Fail(path, "the AVI would exceed the 4 GiB a RIFF file can hold", kExitUsage);
    }
    // A file's OpenDML header is rewritten at the end; only a pipe's must be final from the start.
    const uint64_t announced = m_bOpenDml ? (m_file.Seekable() ? 0 : m_expected) : m_expected > 0xFFFFFFFFu ? 0 : m_expected;
    const std::vector<uint8_t> h = Headers(announced);
    m_headerBytes = uint32_t(h.size());
    m_file.Write(h.data(), h.size());
}

uint32_t CAviWriter::RiffCount(uint64_t frames) const {
    if (!m_bOpenDml || frames <= m_firstCapacity)
        return 1;
    return Clamp32(1 + (frames - m_firstCapacity + m_nextCapacity - 1) / m_nextCapacity);
}

uint64_t CAviWriter::RiffFrames(uint32_t riff, uint64_t frames) const {
    if (!m_bOpenDml)
        return frames;
    if (riff == 0)
        return std::min(frames, m_firstCapacity);
    const uint64_t before = m_firstCapacity + (riff - 1) * m_nextCapacity;
    return frames > before ? std::min(frames - before, m_nextCapacity) : 0;
}

// Every list but the last is full, so where a list starts follows from the capacities alone.
uint64_t CAviWriter::RiffStart(uint32_t riff) const {
    if (riff == 0)
        return 0;
    const uint64_t chunk = m_chunkBytes;
    const uint64_t first = m_headerBytes + m_firstCapacity * chunk + kIndexHeader + kStdEntry * m_firstCapacity + 8 +
                           16 * m_firstCapacity;
    return first + (riff - 1) * (kAvixHeader + m_nextCapacity * chunk + kIndexHeader + kStdEntry * m_nextCapacity);
}

// Offsets in the indexes count from the 'movi' tag of the frames' list.
uint64_t CAviWriter::MoviTag(uint32_t riff) const { return riff == 0 ? m_headerBytes - 4 : RiffStart(riff) + 20; }

std::vector<uint8_t> CAviWriter::Headers(uint64_t frames) const {
    const VideoFormat& s = m_format;
    const bool bitfields = s.fmt == PixFmt::Rgb565;
    const uint32_t usPerFrame = uint32_t(uint64_t(1000000) * s.rateDen / (s.rateNum ? s.rateNum : 1));
    const uint32_t riffs = std::min(RiffCount(frames), std::max(m_superEntries, 1u));
    const bool extended = riffs > 1;
    const uint64_t first = RiffFrames(0, frames), chunk = m_chunkBytes;
    const uint64_t movi = 4 + first * chunk + (extended ? kIndexHeader + kStdEntry * first : 0);
    Buf h;
    h.Tag(FourCC('R', 'I', 'F', 'F'));
    h.U32(0);  // filled below
    h.Tag(FourCC('A', 'V', 'I', ' '));
    size_t hdrl = h.Begin(FourCC('L', 'I', 'S', 'T'));
    h.Tag(FourCC('h', 'd', 'r', 'l'));
    size_t avih = h.Begin(FourCC('a', 'v', 'i', 'h'));
    h.U32(usPerFrame);
    h.U32(uint32_t(std::min<uint64_t>(0xFFFFFFFFu, uint64_t(m_frameBytes) * s.rateNum / (s.rateDen ? s.rateDen : 1))));
    h.U32(0);
    h.U32(kAvifHasIndex);
    h.U32(Clamp32(first));  // old readers see the first list, through its 'idx1'
    h.U32(0);
    h.U32(1);
    h.U32(m_frameBytes);
    h.U32(s.width);
    h.U32(s.height);
    for (int i = 0; i < 4; ++i)
        h.U32(0);
    h.End(avih);
    size_t strl = h.Begin(FourCC('L', 'I', 'S', 'T'));
    h.Tag(FourCC('s', 't', 'r', 'l'));
    size_t strh = h.Begin(FourCC('s', 't', 'r', 'h'));
    h.Tag(FourCC('v', 'i', 'd', 's'));
    h.U32(Info(s.fmt).fourcc);
    h.U32(0);                // flags
    h.U32(0);                // priority, language
    h.U32(0);                // initial frames
    h.U32(s.rateDen);        // scale
    h.U32(s.rateNum);        // rate
    h.U32(0);                // start
    h.U32(Clamp32(frames));  // length
    h.U32(m_frameBytes);     // suggested buffer size
    h.U32(0xFFFFFFFFu);      // quality: default
    h.U32(0);                // sample size: frames vary in principle
    h.U16(0), h.U16(0), h.U16(s.width), h.U16(s.height);
    h.End(strh);
    size_t strf = h.Begin(FourCC('s', 't', 'r', 'f'));
    h.U32(40);
    h.U32(s.width);
    h.U32(s.bTopDown && !IsYuv(s.fmt) ? uint32_t(-int32_t(s.height)) : s.height);
    h.U16(1);
    h.U16(Info(s.fmt).bitsPerPixel);
    h.U32(IsYuv(s.fmt) ? Info(s.fmt).fourcc : bitfields ? 3 : 0);
    h.U32(m_frameBytes);
    h.U32(0), h.U32(0), h.U32(0), h.U32(0);
    if (bitfields) {
        h.U32(0xF800);
        h.U32(0x07E0);
        h.U32(0x001F);
    }
    h.End(strf);
    if (m_bOpenDml) {
        // The super index: one entry per RIFF list, each pointing at that list's standard index.
        size_t indx = h.Begin(extended ? FourCC('i', 'n', 'd', 'x') : FourCC('J', 'U', 'N', 'K'));
        if (extended) {
            h.U16(4);  // longs per entry
            h.b.push_back(0);
            h.b.push_back(0);  // an index of indexes
            h.U32(riffs);
            h.Tag(FourCC('0', '0', 'd', 'b'));
            h.Zeros(12);
            for (uint32_t r = 0; r < riffs; ++r) {
                const uint64_t n = RiffFrames(r, frames);
                h.U64(MoviTag(r) + 4 + n * chunk);
                h.U32(uint32_t(kIndexHeader + kStdEntry * n));
                h.U32(uint32_t(n));
            }
        }
        h.Zeros(indx + 24 + kSuperEntry * size_t(m_superEntries) - h.b.size());
        h.End(indx);
    }
    h.End(strl);
    if (m_bOpenDml) {
        if (extended) {
            size_t odml = h.Begin(FourCC('L', 'I', 'S', 'T'));
            h.Tag(FourCC('o', 'd', 'm', 'l'));
            size_t dmlh = h.Begin(FourCC('d', 'm', 'l', 'h'));
            h.U32(Clamp32(frames));
            h.Zeros(kDmlhBytes - 4);
            h.End(dmlh);
            h.End(odml);
        } else {
            size_t junk = h.Begin(FourCC('J', 'U', 'N', 'K'));
            h.Zeros(kOdmlList - 8);
            h.End(junk);
        }
    }
    h.End(hdrl);
    h.Tag(FourCC('L', 'I', 'S', 'T'));
    h.U32(uint32_t(movi));
    h.Tag(FourCC('m', 'o', 'v', 'i'));
    const uint64_t riff = h.b.size() - 8 + (movi - 4) + 8 + first * 16;
    PutLe32(&h.b[4], uint32_t(riff));
    return h.b;
}

void CAviWriter::StartRiff() {
    // On a pipe the count is exact, so the sizes written now are final; a file is patched at the end.
    const uint64_t n = m_expected > m_count ? std::min(m_expected - m_count, m_nextCapacity) : m_nextCapacity;
    const uint64_t movi = 4 + n * m_chunkBytes + kIndexHeader + kStdEntry * n;
    uint8_t h[kAvixHeader];
    PutLe32(h, FourCC('R', 'I', 'F', 'F'));
    PutLe32(h + 4, uint32_t(movi + 12));
    PutLe32(h + 8, FourCC('A', 'V', 'I', 'X'));
    PutLe32(h + 12, FourCC('L', 'I', 'S', 'T'));
    PutLe32(h + 16, uint32_t(movi));
    PutLe32(h + 20, FourCC('m', 'o', 'v', 'i'));
    m_file.Write(h, sizeof h);
    m_riffFrames = 0;
}

void CAviWriter::EndRiff(bool bLast) {
    const uint64_t n = m_riffFrames, chunk = m_chunkBytes;
    std::vector<uint8_t> buf(16 * 4096);
    // Frames are all the same size, so the indexes follow from the count.
    auto writeEntries = [&](size_t entryBytes, auto&& fill) {
        size_t used = 0;
        for (uint64_t i = 0; i < n; ++i) {
            fill(&buf[used], i);
            used += entryBytes;
            if (used == buf.size() || i + 1 == n) {
                m_file.Write(buf.data(), used);
                used = 0;
            }
        }
    };
    // The only list of a file keeps the plain form: its reserved room stays 'JUNK'.
    const bool stdIndex = m_bOpenDml && !(bLast && m_riff == 0);
    if (stdIndex) {
        uint8_t h[kIndexHeader];
        PutLe32(h, FourCC('i', 'x', '0', '0'));
        PutLe32(h + 4, uint32_t(kIndexHeader - 8 + kStdEntry * n));
        PutLe16(h + 8, 2);  // longs per entry
        h[10] = 0;
        h[11] = 1;  // an index of chunks
        PutLe32(h + 12, uint32_t(n));
        PutLe32(h + 16, FourCC('0', '0', 'd', 'b'));
        const uint64_t base = MoviTag(m_riff);
        PutLe32(h + 20, uint32_t(base));
        PutLe32(h + 24, uint32_t(base >> 32));
        PutLe32(h + 28, 0);
        m_file.Write(h, sizeof h);
        // Entries point at the frame data, past the chunk header.
        writeEntries(kStdEntry, [&](uint8_t* e, uint64_t i) {
            PutLe32(e, uint32_t(4 + i * chunk + 8));
            PutLe32(e + 4, m_frameBytes);
        });
    }
    if (m_riff == 0) {
        // Offsets count from the 'movi' tag and point at the chunk header.
        uint8_t head[8];
        PutLe32(head, FourCC('i', 'd', 'x', '1'));
        PutLe32(head + 4, uint32_t(16 * n));
        m_file.Write(head, 8);
        writeEntries(16, [&](uint8_t* e, uint64_t i) {
            PutLe32(e, FourCC('0', '0', 'd', 'b'));
            PutLe32(e + 4, kAviifKeyframe);
            PutLe32(e + 8, uint32_t(4 + i * chunk));
            PutLe32(e + 12, m_frameBytes);
        });
    } else if (m_file.Seekable()) {
        const uint64_t movi = 4 + n * chunk + kIndexHeader + kStdEntry * n;
        uint8_t size[4];
        PutLe32(size, uint32_t(movi + 12));
        m_file.Patch(RiffStart(m_riff) + 4, size, 4);
        PutLe32(size, uint32_t(movi));
        m_file.Patch(RiffStart(m_riff) + 16, size, 4);
    }
}

void CAviWriter::WriteFrame(const uint8_t* pFrame) {
    if (!m_file.Seekable() && m_count == m_expected)
        Fail(m_file.Path(), "the input holds more than the " + std::to_string(m_expected) +
                                " frames announced in the AVI header");
    if (!m_bOpenDml && m_headerBytes + (m_count + 1) * (16 + m_chunkBytes) > kMaxRiffBytes)
        Fail(m_file.Path(), "the AVI would exceed the 4 GiB a RIFF file can hold");
    if (m_bOpenDml && m_riffFrames == (m_riff == 0 ? m_firstCapacity : m_nextCapacity)) {
        if (m_riff + 1 >= m_superEntries)
            Fail(m_file.Path(), "the AVI would exceed the " + std::to_string(m_superEntries) +
                                    " RIFF lists its index can address");
        EndRiff(false);
        ++m_riff;
        StartRiff();
    }
    uint8_t c[8];
    PutLe32(c, FourCC('0', '0', 'd', 'b'));
    PutLe32(c + 4, m_frameBytes);
    m_file.Write(c, 8);
    m_file.Write(pFrame, m_frameBytes);
    if (m_frameBytes & 1) {
        const uint8_t pad = 0;
        m_file.Write(&pad, 1);
    }
    ++m_count;
    ++m_riffFrames;
}

void CAviWriter::Finish() {
    if (m_count != m_expected && !m_file.Seekable())
        Fail(m_file.Path(), "the input ended after " + std::to_string(m_count) + " of " + std::to_string(m_expected) +
                                " frames announced in the AVI header");
    EndRiff(true);
    if (m_file.Seekable() && (m_count != m_expected || m_bOpenDml)) {
        const std::vector<uint8_t> h = Headers(m_count);
        m_file.Patch(0, h.data(), h.size());
    }
    m_file.Commit();
}
