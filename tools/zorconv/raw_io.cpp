/*
 * Moves headerless frames between a file, whose rows have no padding, and frame buffers, whose
 * rows may have some. Reader and writer each work out the layout once; when its padded and packed
 * sizes agree a frame moves as one block, otherwise through the row calls with the first plane's
 * stride. A known file size also gives the reader its frame count.
 */
#include "tools/zorconv/raw_io.h"

#include <cstring>

CRawReader::CRawReader(const std::string& path, const VideoFormat& vf)
    : m_file(path), m_format(vf), m_layout(LayoutOf(vf)) {
    const uint64_t frame = m_layout.packedBytes;
    if (m_file.SizeKnown()) {
        // An empty file needs its own test, because 0 is a multiple of any frame size.
        if (m_file.Size() % frame != 0 || m_file.Size() == 0)
            Fail(m_file.Path(), "size " + std::to_string(m_file.Size()) + " bytes is not a whole number of " +
                                    std::to_string(vf.width) + "x" + std::to_string(vf.height) + " " +
                                    Name(vf.fmt) + " frames (" + std::to_string(frame) + " bytes each)");
        m_format.bCountKnown = true;
        m_format.frameCount = m_file.Size() / frame;
    }
}

bool CRawReader::ReadFrame(uint8_t* pFrame) {
    // One read for the whole frame, scattered over the padded rows when the file's rows are shorter;
    // the planes of a 4:2:0 frame lie in the buffer as in the file.
    const FramePlane& p = m_layout.plane[0];
    const size_t frame = m_layout.packedBytes;
    const size_t got = m_layout.bytes == frame ? m_file.Read(pFrame, frame)
                                               : m_file.ReadRows(pFrame, p.stride, p.rowBytes, p.rows);
    // Nothing read at a frame boundary is the normal end; a partial frame is an error, which
    // matters when the size was not known beforehand.
    if (got == 0)
        return false;
    if (got != frame)
        Fail(m_file.Path(), "ends inside a frame: the input is not a whole number of " +
                                std::to_string(m_format.width) + "x" + std::to_string(m_format.height) + " " +
                                Name(m_format.fmt) + " frames");
    // The file supplies no padding, so it is zeroed here instead of keeping old buffer contents.
    // For RGB24 at width 5 that is byte 15 of each 16-byte row.
    if (m_layout.bytes != frame)
        for (uint32_t y = 0; y < p.rows; ++y)
            std::memset(pFrame + size_t(y) * p.stride + p.rowBytes, 0, p.stride - p.rowBytes);
    return true;
}

CRawWriter::CRawWriter(const std::string& path, const VideoFormat& vf)
    : m_file(path), m_format(vf), m_layout(LayoutOf(vf)) {}

void CRawWriter::WriteFrame(const uint8_t* pFrame) {
    const FramePlane& p = m_layout.plane[0];
    if (m_layout.bytes == m_layout.packedBytes)
        m_file.Write(pFrame, m_layout.bytes);
    else
        m_file.WriteRows(pFrame, p.stride, p.rowBytes, p.rows);
}
