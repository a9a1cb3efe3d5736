#include "tools/zorconv/byte_io.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "tools/zorconv/media.h"

namespace {

// Temporary outputs still being written, for the interrupt handler; fixed storage, so the handler
// touches nothing but these bytes and unlink.
constexpr int kMaxPending = 16;
char g_pendingPaths[kMaxPending][4096];
volatile sig_atomic_t g_pendingUsed[kMaxPending];

int AddPending(const std::string& path) {
    if (path.size() >= sizeof g_pendingPaths[0])
        return -1;
    for (int i = 0; i < kMaxPending; ++i) {
        if (!g_pendingUsed[i]) {
            std::memcpy(g_pendingPaths[i], path.c_str(), path.size() + 1);
            g_pendingUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void RemovePending(int slot) {
    if (slot >= 0)
        g_pendingUsed[slot] = 0;
}

void OnInterrupt(int sig) {
    for (int i = 0; i < kMaxPending; ++i)
        if (g_pendingUsed[i])
            unlink(g_pendingPaths[i]);
    signal(sig, SIG_DFL);
    raise(sig);
}

// A pipe at either end of zorconv holds whole frames, or as much of one as the system lets an
// unprivileged process ask for, so each side blocks less often. Failing to grow it changes nothing.
void GrowPipe(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    long want = 1 << 20;
    if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        long max = 0;
        if (std::fscanf(f, "%ld", &max) == 1 && max > 0)
            want = max;
        std::fclose(f);
    }
    const long have = fcntl(fd, F_GETPIPE_SZ);
    if (have >= 0 && have < want)
        fcntl(fd, F_SETPIPE_SZ, int(want < INT_MAX ? want : INT_MAX));
}

// Readable while streams are interrupted; -1 when the system has none to give, and then nothing
// is interrupted.
int StopFd() {
    static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

// Waits until a pipe is ready for `events`; false when the streams are interrupted first.
bool WaitUnlessStopped(int fd, short events) {
    pollfd p[2] = {{fd, events, 0}, {StopFd(), POLLIN, 0}};
    for (;;) {
        const int n = poll(p, p[1].fd >= 0 ? 2 : 1, -1);
        if (n >= 0)
            return !(p[1].revents & POLLIN);
        if (errno != EINTR)
            return true;  // the read or write itself reports what is wrong
    }
}

// A descriptor someone left non-blocking: wait until it is ready rather than fail.
bool WaitReady(int fd, short events) {
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    pollfd p = {fd, events, 0};
    return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

// Moves `rows` rows of rowBytes bytes, stride bytes apart, with as few readv/writev calls as the
// system's limit on vectors allows, resuming after a short transfer; a pipe is waited for first
// (bPipe), so that an interruption stops the transfer. Returns the bytes moved; a read stops early
// at the end of the input, and *pErr is set on a failure (ECANCELED for an interruption).
size_t TransferRows(int fd, uint8_t* pBase, size_t stride, size_t rowBytes, uint32_t rows, bool bWrite, bool bPipe,
                    int* pErr) {
    constexpr int kMaxVectors = IOV_MAX < 1024 ? IOV_MAX : 1024;
    iovec v[kMaxVectors];
    size_t done = 0;
    uint32_t row = 0;
    size_t offset = 0;  // into the current row
    *pErr = 0;
    while (row < rows) {
        int n = 0;
        for (uint32_t r = row; r < rows && n < kMaxVectors; ++r, ++n) {
            const size_t skip = r == row ? offset : 0;
            v[n].iov_base = pBase + size_t(r) * stride + skip;
            v[n].iov_len = rowBytes - skip;
        }
        if (bPipe && !WaitUnlessStopped(fd, bWrite ? POLLOUT : POLLIN)) {
            *pErr = ECANCELED;
            return done;
        }
        const ssize_t got = bWrite ? writev(fd, v, n) : readv(fd, v, n);
        if (got < 0) {
            if (errno == EINTR || WaitReady(fd, bWrite ? POLLOUT : POLLIN))
                continue;
            *pErr = errno;
            return done;
        }
        if (got == 0 && !bWrite)
            return done;
        done += size_t(got);
        offset += size_t(got);
        row += uint32_t(offset / rowBytes);
        offset %= rowBytes;
    }
    return done;
}

}  // namespace

void InterruptStreams() {
    const uint64_t one = 1;
    if (StopFd() >= 0 && write(StopFd(), &one, sizeof one) < 0) {
        // Already at the counter's limit: interrupted all the same.
    }
}

void ResumeStreams() {
    uint64_t count;
    if (StopFd() >= 0 && read(StopFd(), &count, sizeof count) < 0) {
        // Not interrupted: nothing to take back.
    }
}

void InstallInterruptCleanup() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        signal(sig, OnInterrupt);
}

bool IsStdio(const std::string& path) { return path == "-"; }

bool IsStreamOutput(const std::string& path) {
    struct stat st;
    return IsStdio(path) || (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
}

std::string Extension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

CInputFile::CInputFile(const std::string& path) : m_path(path) {
    if (IsStdio(path)) {
        m_path = "<stdin>";
        m_fd = 0;
    } else {
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            Fail(path, std::strerror(errno));
        m_bOwned = true;
    }
    struct stat st;
    if (fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m_bSeekable = true;
        m_bSizeKnown = true;
        m_size = uint64_t(st.st_size);
    } else if (m_bOwned && fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(m_fd);
        m_fd = -1;
        Fail(path, "is a directory");
    }
    GrowPipe(m_fd);
}

CInputFile::~CInputFile() {
    if (m_bOwned && m_fd >= 0)
        close(m_fd);
}

size_t CInputFile::ReadFd(void* pDst, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (!m_bSeekable && !WaitUnlessStopped(m_fd, POLLIN))
            Fail(m_path, "reading stopped: the conversion failed");
        const ssize_t k = read(m_fd, static_cast<uint8_t*>(pDst) + got, n - got);
        if (k > 0) {
            got += size_t(k);
        } else if (k == 0) {
            break;
        } else if (errno != EINTR && !WaitReady(m_fd, POLLIN)) {
            Fail(m_path, std::string("read error: ") + std::strerror(errno));
        }
    }
    return got;
}

size_t CInputFile::Read(void* pDst, size_t n) {
    size_t fromPeek = 0;
    if (!m_peek.empty()) {
        fromPeek = n < m_peek.size() ? n : m_peek.size();
        std::memcpy(pDst, m_peek.data(), fromPeek);
        m_peek.erase(m_peek.begin(), m_peek.begin() + long(fromPeek));
    }
    const size_t got = fromPeek + ReadFd(static_cast<uint8_t*>(pDst) + fromPeek, n - fromPeek);
    m_pos += got;
    return got;
}

size_t CInputFile::ReadRows(uint8_t* pDst, size_t stride, size_t rowBytes, uint32_t rows) {
    if (rows == 0 || rowBytes == 0)
        return 0;
    if (stride == rowBytes)
        return Read(pDst, rowBytes * rows);
    // Bytes already looked at come first, row by row; a peek is a few header bytes at most.
    size_t got = 0;
    uint32_t row = 0;
    for (; row < rows && !m_peek.empty(); ++row) {
        const size_t k = Read(pDst + size_t(row) * stride, rowBytes);
        got += k;
        if (k < rowBytes)
            return got;
    }
    int err = 0;
    const size_t k =
        TransferRows(m_fd, pDst + size_t(row) * stride, stride, rowBytes, rows - row, false, !m_bSeekable, &err);
    m_pos += k;
    if (err == ECANCELED)
        Fail(m_path, "reading stopped: the conversion failed");
    if (err)
        Fail(m_path, std::string("read error: ") + std::strerror(err));
    return got + k;
}

size_t CInputFile::Peek(void* pDst, size_t n) {
    if (m_peek.size() < n) {
        const size_t had = m_peek.size();
        m_peek.resize(n);
        m_peek.resize(had + ReadFd(m_peek.data() + had, n - had));
    }
    size_t have = n < m_peek.size() ? n : m_peek.size();
    if (have)  // an input that ends before anything was looked at leaves no buffer to copy from
        std::memcpy(pDst, m_peek.data(), have);
    return have;
}

void CInputFile::ReadExact(void* pDst, size_t n, const char* what) {
    if (Read(pDst, n) != n)
        Fail(m_path, std::string("truncated ") + what);
}

bool CInputFile::Skip(uint64_t n) {
    if (n == 0)
        return true;
    if (m_bSeekable && m_peek.empty()) {
        if (n > Remaining())
            return false;
        if (lseek(m_fd, off_t(n), SEEK_CUR) < 0)
            Fail(m_path, std::string("seek error: ") + std::strerror(errno));
        m_pos += n;
        return true;
    }
    uint8_t buf[65536];
    while (n > 0) {
        size_t want = n < sizeof buf ? size_t(n) : sizeof buf;
        if (Read(buf, want) != want)
            return false;
        n -= want;
    }
    return true;
}

size_t CInputFile::ReadAt(uint64_t offset, void* pDst, size_t n) {
    if (!m_bSeekable)
        Fail(m_path, "internal error: positioned read on a stream");
    if (offset >= m_size)
        return 0;
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(m_fd, static_cast<uint8_t*>(pDst) + got, n - got, off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            Fail(m_path, std::string("read error: ") + std::strerror(errno));
        if (r == 0)
            break;
        got += size_t(r);
    }
    return got;
}

COutputFile::COutputFile(const std::string& path) : m_path(path) {
    if (IsStdio(path)) {
        m_path = "<stdout>";
        m_bStdout = true;
        m_fd = 1;
        // Anything printed through the stream so far goes first.
        std::fflush(stdout);
        GrowPipe(m_fd);
        m_bInPlace = true;
        return;
    }
    // A FIFO or a device is opened and written as it is: replacing it by a file would leave its
    // reader with nothing, or take the device's place.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            Fail(path, "is a directory");
        if (S_ISSOCK(st.st_mode))
            Fail(path, "is a socket: write to a file, a FIFO, a device or standard output");
        // A FIFO waits here for its reader, as the shell's redirection does.
        m_fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0)
            Fail(path, std::string("cannot open: ") + std::strerror(errno));
        if (fstat(m_fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            GrowPipe(m_fd);
            m_bInPlace = true;
            return;
        }
        // Became a regular file since it was looked at: written beside it and renamed, as files are.
        close(m_fd);
        m_fd = -1;
    }
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    m_tempPath = dir + "." + base + ".zorconv-XXXXXX";
    m_fd = mkostemp(&m_tempPath[0], O_CLOEXEC);
    if (m_fd < 0)
        Fail(path, std::string("cannot create: ") + std::strerror(errno));
    fchmod(m_fd, 0644 & ~[] { mode_t m = umask(0); umask(m); return m; }());
    m_bSeekable = true;
    m_pendingSlot = AddPending(m_tempPath);
}

COutputFile::~COutputFile() {
    RemovePending(m_pendingSlot);
    if (m_bStdout || m_bCommitted)
        return;
    if (m_fd >= 0)
        close(m_fd);
    if (!m_bInPlace)
        unlink(m_tempPath.c_str());
}

void COutputFile::Write(const void* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (!m_bSeekable && !WaitUnlessStopped(m_fd, POLLOUT))
            Fail(m_path, "writing stopped: the conversion failed");
        const ssize_t k = write(m_fd, static_cast<const uint8_t*>(p) + done, n - done);
        if (k >= 0)
            done += size_t(k);
        else if (errno != EINTR && !WaitReady(m_fd, POLLOUT))
            Fail(m_path, std::string("write error: ") + std::strerror(errno));
    }
    m_pos += n;
}

void COutputFile::WriteRows(const uint8_t* p, size_t stride, size_t rowBytes, uint32_t rows) {
    if (rows == 0 || rowBytes == 0)
        return;
    if (stride == rowBytes) {
        Write(p, rowBytes * rows);
        return;
    }
    int err = 0;
    const size_t done = TransferRows(m_fd, const_cast<uint8_t*>(p), stride, rowBytes, rows, true, !m_bSeekable, &err);
    m_pos += done;
    if (err == ECANCELED)
        Fail(m_path, "writing stopped: the conversion failed");
    if (err)
        Fail(m_path, std::string("write error: ") + std::strerror(err));
}

void COutputFile::Patch(uint64_t offset, const void* p, size_t n) {
    if (!m_bSeekable || offset + n > m_pos)
        Fail(m_path, "internal error: patch outside the written data");
    size_t done = 0;
    while (done < n) {
        const ssize_t k = pwrite(m_fd, static_cast<const uint8_t*>(p) + done, n - done, off_t(offset + done));
        if (k > 0)
            done += size_t(k);
        else if (k == 0)
            Fail(m_path, "write error: the file takes no more bytes");
        else if (errno != EINTR)
            Fail(m_path, std::string("write error: ") + std::strerror(errno));
    }
}

void COutputFile::Commit() {
    if (m_bStdout) {
        m_bCommitted = true;
        return;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0)
        Fail(m_path, std::string("write error: ") + std::strerror(errno));
    if (m_bInPlace) {
        m_bCommitted = true;
        return;
    }
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        Fail(m_path, std::string("cannot rename into place: ") + std::strerror(errno));
    RemovePending(m_pendingSlot);
    m_pendingSlot = -1;
    m_bCommitted = true;
}
