#include "tools/zorconv/picture.h"

#include <cstring>

#include "core/core.h"
#include "tools/zorconv/byte_io.h"

Picture MakeTestPattern(uint32_t width, uint32_t height) {
    static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(size_t(width) * height * 3);
    const uint32_t barsEnd = height * 3 / 5, rampEnd = height * 4 / 5;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.rgb[(size_t(y) * width + x) * 3];
            const uint8_t ramp = uint8_t(width > 1 ? x * 255 / (width - 1) : 0);
            if (y < barsEnd) {
                std::memcpy(px, kBars[x * 8 / width], 3);
            } else if (y < rampEnd) {
                px[0] = px[1] = px[2] = ramp;
            } else {
                // Red rises left to right, blue top to bottom, green is their mix: fine detail for chroma.
                const uint32_t rows = height - rampEnd;
                const uint8_t down = uint8_t(rows > 1 ? (y - rampEnd) * 255 / (rows - 1) : 0);
                px[0] = ramp;
                px[1] = uint8_t((ramp ^ down) & 0xF0);
                px[2] = down;
            }
        }
    }
    return p;
}

std::vector<uint8_t> PackPicture(const Picture& pic, const VideoSpec& spec) {
    const uint32_t stride = FrameStride(spec);
    std::vector<uint8_t> frame(FrameBytes(spec), 0);
    VideoSpec rgb32 = spec;
    rgb32.fmt = PixFmt::Rgb32;
    std::vector<uint8_t> tmp;
    if (spec.fmt == PixFmt::Yuy2)
        tmp.resize(FrameBytes(rgb32));
    for (uint32_t y = 0; y < pic.height; ++y) {
        const uint8_t* s = &pic.rgb[size_t(y) * pic.width * 3];
        const uint32_t row = spec.bTopDown || spec.fmt == PixFmt::Yuy2 ? y : pic.height - 1 - y;
        uint8_t* d = spec.fmt == PixFmt::Yuy2 ? &tmp[size_t(y) * FrameStride(rgb32)] : &frame[size_t(row) * stride];
        for (uint32_t x = 0; x < pic.width; ++x, s += 3) {
            const uint8_t r = s[0], g = s[1], b = s[2];
            switch (spec.fmt) {
            case PixFmt::Rgb24: d[0] = b, d[1] = g, d[2] = r, d += 3; break;
            case PixFmt::Yuy2:
            case PixFmt::Rgb32:
            case PixFmt::Argb32: d[0] = b, d[1] = g, d[2] = r, d[3] = 255, d += 4; break;
            case PixFmt::Rgb555: PutLe16(d, uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | (b >> 3)), d += 2; break;
            case PixFmt::Rgb565: PutLe16(d, uint32_t(r >> 3) << 11 | uint32_t(g >> 2) << 5 | (b >> 3)), d += 2; break;
            }
        }
    }
    if (spec.fmt == PixFmt::Yuy2) {
        InitColourTables();
        Rgb32ToYuy2(tmp.data(), spec.width, spec.height, int32_t(FrameStride(rgb32)), frame.data(), int32_t(stride));
    }
    return frame;
}

Picture UnpackFrame(const uint8_t* pFrame, const VideoSpec& spec) {
    Picture p;
    p.width = spec.width;
    p.height = spec.height;
    p.rgb.resize(size_t(spec.width) * spec.height * 3);
    const uint32_t stride = FrameStride(spec);
    std::vector<uint8_t> tmp;
    VideoSpec as = spec;
    if (spec.fmt == PixFmt::Yuy2) {
        InitColourTables();
        as.fmt = PixFmt::Rgb24;
        tmp.resize(FrameBytes(as));
        Yuy2ToRgb24(pFrame, spec.width, spec.height, int32_t(stride), tmp.data(), int32_t(FrameStride(as)));
        pFrame = tmp.data();
    }
    const uint32_t srcStride = FrameStride(as);
    for (uint32_t y = 0; y < spec.height; ++y) {
        const uint32_t row = as.bTopDown || spec.fmt == PixFmt::Yuy2 ? y : spec.height - 1 - y;
        const uint8_t* s = pFrame + size_t(row) * srcStride;
        uint8_t* d = &p.rgb[size_t(y) * spec.width * 3];
        for (uint32_t x = 0; x < spec.width; ++x, d += 3) {
            uint32_t v;
            switch (as.fmt) {
            case PixFmt::Rgb24: d[0] = s[2], d[1] = s[1], d[2] = s[0], s += 3; break;
            case PixFmt::Yuy2:
            case PixFmt::Rgb32:
            case PixFmt::Argb32: d[0] = s[2], d[1] = s[1], d[2] = s[0], s += 4; break;
            case PixFmt::Rgb555:
                v = Le16(s), s += 2;
                d[0] = uint8_t((v >> 10 & 31) * 255 / 31), d[1] = uint8_t((v >> 5 & 31) * 255 / 31),
                d[2] = uint8_t((v & 31) * 255 / 31);
                break;
            case PixFmt::Rgb565:
                v = Le16(s), s += 2;
                d[0] = uint8_t((v >> 11) * 255 / 31), d[1] = uint8_t((v >> 5 & 63) * 255 / 63),
                d[2] = uint8_t((v & 31) * 255 / 31);
                break;
            }
        }
    }
    return p;
}

Picture ContactSheet(const std::vector<const Picture*>& pics, uint32_t columns, uint32_t gap) {
    Picture sheet;
    if (pics.empty() || columns == 0)
        return sheet;
    uint32_t cw = 0, ch = 0;
    for (const Picture* p : pics)
        cw = p->width > cw ? p->width : cw, ch = p->height > ch ? p->height : ch;
    const uint32_t rows = uint32_t((pics.size() + columns - 1) / columns);
    const uint32_t cols = pics.size() < columns ? uint32_t(pics.size()) : columns;
    sheet.width = gap + cols * (cw + gap);
    sheet.height = gap + rows * (ch + gap);
    sheet.rgb.assign(size_t(sheet.width) * sheet.height * 3, 48);
    for (size_t i = 0; i < pics.size(); ++i) {
        const Picture& p = *pics[i];
        const uint32_t x0 = gap + uint32_t(i % columns) * (cw + gap), y0 = gap + uint32_t(i / columns) * (ch + gap);
        for (uint32_t y = 0; y < p.height; ++y)
            std::memcpy(&sheet.rgb[(size_t(y0 + y) * sheet.width + x0) * 3], &p.rgb[size_t(y) * p.width * 3],
                        size_t(p.width) * 3);
    }
    return sheet;
}
