// Windows bitmaps, one frame per file: 16-bit (RGB555, or RGB565 through BI_BITFIELDS), 24-bit and
// 32-bit uncompressed. A name holding %d (or %0Nd) stands for a numbered sequence of files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/media.h"

// True when the name holds one %d / %0Nd conversion; fails on any other use of '%' but "%%".
bool IsSequencePattern(const std::string& pattern);
std::string SequenceName(const std::string& pattern, uint64_t index);

struct BmpHeader {
    VideoFormat vf;
    uint32_t dataOffset = 0;
};

// Reads and checks the headers, leaving the file at the start of the pixel data.
BmpHeader ReadBmpHeader(CInputFile& file);

class CBmpReader : public IFrameReader {
  public:
    explicit CBmpReader(const std::string& pathOrPattern);
    const VideoFormat& Format() const override { return m_format; }
    bool ReadFrame(uint8_t* pFrame) override;

  private:
    void ReadPixels(CInputFile& file, const BmpHeader& h, uint8_t* pFrame);

    std::string m_pattern;
    bool m_bSequence;
    uint64_t m_next = 0, m_first = 0;
    VideoFormat m_format;
    // The first file, open at its pixels since its header was read: a FIFO cannot be read twice.
    std::unique_ptr<CInputFile> m_pFirst;
};

// Writes the pixels of one frame buffer as a complete BMP file.
void WriteBmp(COutputFile& out, const VideoFormat& vf, const uint8_t* pFrame);

class CBmpWriter : public IFrameWriter {
  public:
    CBmpWriter(const std::string& pathOrPattern, const VideoFormat& vf);
    ~CBmpWriter() override;
    void WriteFrame(const uint8_t* pFrame) override;
    void Finish() override { m_bFinished = true; }

  private:
    std::string m_pattern;
    bool m_bSequence, m_bFinished = false;
    VideoFormat m_format;
    uint64_t m_count = 0;
    std::vector<std::string> m_written;
};
