#include "tools/zorconv/avi_writer.h"

#include <algorithm>
#include <vector>

#include "tools/zorconv/avi_reader.h"

namespace {

constexpr uint32_t kAvifHasIndex = 0x10, kAviifKeyframe = 0x10;
// Stays below 4 GiB with room for the index of every frame.
constexpr uint64_t kMaxRiffBytes = 0xFFFFFFFFull - (64u << 20);

struct Buf {
    std::vector<uint8_t> b;
    void U32(uint32_t v) { size_t n = b.size(); b.resize(n + 4); PutLe32(&b[n], v); }
    void U16(uint32_t v) { size_t n = b.size(); b.resize(n + 2); PutLe16(&b[n], v); }
    void Tag(uint32_t t) { U32(t); }
    size_t Begin(uint32_t id) { Tag(id); U32(0); return b.size(); }
    void End(size_t start) { PutLe32(&b[start - 4], uint32_t(b.size() - start)); }
};

}  // namespace

CAviWriter::CAviWriter(const std::string& path, const VideoFormat& vf, uint64_t expectedFrames)
    : m_file(path), m_format(vf), m_expected(expectedFrames) {
    if (vf.fmt == PixFmt::Yuy2 && !vf.bTopDown)
        Fail(path, "an AVI stores YUY2 top-down only: drop --out-order bu", kExitUsage);
    m_frameBytes = uint32_t(FrameBytes(vf));
    if (!m_file.Seekable() && 12 + 2048 + m_expected * (24 + uint64_t(m_frameBytes)) > kMaxRiffBytes)
        Fail(path, "the AVI would exceed the 4 GiB a RIFF file can hold", kExitUsage);
    WriteHeaders(uint32_t(m_expected > 0xFFFFFFFFu ? 0 : m_expected));
}

void CAviWriter::WriteHeaders(uint32_t frames) {
    const VideoFormat& s = m_format;
    const bool bitfields = s.fmt == PixFmt::Rgb565;
    const uint32_t usPerFrame = uint32_t(uint64_t(1000000) * s.rateDen / (s.rateNum ? s.rateNum : 1));
    const uint64_t movi = 4 + uint64_t(frames) * (8 + m_frameBytes);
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
    h.U32(frames);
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
    h.U32(s.fmt == PixFmt::Yuy2 ? FourCC('Y', 'U', 'Y', '2') : 0);
    h.U32(0);                // flags
    h.U32(0);                // priority, language
    h.U32(0);                // initial frames
    h.U32(s.rateDen);        // scale
    h.U32(s.rateNum);        // rate
    h.U32(0);                // start
    h.U32(frames);           // length
    h.U32(m_frameBytes);     // suggested buffer size
    h.U32(0xFFFFFFFFu);      // quality: default
    h.U32(0);                // sample size: frames vary in principle
    h.U16(0), h.U16(0), h.U16(s.width), h.U16(s.height);
    h.End(strh);
    size_t strf = h.Begin(FourCC('s', 't', 'r', 'f'));
    h.U32(40);
    h.U32(s.width);
    h.U32(s.bTopDown && s.fmt != PixFmt::Yuy2 ? uint32_t(-int32_t(s.height)) : s.height);
    h.U16(1);
    h.U16(Info(s.fmt).bytesPerPixel * 8);
    h.U32(s.fmt == PixFmt::Yuy2 ? FourCC('Y', 'U', 'Y', '2') : bitfields ? 3 : 0);
    h.U32(m_frameBytes);
    h.U32(0), h.U32(0), h.U32(0), h.U32(0);
    if (bitfields) {
        h.U32(0xF800);
        h.U32(0x07E0);
        h.U32(0x001F);
    }
    h.End(strf);
    h.End(strl);
    h.End(hdrl);
    h.Tag(FourCC('L', 'I', 'S', 'T'));
    h.U32(uint32_t(movi));
    h.Tag(FourCC('m', 'o', 'v', 'i'));
    const uint64_t riff = h.b.size() - 8 + (movi - 4) + 8 + uint64_t(frames) * 16;
    PutLe32(&h.b[4], uint32_t(riff));
    if (m_headerBytes == 0) {
        m_headerBytes = uint32_t(h.b.size());
        m_file.Write(h.b.data(), h.b.size());
    } else {
        m_file.Patch(0, h.b.data(), h.b.size());
    }
}

void CAviWriter::WriteFrame(const uint8_t* pFrame) {
    if (m_headerBytes + (m_count + 1) * (24 + uint64_t(m_frameBytes)) > kMaxRiffBytes)
        Fail(m_file.Path(), "the AVI would exceed the 4 GiB a RIFF file can hold");
    uint8_t c[8];
    PutLe32(c, FourCC('0', '0', 'd', 'b'));
    PutLe32(c + 4, m_frameBytes);
    m_file.Write(c, 8);
    m_file.Write(pFrame, m_frameBytes);
    ++m_count;
}

void CAviWriter::Finish() {
    if (m_count != m_expected) {
        if (!m_file.Seekable())
            Fail(m_file.Path(), "the input ended after " + std::to_string(m_count) + " of " +
                                    std::to_string(m_expected) + " frames announced in the AVI header");
        WriteHeaders(uint32_t(m_count));
    }
    // Frames are all the same size, so the index follows from the count; offsets count from 'movi'.
    uint8_t head[8];
    PutLe32(head, FourCC('i', 'd', 'x', '1'));
    PutLe32(head + 4, uint32_t(16 * m_count));
    m_file.Write(head, 8);
    std::vector<uint8_t> idx(16 * 4096);
    size_t fill = 0;
    for (uint64_t i = 0; i < m_count; ++i) {
        uint8_t* e = &idx[fill];
        PutLe32(e, FourCC('0', '0', 'd', 'b'));
        PutLe32(e + 4, kAviifKeyframe);
        PutLe32(e + 8, uint32_t(4 + i * (8 + uint64_t(m_frameBytes))));
        PutLe32(e + 12, m_frameBytes);
        fill += 16;
        if (fill == idx.size() || i + 1 == m_count) {
            m_file.Write(idx.data(), fill);
            fill = 0;
        }
    }
    m_file.Commit();
}
