#include "tools/zorconv/byte_io.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

}  // namespace

void InstallInterruptCleanup() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        signal(sig, OnInterrupt);
}

bool IsStdio(const std::string& path) { return path == "-"; }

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
        m_pFile = stdin;
    } else {
        m_pFile = std::fopen(path.c_str(), "rb");
        if (!m_pFile)
            Fail(path, std::strerror(errno));
        m_bOwned = true;
    }
    struct stat st;
    if (fstat(fileno(m_pFile), &st) == 0 && S_ISREG(st.st_mode)) {
        m_bSeekable = true;
        m_bSizeKnown = true;
        m_size = uint64_t(st.st_size);
    } else if (m_bOwned && fstat(fileno(m_pFile), &st) == 0 && S_ISDIR(st.st_mode)) {
        Fail(path, "is a directory");
    }
}

CInputFile::~CInputFile() {
    if (m_bOwned && m_pFile)
        std::fclose(m_pFile);
}

size_t CInputFile::Read(void* pDst, size_t n) {
    size_t fromPeek = 0;
    if (!m_peek.empty()) {
        fromPeek = n < m_peek.size() ? n : m_peek.size();
        std::memcpy(pDst, m_peek.data(), fromPeek);
        m_peek.erase(m_peek.begin(), m_peek.begin() + long(fromPeek));
    }
    size_t got = fromPeek + std::fread(static_cast<uint8_t*>(pDst) + fromPeek, 1, n - fromPeek, m_pFile);
    if (got < n && std::ferror(m_pFile))
        Fail(m_path, std::string("read error: ") + std::strerror(errno));
    m_pos += got;
    return got;
}

size_t CInputFile::Peek(void* pDst, size_t n) {
    while (m_peek.size() < n) {
        uint8_t buf[256];
        size_t want = n - m_peek.size() < sizeof buf ? n - m_peek.size() : sizeof buf;
        size_t got = std::fread(buf, 1, want, m_pFile);
        if (got == 0) {
            if (std::ferror(m_pFile))
                Fail(m_path, std::string("read error: ") + std::strerror(errno));
            break;
        }
        m_peek.insert(m_peek.end(), buf, buf + got);
    }
    size_t have = n < m_peek.size() ? n : m_peek.size();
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
        if (fseeko(m_pFile, off_t(n), SEEK_CUR) != 0)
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

COutputFile::COutputFile(const std::string& path) : m_path(path) {
    if (IsStdio(path)) {
        m_path = "<stdout>";
        m_bStdout = true;
        m_pFile = stdout;
        return;
    }
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    m_tempPath = dir + "." + base + ".zorconv-XXXXXX";
    int fd = mkstemp(&m_tempPath[0]);
    if (fd < 0)
        Fail(path, std::string("cannot create: ") + std::strerror(errno));
    fchmod(fd, 0644 & ~[] { mode_t m = umask(0); umask(m); return m; }());
    m_pFile = fdopen(fd, "wb");
    if (!m_pFile) {
        close(fd);
        unlink(m_tempPath.c_str());
        Fail(path, std::string("cannot create: ") + std::strerror(errno));
    }
    m_bSeekable = true;
    m_pendingSlot = AddPending(m_tempPath);
}

COutputFile::~COutputFile() {
    RemovePending(m_pendingSlot);
    if (m_bStdout || m_bCommitted)
        return;
    if (m_pFile)
        std::fclose(m_pFile);
    unlink(m_tempPath.c_str());
}

void COutputFile::Write(const void* p, size_t n) {
    if (n && std::fwrite(p, 1, n, m_pFile) != n)
        Fail(m_path, std::string("write error: ") + std::strerror(errno));
    m_pos += n;
}

void COutputFile::Patch(uint64_t offset, const void* p, size_t n) {
    if (!m_bSeekable || offset + n > m_pos)
        Fail(m_path, "internal error: patch outside the written data");
    if (fseeko(m_pFile, off_t(offset), SEEK_SET) != 0 || std::fwrite(p, 1, n, m_pFile) != n ||
        fseeko(m_pFile, 0, SEEK_END) != 0)
        Fail(m_path, std::string("write error: ") + std::strerror(errno));
}

void COutputFile::Commit() {
    if (m_bStdout) {
        if (std::fflush(stdout) != 0)
            Fail(m_path, std::string("write error: ") + std::strerror(errno));
        m_bCommitted = true;
        return;
    }
    FILE* f = m_pFile;
    m_pFile = nullptr;
    if (std::fclose(f) != 0)
        Fail(m_path, std::string("write error: ") + std::strerror(errno));
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        Fail(m_path, std::string("cannot rename into place: ") + std::strerror(errno));
    RemovePending(m_pendingSlot);
    m_pendingSlot = -1;
    m_bCommitted = true;
}
