// The BMP reader over arbitrary bytes: the header of a regular file and of a pipe, a single file
// read whole, and the same bytes as the first frame of a numbered sequence. Bad input ends in the
// tool's own error naming the file; the header reads and the frame reads agree.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/fuzz/tool_errors.h"
#include "tools/zorconv/bmp_io.h"

namespace {

// Where the sequence's files are written; made once, emptied after every run.
std::string g_dir;

bool SameFormat(const VideoFormat& a, const VideoFormat& b)
{
    return a.fmt == b.fmt && a.width == b.width && a.height == b.height && a.bTopDown == b.bTopDown;
}

bool Header(const std::string& path, VideoFormat* pFormat)
{
    try {
        CInputFile in(path);
        *pFormat = ReadBmpHeader(in).vf;
        return true;
    } catch (const ToolError& e) {
        CheckReadError(e, path);
        return false;
    }
}

// Reads every frame; true when the reader reached the end without an error.
bool Frames(const std::string& name, const std::string& pathOrPattern, VideoFormat* pFormat, size_t* pFrames)
{
    *pFrames = 0;
    try {
        CBmpReader reader(pathOrPattern);
        *pFormat = reader.Format();
        std::vector<uint8_t> frame(FrameBytes(*pFormat));
        while (reader.ReadFrame(frame.data()))
            ++*pFrames;
        return true;
    } catch (const ToolError& e) {
        CheckReadError(e, name);
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = FuzzScratchDir("bmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VideoFormat fromFile, fromPipe, single, first;
    bool bFile, bPipe;
    {
        CFuzzFile in(data, size);
        bFile = Header(in.Path(), &fromFile);
        size_t n = 0;
        const bool bSingle = Frames(in.Path(), in.Path(), &single, &n);
        // The file's size bounds the pixels, so a header that reads lets the frame read too.
        FUZZ_CHECK(bSingle == bFile);
        if (bSingle) {
            FUZZ_CHECK(SameFormat(single, fromFile));
            FUZZ_CHECK(n == 1);
        }
    }
    {
        CFuzzPipe in(data, size);
        bPipe = Header(in.Path(), &fromPipe);
    }
    if (bFile)
        FUZZ_CHECK(bPipe && SameFormat(fromFile, fromPipe));

    const std::string name = g_dir + "/frame-1.bmp";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }
    size_t n = 0;
    const bool bSequence = Frames(name, g_dir + "/frame-%d.bmp", &first, &n);
    FUZZ_CHECK(bSequence == bFile);
    if (bSequence) {
        FUZZ_CHECK(SameFormat(first, fromFile));
        FUZZ_CHECK(n == 1 && first.frameCount == 1);
    }
    unlink(name.c_str());
    return 0;
}
