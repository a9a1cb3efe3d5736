#include "tools/zorconv/pixel_format.h"

namespace {

const PixFmtInfo kFormats[] = {
    {PixFmt::Yuy2, "yuy2", "yuyv422", 2, &kSubtypeYuy2, true, true},
    {PixFmt::Rgb24, "rgb24", "bgr24", 3, &kSubtypeRgb24, true, true},
    {PixFmt::Rgb32, "rgb32", "bgra", 4, &kSubtypeRgb32, true, true},
    {PixFmt::Argb32, "argb32", "bgra", 4, &kSubtypeArgb32, true, true},
    {PixFmt::Rgb555, "rgb555", "rgb555le", 2, &kSubtypeRgb555, true, false},
    {PixFmt::Rgb565, "rgb565", "rgb565le", 2, &kSubtypeRgb565, false, true},
};

}  // namespace

const PixFmtInfo& Info(PixFmt fmt) { return kFormats[static_cast<int>(fmt)]; }

bool ParsePixFmt(const std::string& text, PixFmt* pFmt) {
    for (const PixFmtInfo& f : kFormats) {
        if (text == f.pszName) {
            *pFmt = f.fmt;
            return true;
        }
    }
    // rawvideo names; "bgra" is ambiguous between the two 32-bit layouts and means RGB32.
    for (const PixFmtInfo& f : kFormats) {
        if (text == f.pszRawName) {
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
        if (*f.pSubtype == id) {
            *pFmt = f.fmt;
            return true;
        }
    }
    return false;
}

const char* FormatList() { return "yuy2, rgb24, rgb32, argb32, rgb555 (input only), rgb565 (output only)"; }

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
    if (uint64_t(DibStride(fmt, uint32_t(width))) * height > kMaxFrameBytes) {
        *pWhy = "frame size " + std::to_string(width) + "x" + std::to_string(height) + " is too large";
        return false;
    }
    if (!WidthFits(fmt, uint32_t(width))) {
        *pWhy = std::string(Name(fmt)) + " needs an even width, got " + std::to_string(width);
        return false;
    }
    return true;
}
