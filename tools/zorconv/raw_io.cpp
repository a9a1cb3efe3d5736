#include "tools/zorconv/raw_io.h"

#include <cstring>

CRawReader::CRawReader(const std::string& path, const VideoFormat& vf) : m_file(path), m_format(vf) {
    m_rowBytes = PackedRowBytes(vf.fmt, vf.width);
    uint64_t frame = uint64_t(m_rowBytes) * vf.height;
    if (m_file.SizeKnown()) {
        if (m_file.Size() % frame != 0 || m_file.Size() == 0)
            Fail(m_file.Path(), "size " + std::to_string(m_file.Size()) + " bytes is not a whole number of " +
                                    std::to_string(vf.width) + "x" + std::to_string(vf.height) + " " +
                                    Name(vf.fmt) + " frames (" + std::to_string(frame) + " bytes each)");
        m_format.bCountKnown = true;
        m_format.frameCount = m_file.Size() / frame;
    }
}

bool CRawReader::ReadFrame(uint8_t* pFrame) {
    // One read for the whole frame, scattered over the padded rows when the file's rows are shorter.
    const uint32_t stride = FrameStride(m_format);
    const size_t frame = size_t(m_rowBytes) * m_format.height;
    const size_t got = m_file.ReadRows(pFrame, stride, m_rowBytes, m_format.height);
    if (got == 0)
        return false;
    if (got != frame)
        Fail(m_file.Path(), "ends inside a frame: the input is not a whole number of " +
                                std::to_string(m_format.width) + "x" + std::to_string(m_format.height) + " " +
                                Name(m_format.fmt) + " frames");
    if (stride != m_rowBytes)
        for (uint32_t y = 0; y < m_format.height; ++y)
            std::memset(pFrame + size_t(y) * stride + m_rowBytes, 0, stride - m_rowBytes);
    return true;
}

CRawWriter::CRawWriter(const std::string& path, const VideoFormat& vf) : m_file(path), m_format(vf) {}

void CRawWriter::WriteFrame(const uint8_t* pFrame) {
    m_file.WriteRows(pFrame, FrameStride(m_format), PackedRowBytes(m_format.fmt, m_format.width), m_format.height);
}
