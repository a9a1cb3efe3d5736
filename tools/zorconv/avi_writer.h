// Writes an uncompressed RIFF AVI with one video stream, as ffmpeg and other players read it:
// rows padded to 4 bytes (4:2:0 planes as they are, without padding), YUV top-down under its FOURCC,
// RGB bottom-up unless the stream is declared top-down (negative height), one '00db' chunk per frame
// and an 'idx1' index.
//
// Many readers refuse a RIFF list past 1 GiB, so a file expected to reach that size (or of unknown
// size) is written the OpenDML way: its header reserves room for a super index and an
// 'odml'/'dmlh' header (as 'JUNK' until the file needs them), the first RIFF list keeps its 'idx1'
// for old readers, and the frames beyond it go into 'AVIX' lists, each with a standard index
// ('ix00'). A file expected below the switch point is written as a single RIFF list.
#pragma once

#include <string>

#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/media.h"

class CAviWriter : public IFrameWriter {
  public:
    // The size at which a file continues in a further RIFF list, and the most one list holds.
    static constexpr uint64_t kDefaultRiffLimit = uint64_t(1) << 30;

    // expectedFrames goes into the headers first (0: not known); a seekable output is corrected at
    // Finish, a pipe must receive exactly that many frames. riffLimit lowers the switch point, so
    // that tests get files of several RIFF lists from a few small frames.
    CAviWriter(const std::string& path, const VideoFormat& vf, uint64_t expectedFrames,
               uint64_t riffLimit = kDefaultRiffLimit);
    void WriteFrame(const uint8_t* pFrame) override;
    void Finish() override;

  private:
    std::vector<uint8_t> Headers(uint64_t frames) const;
    uint32_t RiffCount(uint64_t frames) const;
    uint64_t RiffFrames(uint32_t riff, uint64_t frames) const;
    uint64_t RiffStart(uint32_t riff) const;
    uint64_t MoviTag(uint32_t riff) const;
    void StartRiff();
    void EndRiff(bool bLast);

    COutputFile m_file;
    VideoFormat m_format;
    uint64_t m_expected, m_count = 0, m_riffLimit;
    uint32_t m_frameBytes, m_headerBytes = 0;
    uint64_t m_chunkBytes;  // a frame's chunk: header, data and the pad byte of an odd size
    // The OpenDML form: the frames a full first list and a full 'AVIX' list hold, the super index
    // entries reserved, and the list being written with the frames in it so far.
    bool m_bOpenDml = false;
    uint64_t m_firstCapacity = 0, m_nextCapacity = 0;
    uint32_t m_superEntries = 0, m_riff = 0;
    uint64_t m_riffFrames = 0;
};
