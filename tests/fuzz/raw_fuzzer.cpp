// Raw frames with an arbitrary layout, size and byte count, from a regular file and from a pipe.
// The input starts with the layout (1 byte), width and height (2 bytes each) and the row order
// (1 byte); the rest is the frame data. Sizes the command line would refuse are refused here the
// same way. A file must hold a whole number of frames; a pipe delivers its whole frames, then
// fails on a partial one; every frame read is the input's rows in order, plane after plane, each
// row padded with zeros where the frame buffer pads it.
#include <string>
#include <vector>

#include "tests/fuzz/tool_errors.h"
#include "tools/zorconv/raw_io.h"

namespace {

constexpr size_t kMaxFrame = 1 << 22;

struct Read {
    bool bOpened = false, bFinished = false;
    uint64_t frames = 0;
    VideoFormat format;
};

Read ReadAll(const std::string& path, const VideoFormat& vf, const uint8_t* data, size_t size)
{
    Read r;
    try {
        CRawReader reader(path, vf);
        r.bOpened = true;
        r.format = reader.Format();
        const FrameLayout l = LayoutOf(vf);
        std::vector<uint8_t> frame(l.bytes);
        while (reader.ReadFrame(frame.data())) {
            size_t at = size_t(r.frames) * l.packedBytes;
            for (uint32_t i = 0; i < l.planes; ++i) {
                const FramePlane& p = l.plane[i];
                for (uint32_t y = 0; y < p.rows; ++y, at += p.rowBytes) {
                    const uint8_t* pRow = frame.data() + p.offset + size_t(y) * p.stride;
                    FUZZ_CHECK(at + p.rowBytes <= size && std::memcmp(pRow, data + at, p.rowBytes) == 0);
                    for (uint32_t x = p.rowBytes; x < p.stride; ++x)
                        FUZZ_CHECK(pRow[x] == 0);
                }
            }
            ++r.frames;
        }
        r.bFinished = true;
    } catch (const ToolError& e) {
        CheckReadError(e, path);
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzBytes in(data, size);
    VideoFormat vf;
    vf.fmt = PixFmt(in.U8() % kPixFmtCount);
    vf.width = in.U16();
    vf.height = in.U16();
    vf.bTopDown = in.U8() & 1;
    std::string why;
    if (!CheckFrameSize(vf.fmt, vf.width, vf.height, &why) || FrameBytes(vf) > kMaxFrame)
        return 0;
    if (in.Left() > CFuzzPipe::kCapacity)
        return 0;
    const uint8_t* frames = in.Here();
    const size_t n = in.Left();
    const uint64_t frame = LayoutOf(vf).packedBytes;

    Read file, pipe;
    {
        CFuzzFile f(frames, n);
        file = ReadAll(f.Path(), vf, frames, n);
    }
    {
        CFuzzPipe p(frames, n);
        pipe = ReadAll(p.Path(), vf, frames, n);
    }
    const bool bWhole = n > 0 && n % frame == 0;
    FUZZ_CHECK(file.bOpened == bWhole);
    if (bWhole) {
        FUZZ_CHECK(file.bFinished && file.frames == n / frame);
        FUZZ_CHECK(file.format.bCountKnown && file.format.frameCount == n / frame);
    }
    FUZZ_CHECK(pipe.bOpened && !pipe.format.bCountKnown);
    FUZZ_CHECK(pipe.frames == n / frame);
    FUZZ_CHECK(pipe.bFinished == (n % frame == 0));
    return 0;
}
