// What the fuzz targets share: a reader of the fuzzer's bytes, inputs that the readers open by name
// as a regular file or as a pipe, and the check that turns a broken promise into a finding.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A broken invariant is a finding like a sanitizer report: libFuzzer keeps the input that did it.
#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);         \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

// Takes little-endian values from the front of the input; past its end every value is 0, so any
// input decodes to something.
class CFuzzBytes {
public:
    CFuzzBytes(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}

    size_t Left() const { return m_n - m_pos; }
    const uint8_t* Here() const { return m_p + m_pos; }

    uint32_t Take(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i, ++m_pos)
            if (m_pos < m_n)
                v |= uint32_t(m_p[m_pos]) << (8 * i);
        if (m_pos > m_n)
            m_pos = m_n;
        return v;
    }
    uint8_t U8() { return uint8_t(Take(1)); }
    uint16_t U16() { return uint16_t(Take(2)); }
    uint32_t U32() { return Take(4); }
    // Up to n bytes of what is left, consumed.
    size_t Bytes(void* pDst, size_t n)
    {
        const size_t k = n < Left() ? n : Left();
        std::memcpy(pDst, Here(), k);
        m_pos += k;
        return k;
    }

private:
    const uint8_t* m_p;
    size_t m_n, m_pos = 0;
};

// Bytes behind a name that opens as a regular file of exactly that size (an anonymous memory
// file, so no run touches the disk). The readers reopen it by name as they please.
class CFuzzFile {
public:
    CFuzzFile(const uint8_t* p, size_t n)
    {
        m_fd = memfd_create("fuzz-input", MFD_CLOEXEC);
        FUZZ_CHECK(m_fd >= 0);
        for (size_t done = 0; done < n;) {
            const ssize_t k = write(m_fd, p + done, n - done);
            FUZZ_CHECK(k > 0);
            done += size_t(k);
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~CFuzzFile() { close(m_fd); }
    CFuzzFile(const CFuzzFile&) = delete;
    CFuzzFile& operator=(const CFuzzFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// Bytes behind a name that opens as a pipe already holding all of them, its writing end closed:
// what a reader sees on standard input, with no size and no seeking.
class CFuzzPipe {
public:
    // Inputs larger than this are cut to it, so the pipe never needs a reader to drain it.
    static constexpr size_t kCapacity = 1 << 20;

    CFuzzPipe(const uint8_t* p, size_t n)
    {
        int fds[2];
        FUZZ_CHECK(pipe2(fds, O_CLOEXEC) == 0);
        if (n > kCapacity)
            n = kCapacity;
        if (n > 65536)
            FUZZ_CHECK(fcntl(fds[1], F_SETPIPE_SZ, int(kCapacity)) >= int(n));
        for (size_t done = 0; done < n;) {
            const ssize_t k = write(fds[1], p + done, n - done);
            FUZZ_CHECK(k > 0);
            done += size_t(k);
        }
        close(fds[1]);
        m_fd = fds[0];
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~CFuzzPipe() { close(m_fd); }
    CFuzzPipe(const CFuzzPipe&) = delete;
    CFuzzPipe& operator=(const CFuzzPipe&) = delete;
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// A folder of the run's own for files a reader must find by name, removed when the run ends. It
// lies in $TMPDIR when set: libFuzzer leaves without the exit handlers when interrupted or when it
// finds something, so scripts/fuzz.sh points TMPDIR into its own scratch folder, which it removes.
inline std::string FuzzScratchDir(const char* name)
{
    static std::string s_dir;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorconv-fuzz-" + name + "-XXXXXX";
    FUZZ_CHECK(mkdtemp(&tmpl[0]));
    s_dir = tmpl;
    std::atexit([] {
        if (DIR* d = opendir(s_dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.' || (e->d_name[1] && (e->d_name[1] != '.' || e->d_name[2])))
                    unlink((s_dir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(s_dir.c_str());
    });
    return s_dir;
}

// 64-bit FNV-1a: frames from two reads compare by their hashes, so a run keeps no frame copies.
inline uint64_t FuzzHash(const uint8_t* p, size_t n, uint64_t h = 0xcbf29ce484222325ull)
{
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}
