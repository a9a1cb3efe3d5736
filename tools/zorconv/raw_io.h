// Raw frames as ffmpeg's rawvideo muxer writes them: rows without padding, top-down unless the
// caller says otherwise, the planes of a 4:2:0 frame one after another, frames back to back, no
// header.
#pragma once

#include <memory>
#include <string>

#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/media.h"

class CRawReader : public IFrameReader {
  public:
    // vf: the layout, size and row order given on the command line. Fails when a regular file does not
    // hold a whole number of frames.
    CRawReader(const std::string& path, const VideoFormat& vf);
    const VideoFormat& Format() const override { return m_format; }
    bool ReadFrame(uint8_t* pFrame) override;

  private:
    CInputFile m_file;
    VideoFormat m_format;
    FrameLayout m_layout;
};

class CRawWriter : public IFrameWriter {
  public:
    CRawWriter(const std::string& path, const VideoFormat& vf);
    void WriteFrame(const uint8_t* pFrame) override;
    void Finish() override { m_file.Commit(); }

  private:
    COutputFile m_file;
    VideoFormat m_format;
    FrameLayout m_layout;
};
