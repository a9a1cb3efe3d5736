// Uncompressed RIFF AVI files: the first video stream of YUY2, RGB24, RGB32 or RGB555 (and RGB565
// through BI_BITFIELDS) frames, read forward from the 'movi' list, so pipes work and memory stays
// flat. Rows padded to 4 bytes (the AVI convention) or packed are both accepted; RGB is
// bottom-up unless the header's height is negative. Files needing the OpenDML extension (more
// than one RIFF list) are refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/media.h"

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

class CAviReader : public IFrameReader {
  public:
    explicit CAviReader(const std::string& path);
    // Reads from an input already open (standard input after a look at its first bytes).
    explicit CAviReader(std::unique_ptr<CInputFile> file);
    const VideoFormat& Format() const override { return m_format; }
    bool ReadFrame(uint8_t* pFrame) override;

    bool HasIndex() const { return m_bHasIndex; }
    uint32_t StreamCount() const { return m_streams; }

  private:
    void ParseHeaderList(const std::vector<uint8_t>& hdrl);
    void CountFrames();
    void CheckForExtension(uint64_t offset);
    std::string ChunkName(uint32_t id) const;

    void Open();

    std::unique_ptr<CInputFile> m_pFile;
    CInputFile& m_file;
    VideoFormat m_format;
    uint32_t m_streams = 0, m_videoStream = UINT32_MAX;
    uint32_t m_idDb = 0, m_idDc = 0;  // chunk ids of the video stream's frames
    uint64_t m_moviEnd = 0, m_riffEnd = 0;
    bool m_bHasIndex = false, m_bHavePrevious = false;
    std::vector<uint8_t> m_previous;  // the last frame, repeated by empty frame chunks
};
