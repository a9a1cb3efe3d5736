// Writes an uncompressed RIFF AVI with one video stream, as ffmpeg and other players read it:
// rows padded to 4 bytes, RGB bottom-up unless the stream is declared top-down (negative height),
// one '00db' chunk per frame and an 'idx1' index.
#pragma once

#include <string>

#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/media.h"

class CAviWriter : public IFrameWriter {
  public:
    // expectedFrames goes into the headers first; a seekable output is corrected at Finish, a pipe
    // must receive exactly that many frames.
    CAviWriter(const std::string& path, const VideoFormat& vf, uint64_t expectedFrames);
    void WriteFrame(const uint8_t* pFrame) override;
    void Finish() override;

  private:
    void WriteHeaders(uint32_t frames);

    COutputFile m_file;
    VideoFormat m_format;
    uint64_t m_expected, m_count = 0;
    uint32_t m_frameBytes, m_headerBytes = 0;
};
