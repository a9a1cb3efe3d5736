// Uncompressed RIFF AVI files: the first video stream of YUY2, UYVY, NV12, I420, YV12, RGB24, RGB32
// or RGB555 (and RGB565 through BI_BITFIELDS) frames. Rows padded to 4 bytes (the AVI convention) or
// packed are both accepted, 4:2:0 frames as ffmpeg writes them (the planes without padding); YUV is
// top-down, RGB bottom-up unless the header's height is negative.
//
// Files past 1 GB continue in OpenDML form: further RIFF 'AVIX' lists, each with its own 'movi'
// list, a super index ('indx') in the stream header pointing at one standard index ('ix00') per
// list, and the real frame count in 'odml'/'dmlh'. A seekable file with a super index is read
// through it; anything else, pipes included, is read front to back through the 'movi' lists. Either
// way the reader keeps nothing per frame: the super index, one entry per RIFF list, is all it holds.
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
    // An OpenDML file: more than one RIFF list, or the headers of the extension.
    bool IsOpenDml() const { return m_bOpenDml || m_riffCount > 1; }
    // RIFF lists in the file; on a pipe only what the super index tells (0 when it tells nothing).
    uint32_t RiffCount() const { return m_riffCount; }
    // The container as `info` shows it: "AVI (RIFF, 1 stream, indexed)",
    // "AVI 2.0 (OpenDML), 2 RIFF lists, 1 stream, indexed".
    std::string Form() const;
    // Empty frame chunks before the first frame: with no frame to repeat they are skipped, and the
    // frame count leaves them out. A file counts them when it is opened, a pipe as it reads them.
    uint64_t SkippedEmptyChunks() const { return m_skippedEmpty; }

  private:
    // Where a walk through the file's chunks stands: inside a 'movi' list, between the chunks of a
    // RIFF list, or before the next RIFF list. Ends of UINT64_MAX are open (a writer on a pipe
    // could not fill them in): the list runs until a chunk that cannot belong to it.
    struct Walk {
        enum Level { kTop, kRiff, kMovi } level = kMovi;
        uint64_t pos = 0, riffEnd = UINT64_MAX, moviEnd = UINT64_MAX;
        uint32_t riffs = 1;
        bool bSawIdx1 = false;
        bool bLenient = false;  // a damaged chunk ends the walk instead of failing it
    };
    // One list of frames located by a standard index, checked when the file is opened.
    struct StdIndex {
        uint64_t entries, base;  // offset of the first entry; what the entries' offsets count from
        uint32_t count;
    };

    void Open();
    void ParseHeaderList(const std::vector<uint8_t>& hdrl);
    void ParseSuperIndex(const uint8_t* d, uint32_t size);
    void ScanFile();
    void LoadStdIndexes();
    bool NextFrameChunk(Walk& w, uint64_t* pData, uint32_t* pSize);
    size_t ReadForward(uint64_t offset, void* pDst, size_t n);
    bool ReadIndexedFrame(uint8_t* pFrame);
    void ReadFrameData(uint64_t offset, uint32_t size, uint8_t* pFrame);
    std::string ChunkName(uint32_t id) const;

    std::unique_ptr<CInputFile> m_pFile;
    CInputFile& m_file;
    VideoFormat m_format;
    uint32_t m_streams = 0, m_videoStream = UINT32_MAX;
    uint32_t m_idDb = 0, m_idDc = 0, m_idIx = 0;  // chunk ids of the video stream's frames and index
    uint32_t m_riffCount = 1, m_dmlhFrames = 0;
    bool m_bHasIndex = false, m_bOpenDml = false, m_bHavePrevious = false;
    Walk m_walk;
    std::vector<uint8_t> m_previous;  // the last frame, repeated by empty frame chunks

    // The video stream's super index: (offset, size, duration) of each standard index.
    struct SuperEntry {
        uint64_t offset;
        uint32_t size, duration;
    };
    std::vector<SuperEntry> m_super;
    std::vector<StdIndex> m_indexes;  // not empty: frames are read through them
    size_t m_index = 0;
    uint32_t m_entry = 0, m_blockFirst = 0, m_blockCount = 0;
    std::vector<uint8_t> m_block;  // a run of the current standard index's entries
    uint64_t m_frameNumber = 0, m_prevOffset = 0, m_skippedEmpty = 0;
    uint32_t m_prevSize = 0;
};
