// Writes the frames the Windows graph must deliver, computed by the core on Linux from the same
// YUY2 source frames the AVI file holds.
//
//   zorconv_expected_frames <source.yuy2> <layout file> <output.raw>
//
// The source is the AVI's video as plain YUY2 frames, top-down, rows of width * 2 bytes. The layout
// file is the one the Windows graph program wrote next to its grabbed frames:
// "<rgb32|argb32|rgb24|yuy2> <width> <height> <td|bu> <frames>". The output holds every frame as the core
// writes it into a buffer of that layout, each row's pixel bytes in buffer order without the padding
// that rounds a row up to 4 bytes: the same form the graph program writes.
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
    {"yuy2", &kSubtypeYuy2, 16},
};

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
    char type[16] = {}, order[8] = {};
    unsigned width = 0, height = 0;
    unsigned long frames = 0;
    const int fields = std::fscanf(lf, "%15s %u %u %7s %lu", type, &width, &height, order, &frames);
    std::fclose(lf);
    if (fields != 5) return Fail(argv[2], "expected \"<type> <width> <height> <td|bu> <frames>\"");

    const OutputFormat* format = nullptr;
    for (const OutputFormat& f : kFormats)
        if (std::strcmp(f.name, type) == 0) format = &f;
    if (!format) return Fail(argv[2], std::string("unknown type ") + type);
    const bool bottomUp = std::strcmp(order, "bu") == 0;
    if (!bottomUp && std::strcmp(order, "td") != 0) return Fail(argv[2], std::string("unknown row order ") + order);
    // YUY2 pairs pixels; the sizes also keep every product below well inside size_t.
    if (width == 0 || height == 0 || width % 2 != 0 || width > 16384 || height > 16384)
        return Fail(argv[2], "unusable frame size " + std::to_string(width) + "x" + std::to_string(height));

    const size_t srcStride = size_t(width) * 2;
    const size_t srcFrame = srcStride * height;
    if (source.size() % srcFrame != 0)
        return Fail(argv[1], "size " + std::to_string(source.size()) + " is no whole number of " +
                                 std::to_string(width) + "x" + std::to_string(height) + " YUY2 frames");
    // Every source frame must have reached the grabber, no more and no fewer.
    if (source.size() / srcFrame != frames)
        return Fail(argv[2], "the graph delivered " + std::to_string(frames) + " frames, the source holds " +
                                 std::to_string(source.size() / srcFrame));

    // The filter's constructor sets these up before any frame is converted; do the same.
    InitColourTables();
    SelectRowCopy();
    // A YUY2 frame always runs top-down, so a bottom-up output has the opposite row order.
    const ConvertFn convert = FindConverter(kSubtypeYuy2, *format->subtype, !bottomUp);
    if (!convert) return Fail(type, "no converter from YUY2");

    const size_t rowBytes = size_t(width) * format->bitCount / 8;
    const size_t dstStride = (size_t(width) * format->bitCount + 31) / 32 * 4;
    std::vector<uint8_t> frame(dstStride * height);

    FILE* out = std::fopen(argv[3], "wb");
    if (!out) return Fail(argv[3], std::strerror(errno));
    bool ok = true;
    for (unsigned long i = 0; ok && i < frames; ++i) {
        convert(source.data() + i * srcFrame, width, height, int32_t(srcStride), frame.data(), int32_t(dstStride));
        for (uint32_t r = 0; ok && r < height; ++r)
            ok = std::fwrite(frame.data() + r * dstStride, 1, rowBytes, out) == rowBytes;
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok) return Fail(argv[3], "write failed");
    return 0;
}
