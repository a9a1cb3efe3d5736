// Files for the readers and writers: an input that may be a pipe, and an output that appears under
// its name only once complete. Both go straight to the descriptor, so a frame is one system call
// (or a few, for a pipe that takes less at a time) and is never copied through a stream buffer; a
// pipe at either end gets the largest buffer the system allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void PutLe16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// A file or standard input ("-"), read forward. The size is known for regular files only.
class CInputFile {
  public:
    explicit CInputFile(const std::string& path);
    ~CInputFile();
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    const std::string& Path() const { return m_path; }
    bool SizeKnown() const { return m_bSizeKnown; }
    // Regular files: ReadAt may be used.
    bool Seekable() const { return m_bSeekable; }
    uint64_t Size() const { return m_size; }
    uint64_t Position() const { return m_pos; }
    // Bytes left before the end, or UINT64_MAX when the size is unknown.
    uint64_t Remaining() const { return m_bSizeKnown ? (m_pos <= m_size ? m_size - m_pos : 0) : UINT64_MAX; }

    // Reads up to n bytes; returns how many arrived (fewer only at the end of the input).
    size_t Read(void* pDst, size_t n);
    // Reads `rows` rows of rowBytes bytes into rows stride bytes apart, in one scattered read where
    // the system allows; returns the bytes that arrived (fewer only at the end of the input).
    size_t ReadRows(uint8_t* pDst, size_t stride, size_t rowBytes, uint32_t rows);
    // Looks at up to n bytes ahead without consuming them (pipes included); returns how many.
    size_t Peek(void* pDst, size_t n);
    // Reads exactly n bytes or fails naming the file with `what`.
    void ReadExact(void* pDst, size_t n, const char* what);
    // Skips n bytes forward; false when the input ends first.
    bool Skip(uint64_t n);
    // Seekable files only: reads up to n bytes at an absolute offset, leaving the read position
    // where it is; returns how many arrived (fewer only at the end of the file).
    size_t ReadAt(uint64_t offset, void* pDst, size_t n);

  private:
    size_t ReadFd(void* pDst, size_t n);

    std::string m_path;
    int m_fd = -1;
    bool m_bOwned = false, m_bSeekable = false, m_bSizeKnown = false;
    uint64_t m_size = 0, m_pos = 0;
    std::vector<uint8_t> m_peek;  // bytes read ahead by Peek, handed out first
};

// An output file written under a temporary name in the same folder and renamed over the final
// name by Commit; without Commit the destructor removes it. "-" writes standard output directly,
// and so does a name that already holds something other than a regular file (a FIFO, a device):
// that is written in place, never replaced, and left where it is whatever happens.
class COutputFile {
  public:
    explicit COutputFile(const std::string& path);
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    const std::string& Path() const { return m_path; }
    bool Seekable() const { return m_bSeekable; }
    // Written in place (standard output, a FIFO, a device): nothing to remove after a failure.
    bool InPlace() const { return m_bInPlace; }
    void Write(const void* p, size_t n);
    // Writes `rows` rows of rowBytes bytes taken stride bytes apart, in one gathered write where
    // the system allows.
    void WriteRows(const uint8_t* p, size_t stride, size_t rowBytes, uint32_t rows);
    // Overwrites bytes already written (seekable outputs only), then returns to the end.
    void Patch(uint64_t offset, const void* p, size_t n);
    uint64_t Position() const { return m_pos; }
    void Commit();

  private:
    std::string m_path, m_tempPath;
    int m_fd = -1;
    bool m_bStdout = false, m_bInPlace = false, m_bSeekable = false, m_bCommitted = false;
    uint64_t m_pos = 0;
    int m_pendingSlot = -1;
};

bool IsStdio(const std::string& path);
// True for "-" and for a name that already holds something other than a regular file, symbolic
// links followed: outputs written in place, as a stream, with no seeking.
bool IsStreamOutput(const std::string& path);
// Until ResumeStreams, every read from a pipe (or any input that can wait) and every write to
// one fails at once instead of waiting: the threads of a conversion that failed elsewhere are
// stopped this way, however quiet the pipe at their end.
void InterruptStreams();
void ResumeStreams();
// Removes unfinished temporary outputs when the process is interrupted (SIGINT, SIGTERM, SIGHUP).
void InstallInterruptCleanup();
// The extension in lower case without the dot ("avi"), or "" when there is none.
std::string Extension(const std::string& path);
