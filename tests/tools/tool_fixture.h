// Helpers for the zorconv file format tests: a scratch folder, byte builders for RIFF chunks and
// headers, and a check that an action fails with a given message.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/media.h"

using Bytes = std::vector<uint8_t>;

inline void Add32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void Add16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void AddTag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }
inline void AddBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes operator+(Bytes a, const Bytes& b) {
    AddBytes(a, b);
    return a;
}

// A chunk with its size and, for odd sizes, the pad byte.
inline Bytes Chunk(const char* id, const Bytes& data, bool pad = true) {
    Bytes b;
    AddTag(b, id);
    Add32(b, uint32_t(data.size()));
    AddBytes(b, data);
    if (pad && data.size() % 2)
        b.push_back(0);
    return b;
}
inline Bytes List(const char* type, const Bytes& data) {
    Bytes inner;
    AddTag(inner, type);
    AddBytes(inner, data);
    return Chunk("LIST", inner);
}

class ScratchDir {
  public:
    ScratchDir() {
        char tmpl[] = "/tmp/zorconv-test-XXXXXX";
        m_dir = mkdtemp(tmpl);
    }
    ~ScratchDir() { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Write(const std::string& name, const Bytes& b) const {
        std::string p = Path(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
        return p;
    }
    Bytes Read(const std::string& name) const {
        Bytes b;
        FILE* f = std::fopen(Path(name).c_str(), "rb");
        if (!f)
            return b;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            b.push_back(uint8_t(c));
        std::fclose(f);
        return b;
    }
    bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }
    // Names in the folder, hidden ones included.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

  private:
    std::string m_dir;
};

// Bytes waiting in a pipe whose writing end is closed, opened by name as a reader opens standard
// input: no size, no seeking. Holds up to the pipe's buffer (64 KiB, raised up to 1 MiB).
class PipeInput {
  public:
    explicit PipeInput(const Bytes& b) {
        int fds[2] = {-1, -1};
        if (pipe(fds) == 0) {
            if (b.size() > 65536)
                fcntl(fds[1], F_SETPIPE_SZ, int(std::min<size_t>(b.size(), 1u << 20)));
            if (write(fds[1], b.data(), b.size()) != ssize_t(b.size()))
                ADD_FAILURE() << "the pipe took fewer than " << b.size() << " bytes";
            close(fds[1]);
            m_fd = fds[0];
        }
    }
    ~PipeInput() {
        if (m_fd >= 0)
            close(m_fd);
    }
    PipeInput(const PipeInput&) = delete;
    PipeInput& operator=(const PipeInput&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

  private:
    int m_fd = -1;
};

// Runs fn and returns the message of the ToolError it raises ("" when it raises none).
inline std::string FailureOf(const std::function<void()>& fn, int* pCode = nullptr) {
    try {
        fn();
    } catch (const ToolError& e) {
        if (pCode)
            *pCode = e.exitCode;
        return e.what();
    }
    return "";
}

// A frame buffer of a video format filled with a recognisable pattern (plane, row and column in
// every byte), its row padding zero.
inline Bytes PatternFrame(const VideoFormat& s, uint8_t seed = 0) {
    const FrameLayout l = LayoutOf(s);
    Bytes f(l.bytes, 0);
    for (uint32_t i = 0; i < l.planes; ++i) {
        const FramePlane& p = l.plane[i];
        for (uint32_t y = 0; y < p.rows; ++y)
            for (uint32_t x = 0; x < p.rowBytes; ++x)
                f[p.offset + size_t(y) * p.stride + x] = uint8_t(seed + i * 101 + y * 31 + x * 7 + 1);
    }
    return f;
}

inline VideoFormat Format(PixFmt fmt, uint32_t w, uint32_t h, bool topDown = false) {
    VideoFormat s;
    s.fmt = fmt;
    s.width = w;
    s.height = h;
    s.bTopDown = topDown;
    return s;
}
