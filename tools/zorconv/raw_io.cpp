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
    const uint32_t stride = FrameStride(m_format);
    for (uint32_t y = 0; y < m_format.height; ++y) {
        uint8_t* pRow = pFrame + size_t(y) * stride;
        size_t got = m_file.Read(pRow, m_rowBytes);
        if (got == 0 && y == 0)
            return false;
        if (got != m_rowBytes)
            Fail(m_file.Path(), "ends inside a frame: the input is not a whole number of " +
                                    std::to_string(m_format.width) + "x" + std::to_string(m_format.height) + " " +
                                    Name(m_format.fmt) + " frames");
        std::memset(pRow + m_rowBytes, 0, stride - m_rowBytes);
    }
    return true;
}

CRawWriter::CRawWriter(const std::string& path, const VideoFormat& vf) : m_file(path), m_format(vf) {}

void CRawWriter::WriteFrame(const uint8_t* pFrame) {
    const uint32_t stride = FrameStride(m_format), rowBytes = PackedRowBytes(m_format.fmt, m_format.width);
    if (stride == rowBytes) {
        m_file.Write(pFrame, FrameBytes(m_format));
        return;
    }
    for (uint32_t y = 0; y < m_format.height; ++y)
        m_file.Write(pFrame + size_t(y) * stride, rowBytes);
}
