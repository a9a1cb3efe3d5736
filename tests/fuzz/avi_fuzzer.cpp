// The AVI reader over arbitrary bytes, read to the end once as a regular file and once as a pipe.
// Bad input ends in the tool's own error naming the file, nothing else; and the two reads agree on
// the stream and on every frame both of them delivered. A file read to its end delivers the frames
// its count promised (the count `info` shows), and both reads skip the same empty chunks.
#include <string>
#include <vector>

#include "tests/fuzz/tool_errors.h"
#include "tools/zorconv/avi_reader.h"

namespace {

// A pipe gives no file size to bound a frame by: a frame larger than any input can hold is never
// read, since no chunk of the input could fill it.
constexpr size_t kMaxFrame = CFuzzPipe::kCapacity;

struct Read {
    bool bOpened = false, bFinished = false;
    VideoFormat format;
    std::vector<uint64_t> frames;  // hashes
    uint64_t skipped = 0;          // empty chunks before the first frame
};

Read ReadAll(const std::string& path)
{
    Read r;
    try {
        CAviReader reader(path);
        r.bOpened = true;
        r.format = reader.Format();
        const size_t cb = FrameBytes(r.format);
        FUZZ_CHECK(cb > 0);
        if (cb > kMaxFrame)
            return r;
        std::vector<uint8_t> frame(cb);
        while (reader.ReadFrame(frame.data()))
            r.frames.push_back(FuzzHash(frame.data(), cb));
        r.skipped = reader.SkippedEmptyChunks();
        r.bFinished = true;
    } catch (const ToolError& e) {
        CheckReadError(e, path);
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read file, pipe;
    {
        CFuzzFile in(data, size);
        file = ReadAll(in.Path());
    }
    {
        CFuzzPipe in(data, size);
        pipe = ReadAll(in.Path());
    }
    // A file is checked further than a pipe can be (its size bounds the frames, its end can be
    // looked at first), so the pipe may go on where the file stops, never the other way round
    // before the frames.
    if (file.bOpened)
        FUZZ_CHECK(pipe.bOpened);
    if (file.bOpened && pipe.bOpened) {
        FUZZ_CHECK(file.format.fmt == pipe.format.fmt);
        FUZZ_CHECK(file.format.width == pipe.format.width && file.format.height == pipe.format.height);
        FUZZ_CHECK(file.format.bTopDown == pipe.format.bTopDown);
        FUZZ_CHECK(file.format.rateNum == pipe.format.rateNum && file.format.rateDen == pipe.format.rateDen);
    }
    const size_t common = file.frames.size() < pipe.frames.size() ? file.frames.size() : pipe.frames.size();
    for (size_t i = 0; i < common; ++i)
        FUZZ_CHECK(file.frames[i] == pipe.frames[i]);
    if (file.bFinished) {
        FUZZ_CHECK(file.format.bCountKnown);
        FUZZ_CHECK(file.format.frameCount == file.frames.size());
    }
    if (file.bFinished && pipe.bFinished) {
        FUZZ_CHECK(file.frames.size() == pipe.frames.size());
        FUZZ_CHECK(file.skipped == pipe.skipped);
    }
    return 0;
}
