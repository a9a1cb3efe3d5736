// Writes the frames the Windows graph must deliver, computed by the core on Linux from the same
// source frames the AVI file holds.
//
//   zorconv_expected_frames <source frames> <layout file> <output.raw>
//
// The source holds the AVI's video frames as the splitter hands them on, rows of packed pixels
// without padding in buffer order: YUY2 top-down, RGB in the row order the layout file names. The layout
// file is the one the Windows graph program wrote next to its grabbed frames:
// "<rgb32|argb32|rgb24|rgb565|yuy2> <width> <height> <td|bu> <frames> [<source layout> <td|bu> <first>]",
// the source layout and order defaulting to "yuy2 td" and the first source frame (after a seek) to 0.
// The output holds every frame as the core writes it into a buffer of that layout, each row's pixel
// bytes in buffer order without the padding that rounds a row up to 4 bytes: the same form the graph
// program writes.
#include "core/core.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct OutputFormat {
    const char* name;
    const SubtypeId* subtype;
    uint32_t bitCount;
};
const OutputFormat kFormats[] = {
    {"rgb32", &kSubtypeRgb32, 32},
    {"argb32", &kSubtypeArgb32, 32},
    {"rgb24", &kSubtypeRgb24, 24},
    {"rgb565", &kSubtypeRgb565, 16},
    {"yuy2", &kSubtypeYuy2, 16},
};

const OutputFormat* FindFormat(const char* name)
{
    for (const OutputFormat& f : kFormats)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

// Bytes of one buffer row: YUY2 packed, RGB padded to 4 bytes as bitmaps are.
size_t StrideOf(const OutputFormat& f, size_t width)
{
    return f.subtype == &kSubtypeYuy2 ? width * 2 : (width * f.bitCount + 31) / 32 * 4;
}

int Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "zorconv_expected_frames: %s: %s\n", what, detail.c_str());
    return 1;
}

bool ReadFile(const char* path, std::vector<uint8_t>* pData) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) pData->insert(pData->end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zorconv_expected_frames <source.yuy2> <layout file> <output.raw>\n");
        return 2;
    }
    std::vector<uint8_t> source;
    if (!ReadFile(argv[1], &source)) return Fail(argv[1], std::strerror(errno));

    FILE* lf = std::fopen(argv[2], "r");
    if (!lf) return Fail(argv[2], std::strerror(errno));
    char type[16] = {}, order[8] = {}, inType[16] = "yuy2", inOrder[8] = "td";
    unsigned width = 0, height = 0;
    unsigned long frames = 0, first = 0;
    const int fields = std::fscanf(lf, "%15s %u %u %7s %lu %15s %7s %lu", type, &width, &height, order, &frames,
                                   inType, inOrder, &first);
    std::fclose(lf);
    if (fields != 5 && fields != 8)
        return Fail(argv[2], "expected \"<type> <width> <height> <td|bu> <frames> [<type> <td|bu> <first>]\"");

    const OutputFormat* format = FindFormat(type);
    if (!format) return Fail(argv[2], std::string("unknown type ") + type);
    const OutputFormat* input = FindFormat(inType);
    if (!input || input->subtype == &kSubtypeRgb565) return Fail(argv[2], std::string("unknown source type ") + inType);
    const bool bottomUp = std::strcmp(order, "bu") == 0;
    if (!bottomUp && std::strcmp(order, "td") != 0) return Fail(argv[2], std::string("unknown row order ") + order);
    const bool inBottomUp = std::strcmp(inOrder, "bu") == 0;
    if (!inBottomUp && std::strcmp(inOrder, "td") != 0) return Fail(argv[2], std::string("unknown row order ") + inOrder);
    // YUY2 pairs pixels; the sizes also keep every product below well inside size_t.
    if (width == 0 || height == 0 || width % 2 != 0 || width > 16384 || height > 16384)
        return Fail(argv[2], "unusable frame size " + std::to_string(width) + "x" + std::to_string(height));

    const size_t srcStride = size_t(width) * input->bitCount / 8;
    const size_t srcFrame = srcStride * height;
    if (source.size() % srcFrame != 0)
        return Fail(argv[1], "size " + std::to_string(source.size()) + " is no whole number of " +
                                 std::to_string(width) + "x" + std::to_string(height) + " " + inType + " frames");
    // Every source frame from the first one on must have reached the grabber, no more and no fewer.
    const size_t sourceFrames = source.size() / srcFrame;
    if (first > sourceFrames || sourceFrames - first != frames)
        return Fail(argv[2], "the graph delivered " + std::to_string(frames) + " frames from frame " +
                                 std::to_string(first) + ", the source holds " + std::to_string(sourceFrames));

    // The filter's constructor sets these up before any frame is converted; do the same.
    InitColourTables();
    SelectRowCopy();
    const ConvertFn convert = FindConverter(*input->subtype, *format->subtype, bottomUp == inBottomUp);
    if (!convert) return Fail(type, std::string("no converter from ") + inType);

    const size_t rowBytes = size_t(width) * format->bitCount / 8;
    const size_t dstStride = StrideOf(*format, width);
    std::vector<uint8_t> frame(dstStride * height);

    FILE* out = std::fopen(argv[3], "wb");
    if (!out) return Fail(argv[3], std::strerror(errno));
    bool ok = true;
    for (unsigned long i = first; ok && i < first + frames; ++i) {
        convert(source.data() + i * srcFrame, width, height, int32_t(srcStride), frame.data(), int32_t(dstStride));
        for (uint32_t r = 0; ok && r < height; ++r)
            ok = std::fwrite(frame.data() + r * dstStride, 1, rowBytes, out) == rowBytes;
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok) return Fail(argv[3], "write failed");
    return 0;
}
