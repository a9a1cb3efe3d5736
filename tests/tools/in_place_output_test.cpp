// Outputs named by a FIFO or a device, directly or through a symbolic link: every writer writes into
// the node as it writes into "-", the node stays the very same node, finished or not, and a write
// error leaves it in place too.
#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

#include "tools/zorconv/avi_writer.h"
#include "tools/zorconv/bmp_io.h"
#include "tools/zorconv/raw_io.h"
#include "tool_fixture.h"

namespace {

// Collects what arrives in a FIFO on a thread of its own. The FIFO is held open for writing as well
// until Take, so that the reader sees the end only after the code under test is done with it, and
// a FIFO that code never opened ends as empty rather than waiting for ever.
class FifoReader {
  public:
    explicit FifoReader(const std::string& path) {
        m_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_hold = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0 || m_hold < 0) {
            ADD_FAILURE() << "cannot open the FIFO " << path << ": " << std::strerror(errno);
            return;
        }
        m_thread = std::thread([this] {
            uint8_t b[65536];
            for (;;) {
                const ssize_t n = read(m_fd, b, sizeof b);
                if (n > 0) {
                    m_bytes.insert(m_bytes.end(), b, b + n);
                } else if (n == 0) {
                    break;
                } else if (errno == EAGAIN) {
                    pollfd p = {m_fd, POLLIN, 0};
                    poll(&p, 1, -1);
                } else if (errno != EINTR) {
                    break;
                }
            }
        });
    }
    ~FifoReader() { Take(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    Bytes Take() {
        if (m_hold >= 0)
            close(m_hold);
        m_hold = -1;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        return m_bytes;
    }

  private:
    int m_fd = -1, m_hold = -1;
    std::thread m_thread;
    Bytes m_bytes;
};

enum class Kind { Raw, Avi, Bmp, BmpSequence };
enum class Node { Fifo, LinkToFifo, Device, DevNull, DevFull };

struct NodeCase {
    const char* name;
    Kind kind;
    Node node;
};

const NodeCase kNodeCases[] = {
    {"RawFifo", Kind::Raw, Node::Fifo},
    {"AviFifo", Kind::Avi, Node::Fifo},
    {"BmpFifo", Kind::Bmp, Node::Fifo},
    {"BmpSequenceFifo", Kind::BmpSequence, Node::Fifo},
    {"RawLinkToFifo", Kind::Raw, Node::LinkToFifo},
    {"AviLinkToFifo", Kind::Avi, Node::LinkToFifo},
    {"BmpSequenceLinkToFifo", Kind::BmpSequence, Node::LinkToFifo},
    {"RawDevice", Kind::Raw, Node::Device},
    {"AviDevice", Kind::Avi, Node::Device},
    {"BmpDevice", Kind::Bmp, Node::Device},
    {"BmpSequenceDevice", Kind::BmpSequence, Node::Device},
    {"RawDevNull", Kind::Raw, Node::DevNull},
    {"AviDevNull", Kind::Avi, Node::DevNull},
    {"BmpDevNull", Kind::Bmp, Node::DevNull},
    {"BmpSequenceDevNull", Kind::BmpSequence, Node::DevNull},
    {"RawDevFull", Kind::Raw, Node::DevFull},
    {"AviDevFull", Kind::Avi, Node::DevFull},
    {"BmpDevFull", Kind::Bmp, Node::DevFull},
    {"BmpSequenceDevFull", Kind::BmpSequence, Node::DevFull},
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<IFrameWriter> MakeWriter(Kind kind, const std::string& path, const VideoFormat& s, uint64_t frames) {
    switch (kind) {
    case Kind::Raw: return std::make_unique<CRawWriter>(path, s);
    case Kind::Avi: return std::make_unique<CAviWriter>(path, s, frames);
    default: return std::make_unique<CBmpWriter>(path, s);
    }
}

// What a writer of this kind puts on standard output for these frames.
Bytes WrittenToStdout(const ScratchDir& dir, Kind kind, const VideoFormat& s, const std::vector<Bytes>& frames) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int fd = open(dir.Path("stdout.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, 1);
    close(fd);
    const std::string failure = FailureOf([&] {
        auto w = MakeWriter(kind, "-", s, frames.size());
        for (const Bytes& f : frames)
            w->WriteFrame(f.data());
        w->Finish();
    });
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(failure, "");
    Bytes b = dir.Read("stdout.bin");
    unlink(dir.Path("stdout.bin").c_str());
    return b;
}

struct NodeId {
    dev_t dev;
    ino_t ino;
    mode_t type;
    dev_t rdev;
    bool operator==(const NodeId& o) const {
        return dev == o.dev && ino == o.ino && type == o.type && rdev == o.rdev;
    }
};

// The node a name is, symbolic links not followed: a replaced node has another inode.
NodeId IdOf(const std::string& path) {
    struct stat st = {};
    if (lstat(path.c_str(), &st) != 0)
        return {0, 0, 0, 0};
    return {st.st_dev, st.st_ino, mode_t(st.st_mode & S_IFMT), st.st_rdev};
}

bool IsCharDevice(const char* path, unsigned major_, unsigned minor_) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == major_ && minor(st.st_rdev) == minor_;
}

class InPlaceOutput : public ::testing::TestWithParam<NodeCase> {};

TEST_P(InPlaceOutput, WritesIntoTheNodeAndNeverReplacesIt) {
    const NodeCase& c = GetParam();
    ScratchDir dir;
    const VideoFormat s = Format(PixFmt::Rgb24, 5, 3);
    std::vector<Bytes> frames = {PatternFrame(s, 1), PatternFrame(s, 2)};
    if (c.kind == Kind::Bmp)
        frames.resize(1);
    const bool sequence = c.kind == Kind::BmpSequence;
    const char* name = c.kind == Kind::Raw ? "out.raw" : c.kind == Kind::Avi ? "out.avi" : sequence ? "s1.bmp" : "out.bmp";
    const char* system = c.node == Node::DevNull ? "/dev/null" : c.node == Node::DevFull ? "/dev/full" : nullptr;

    // The name the writer is given, the node it names (they differ through a link), and what the
    // folder holds before the run.
    std::string nodePath = dir.Path(name), target = nodePath;
    std::vector<std::string> before = {name};
    switch (c.node) {
    case Node::Fifo: ASSERT_EQ(mkfifo(nodePath.c_str(), 0600), 0) << std::strerror(errno); break;
    case Node::LinkToFifo:
        target = dir.Path("target");
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0) << std::strerror(errno);
        ASSERT_EQ(symlink(target.c_str(), nodePath.c_str()), 0) << std::strerror(errno);
        before.push_back("target");
        break;
    case Node::Device:
        if (mknod(nodePath.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "cannot make a device node here (" << std::strerror(errno) << "): it needs root";
        break;
    case Node::DevNull:
    case Node::DevFull:
        if (!IsCharDevice(system, 1, c.node == Node::DevNull ? 3 : 7))
            GTEST_SKIP() << system << " is not the system's device on this machine";
        // Given by its own name only where a regression could not replace it (no write access to
        // its folder); else, and for a sequence, whose frames are named in the folder, through a link.
        if (sequence || geteuid() == 0 || access("/dev", W_OK) == 0) {
            ASSERT_EQ(symlink(system, nodePath.c_str()), 0) << std::strerror(errno);
            target = system;
        } else {
            nodePath = target = system;
            before.clear();
        }
        break;
    }
    const std::string outPath = sequence ? dir.Path("s%d.bmp") : nodePath;
    const NodeId nodeBefore = IdOf(nodePath), targetBefore = IdOf(target);
    const bool fifo = c.node == Node::Fifo || c.node == Node::LinkToFifo;

    // A sequence's first frame goes into the node, the second to a new file beside it.
    const Bytes want = WrittenToStdout(dir, c.kind, s, sequence ? std::vector<Bytes>{frames[0]} : frames);
    const Bytes wantSecond = sequence ? WrittenToStdout(dir, c.kind, s, {frames[1]}) : Bytes();
    std::sort(before.begin(), before.end());
    auto listing = [&] {
        std::vector<std::string> names = dir.List();
        std::sort(names.begin(), names.end());
        return names;
    };

    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finished" : "destroyed unfinished");
        std::unique_ptr<FifoReader> reader;
        if (fifo)
            reader = std::make_unique<FifoReader>(target);
        const std::string failure = FailureOf([&] {
            auto w = MakeWriter(c.kind, outPath, s, frames.size());
            for (const Bytes& f : frames)
                w->WriteFrame(f.data());
            if (finish)
                w->Finish();
        });
        EXPECT_TRUE(IdOf(nodePath) == nodeBefore) << nodePath << " was replaced or removed";
        EXPECT_TRUE(IdOf(target) == targetBefore) << target << " was replaced or removed";
        if (c.node == Node::DevFull) {
            EXPECT_NE(failure.find(std::strerror(ENOSPC)), std::string::npos) << failure;
            EXPECT_EQ(listing(), before) << "nothing is left beside the device";
            continue;
        }
        EXPECT_EQ(failure, "");
        if (fifo) {
            const Bytes got = reader->Take();
            if (finish || c.kind != Kind::Avi)
                EXPECT_EQ(got, want) << "the reader gets what standard output would";
            else  // an unfinished AVI's index is missing
                EXPECT_TRUE(got.size() <= want.size() && std::equal(got.begin(), got.end(), want.begin()));
        }
        // No temporary file is left; only a sequence's finished file beside the node stays.
        std::vector<std::string> after = before;
        if (sequence && finish) {
            after.push_back("s2.bmp");
            std::sort(after.begin(), after.end());
            EXPECT_EQ(dir.Read("s2.bmp"), wantSecond);
        }
        EXPECT_EQ(listing(), after);
        unlink(dir.Path("s2.bmp").c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Nodes, InPlaceOutput, ::testing::ValuesIn(kNodeCases),
                         [](const ::testing::TestParamInfo<NodeCase>& i) { return std::string(i.param.name); });

TEST(InPlaceOutput, RefusesDirectoriesAndSocketsUpFront) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.Path("folder").c_str(), 0700), 0);
    int code = 0;
    EXPECT_NE(FailureOf([&] { COutputFile f(dir.Path("folder")); }, &code).find("is a directory"), std::string::npos);
    EXPECT_EQ(code, kExitFailed);
    // A socket node, no listener needed: opening it for writing could only fail less clearly.
    ASSERT_EQ(mknod(dir.Path("sock").c_str(), S_IFSOCK | 0600, 0), 0) << std::strerror(errno);
    EXPECT_NE(FailureOf([&] { COutputFile f(dir.Path("sock")); }).find("is a socket"), std::string::npos);
    EXPECT_EQ(dir.List().size(), 2u) << "nothing was created beside them";
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    dir.Write("file.raw", Bytes{1});
    ASSERT_EQ(symlink(dir.Path("fifo").c_str(), dir.Path("link").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path("gone").c_str(), dir.Path("dangling").c_str()), 0);
    EXPECT_TRUE(IsStreamOutput("-") && IsStreamOutput(dir.Path("fifo")) && IsStreamOutput(dir.Path("link")));
    EXPECT_FALSE(IsStreamOutput(dir.Path("file.raw")) || IsStreamOutput(dir.Path("new.raw")) ||
                 IsStreamOutput(dir.Path("dangling")));
}

}  // namespace
