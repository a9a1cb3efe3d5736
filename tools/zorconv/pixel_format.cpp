/*
 * Ties each layout to its names, pixel sizes, subtype, core layout and FourCC in one table, and
 * searches that table by enum value, text or subtype. The enum value indexes it directly; the
 * other two scan it in order. On top of this, LayoutOf works out where the planes lie, asking the
 * core for 4:2:0 geometry and using padded rows for the rest. CheckFrameSize takes 64-bit sizes
 * and narrows them only after the range test, so a huge number cannot wrap into a small valid one.
 */
#include "tools/zorconv/pixel_format.h"

namespace {

// The first character goes into the lowest byte, so "YUY2" gives 0x32595559. The array of five
// makes room for the literal's closing null.
constexpr uint32_t Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// In the order of PixFmt.
const PixFmtInfo kFormats[] = {
    {PixFmt::Yuy2, "yuy2", "yuyv422", 2, 16, &kSubtypeYuy2, PixelLayout::kYuy2, Tag("YUY2"), true, true},
    {PixFmt::Rgb24, "rgb24", "bgr24", 3, 24, &kSubtypeRgb24, PixelLayout::kRgb24, 0, true, true},
    {PixFmt::Rgb32, "rgb32", "bgra", 4, 32, &kSubtypeRgb32, PixelLayout::kRgb32, 0, true, true},
    {PixFmt::Argb32, "argb32", "bgra", 4, 32, &kSubtypeArgb32, PixelLayout::kArgb32, 0, true, true},
    {PixFmt::Rgb555, "rgb555", "rgb555le", 2, 16, &kSubtypeRgb555, PixelLayout::kRgb555, 0, true, false},
    {PixFmt::Rgb565, "rgb565", "rgb565le", 2, 16, &kSubtypeRgb565, PixelLayout::kRgb565, 0, false, true},
    {PixFmt::Uyvy, "uyvy", "uyvy422", 2, 16, nullptr, PixelLayout::kUyvy, Tag("UYVY"), true, true},
    {PixFmt::Nv12, "nv12", "nv12", 1, 12, nullptr, PixelLayout::kNv12, Tag("NV12"), true, true},
    {PixFmt::I420, "i420", "yuv420p", 1, 12, nullptr, PixelLayout::kI420, Tag("I420"), true, true},
    {PixFmt::Yv12, "yv12", nullptr, 1, 12, nullptr, PixelLayout::kYv12, Tag("YV12"), true, true},
};
// This checks the count alone. Info indexes the table by enum value, so a new layout must take the
// same position here as in PixFmt.
static_assert(sizeof kFormats / sizeof kFormats[0] == kPixFmtCount, "one entry per layout");

}  // namespace

const PixFmtInfo& Info(PixFmt fmt) { return kFormats[static_cast<int>(fmt)]; }

// The match is exact and case-sensitive, and the first entry that fits wins. *pFmt is left
// untouched when the result is false.
bool ParsePixFmt(const std::string& text, PixFmt* pFmt) {
    for (const PixFmtInfo& f : kFormats) {
        if (text == f.pszName) {
            *pFmt = f.fmt;
            return true;
        }
    }
    // rawvideo names; "bgra" is ambiguous between the two 32-bit layouts and means RGB32.
    for (const PixFmtInfo& f : kFormats) {
        if (f.pszRawName && text == f.pszRawName) {
            *pFmt = f.fmt;
            return true;
        }
    }
    if (text == "bgr0") {
        *pFmt = PixFmt::Rgb32;
        return true;
    }
    return false;
}

bool PixFmtFromSubtype(const SubtypeId& id, PixFmt* pFmt) {
    for (const PixFmtInfo& f : kFormats) {
        // Layouts the filter does not take have a null pSubtype, which must be tested before the
        // comparison reads through it.
        if (f.pSubtype && *f.pSubtype == id) {
            *pFmt = f.fmt;
            return true;
        }
    }
    return false;
}

const char* FormatList() {
    return "yuy2, uyvy, nv12, i420, yv12, rgb24, rgb32, argb32, rgb555 (input only), rgb565 (output only)";
}

FrameLayout LayoutOf(PixFmt fmt, uint32_t width, uint32_t height) {
    FrameLayout l = {};
    if (IsPlanar420(fmt)) {
        LayoutGeometry g;
        // Without a geometry from the core the caller gets the zeroed layout: no planes and 0
        // bytes.
        if (!GetLayoutGeometry(Info(fmt).layout, width, height, &g))
            return l;
        l.planes = g.planes;
        for (uint32_t i = 0; i < g.planes; ++i)
            l.plane[i] = {g.offset[i], g.rowBytes[i], g.rowBytes[i], g.rows[i]};
        l.bytes = l.packedBytes = g.frameBytes;
        return l;
    }
    l.planes = 1;
    l.plane[0] = {0, PackedRowBytes(fmt, width), DibStride(fmt, width), height};
    // Widened before multiplying, since the product can pass 32 bits. RGB24 at 5 x 2 has rows of
    // 15 bytes and a stride of 16, so bytes is 32 and packedBytes 30.
    l.bytes = size_t(l.plane[0].stride) * height;
    l.packedBytes = size_t(l.plane[0].rowBytes) * height;
    return l;
}

bool CheckFrameSize(PixFmt fmt, uint64_t width, uint64_t height, std::string* pWhy) {
    if (width == 0 || height == 0) {
        *pWhy = "frame size " + std::to_string(width) + "x" + std::to_string(height) + " is empty";
        return false;
    }
    if (width > kMaxDimension || height > kMaxDimension) {
        *pWhy = "frame size " + std::to_string(width) + "x" + std::to_string(height) + " exceeds " +
                std::to_string(kMaxDimension) + " in a direction";
        return false;
    }
    // Both directions can be within their limit and the frame still too large: RGB24 at 32768 x
    // 32768 takes 3 GiB.
    if (LayoutOf(fmt, uint32_t(width), uint32_t(height)).bytes > kMaxFrameBytes) {
        *pWhy = "frame size " + std::to_string(width) + "x" + std::to_string(height) + " is too large";
        return false;
    }
    if (!WidthFits(fmt, uint32_t(width))) {
        *pWhy = std::string(Name(fmt)) + " needs an even width, got " + std::to_string(width);
        return false;
    }
    return true;
}
