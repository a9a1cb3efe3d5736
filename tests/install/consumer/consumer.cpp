// A program of the kind that links libzorconv from outside: it includes only <zorconv/core.h>, sets
// nothing up, and checks every byte the library writes against values worked out by hand from the
// BT.601 equations. Exit code 0 when all is right; each wrong byte is printed.
#include <zorconv/core.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int g_failures = 0;

void Check(const char* what, const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
        if (i >= got.size() || got[i] != want[i]) {
            std::printf("%s: byte %zu is %d, want %d\n", what, i, i < got.size() ? got[i] : -1, want[i]);
            ++g_failures;
        }
    }
}

// Looked up while the program's statics are initialised: the table is constant data.
const ConvertFn g_pfnEarly = FindConverter(kSubtypeRgb24, kSubtypeYuy2, false);

}  // namespace

int main() {
    const uint8_t kPad = 0xEE;  // stride padding that no converter may touch

    // The very first call converts YUY2: the colour tables are built on the way, unasked.
    // One group, Y0 = 255 and Y1 = 0 with grey chroma: a white and a black pixel.
    const uint8_t yuy2[4] = {255, 128, 0, 128};
    std::vector<uint8_t> rgb32(2 * 4 + 3, kPad);
    Yuy2ToRgb32(yuy2, 2, 1, 4, rgb32.data(), 2 * 4 + 3);
    Check("Yuy2ToRgb32", rgb32, {255, 255, 255, 255, 0, 0, 0, 255, kPad, kPad, kPad});

    // RGB24 (blue, green, red), 2 x 2 with 2 bytes of padding: red, green / blue, white.
    const uint8_t rgb24[2 * 8] = {0, 0, 255, 0, 255, 0, kPad, kPad, 255, 0, 0, 255, 255, 255, kPad, kPad};
    // Y Cb Cr of each: red 76 85 255, green 150 44 21, blue 29 255 107, white 255 128 128; a pair
    // keeps both lumas and the truncated mean of the chroma.
    const std::vector<uint8_t> top = {76, (85 + 44) / 2, 150, (255 + 21) / 2};
    const std::vector<uint8_t> bottom = {29, (255 + 128) / 2, 255, (107 + 128) / 2};
    // Destination rows of 4 bytes with a stride of 6; the last row ends the buffer.
    auto frame = [&](const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
        std::vector<uint8_t> f = first;
        f.insert(f.end(), {kPad, kPad});
        f.insert(f.end(), second.begin(), second.end());
        return f;
    };
    const struct {
        bool bSame;
        const char* name;
        ConvertFn pfnDirect;
        std::vector<uint8_t> want;
    } cases[] = {
        {true, "Rgb24ToYuy2", Rgb24ToYuy2, frame(top, bottom)},
        {false, "Rgb24ToYuy2Flip", Rgb24ToYuy2Flip, frame(bottom, top)},
    };
    for (const auto& c : cases) {
        const ConvertFn pfn = FindConverter(kSubtypeRgb24, kSubtypeYuy2, c.bSame);
        if (pfn != c.pfnDirect || !ConverterName(pfn) || std::strcmp(ConverterName(pfn), c.name) != 0) {
            std::printf("FindConverter(RGB24, YUY2, %d) is not %s\n", c.bSame, c.name);
            ++g_failures;
            continue;
        }
        std::vector<uint8_t> out(c.want.size(), kPad);
        pfn(rgb24, 2, 2, 8, out.data(), 6);
        Check(c.name, out, c.want);
    }
    if (g_pfnEarly != Rgb24ToYuy2Flip) {
        std::printf("FindConverter during static initialisation did not give Rgb24ToYuy2Flip\n");
        ++g_failures;
    }

    // No converter writes RGB555 or reads RGB565.
    if (FindConverter(kSubtypeYuy2, kSubtypeRgb555, true) || FindConverter(kSubtypeRgb565, kSubtypeRgb24, true)) {
        std::printf("FindConverter found a converter for RGB555 output or RGB565 input\n");
        ++g_failures;
    }
    if (SubtypeBytesPerPixel(kSubtypeRgb24) != 3 || std::strcmp(SubtypeName(kSubtypeArgb32), "ARGB32") != 0) {
        std::printf("SubtypeBytesPerPixel or SubtypeName is wrong\n");
        ++g_failures;
    }
    // A planar frame in a raw file's layout: I420 2 x 2, limited-range BT.709 black and white luma
    // with grey chroma, to bottom-up RGB32: the second row comes first.
    LayoutGeometry g;
    if (!GetLayoutGeometry(PixelLayout::kI420, 2, 2, &g) || g.frameBytes != 6 || g.offset[2] != 5) {
        std::printf("GetLayoutGeometry(I420, 2 x 2) is wrong\n");
        ++g_failures;
    } else {
        const uint8_t i420[6] = {16, 235, 235, 16, 128, 128};
        std::vector<uint8_t> out(16, kPad);
        const PlanarConvertFn pfn = FindPlanarConverter(PixelLayout::kI420, PixelLayout::kRgb32, false,
                                                        {ColourMatrix::kBt709, ColourRange::kLimited});
        if (!pfn) {
            std::printf("FindPlanarConverter(I420, RGB32, flip, BT.709 limited) found nothing\n");
            ++g_failures;
        } else {
            pfn(PlanesAt(g, i420), {{out.data()}, {8}}, 2, 2);
            Check("I420 to RGB32", out, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255});
        }
    }

    if (std::strcmp(ZorConvVersion(), ZORCONV_VERSION) != 0) {
        std::printf("the library is %s, the headers %s\n", ZorConvVersion(), ZORCONV_VERSION);
        ++g_failures;
    }

    std::printf("zorconv %s consumer: %s\n", ZorConvVersion(), g_failures ? "FAILED" : "all bytes as expected");
    return g_failures ? 1 : 0;
}
