/*
 * Builds RGB pictures, moves them into and out of video frames, and arranges them on a labelled
 * sheet. A Picture holds three bytes per pixel, red first, top row first and without row padding,
 * and the functions here index it on that basis. RGB layouts are packed and unpacked directly,
 * while YUV frames take a detour through a temporary RGB frame and CPlanarConversion. ContactSheet
 * uses DrawText for its labels.
 */
#include "tools/zorconv/picture.h"

#include <cstring>

#include "core/core.h"
#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/planar_conversion.h"

// Three bands from top to bottom: colour bars, a grey ramp and a two-way colour blend. With height
// 100 they cover rows 0-59, 60-79 and 80-99. At height 1 both limits round down to 0, so the row
// belongs to the blend.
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
            // Runs from 0 in the first column to exactly 255 in the last; a single column gets 0
            // instead of a division by zero.
            const uint8_t ramp = uint8_t(width > 1 ? x * 255 / (width - 1) : 0);
            if (y < barsEnd) {
                // x is below width, so the index stays within 0..7: at width 640, column 80 starts
                // bar 1.
                std::memcpy(px, kBars[x * 8 / width], 3);
            } else if (y < rampEnd) {
                px[0] = px[1] = px[2] = ramp;
            } else {
                // Red rises left to right, blue top to bottom, green is their mix: fine detail for chroma.
                const uint32_t rows = height - rampEnd;
                const uint8_t down = uint8_t(rows > 1 ? (y - rampEnd) * 255 / (rows - 1) : 0);
                px[0] = ramp;
                // The mask keeps the upper four bits, so green moves in steps of 16: ramp 0x5A and
                // down 0x33 give 0x69, stored as 0x60.
                px[1] = uint8_t((ramp ^ down) & 0xF0);
                px[2] = down;
            }
        }
    }
    return p;
}

// The picture must have the size given in vf: the buffers are sized from vf, but the loops run
// over pic. Padding bytes at the row ends stay zero in RGB frames; Rgb24 at width 3 fills 9 bytes
// of a 12-byte row.
std::vector<uint8_t> PackPicture(const Picture& pic, const VideoFormat& vf) {
    const uint32_t stride = FrameStride(vf);
    std::vector<uint8_t> frame(FrameBytes(vf), 0);
    // YUV goes through a top-down RGB32 frame and the core's converter.
    const bool yuv = IsYuv(vf.fmt);
    // Copying vf carries over the size and the colour standard; format and row order are then
    // replaced.
    VideoFormat rgb32 = vf;
    rgb32.fmt = PixFmt::Rgb32;
    rgb32.bTopDown = true;
    std::vector<uint8_t> tmp;
    if (yuv)
        tmp.resize(FrameBytes(rgb32));
    for (uint32_t y = 0; y < pic.height; ++y) {
        const uint8_t* s = &pic.rgb[size_t(y) * pic.width * 3];
        // A bottom-up RGB frame takes picture row 0 last: at height 4 it goes to row 3. For YUV
        // the temporary frame is top-down, and the converter learns the output's order from vf.
        const uint32_t row = vf.bTopDown || yuv ? y : pic.height - 1 - y;
        uint8_t* d = yuv ? &tmp[size_t(y) * FrameStride(rgb32)] : &frame[size_t(row) * stride];
        const PixFmt as = yuv ? PixFmt::Rgb32 : vf.fmt;
        for (uint32_t x = 0; x < pic.width; ++x, s += 3) {
            const uint8_t r = s[0], g = s[1], b = s[2];
            // Bytes go out blue first. The 16-bit formats drop the low bits: full green becomes 63
            // << 5 = 0x07E0 in Rgb565. The default case writes four bytes with alpha 255, opaque.
            switch (as) {
            case PixFmt::Rgb24: d[0] = b, d[1] = g, d[2] = r, d += 3; break;
            case PixFmt::Rgb555: PutLe16(d, uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | (b >> 3)), d += 2; break;
            case PixFmt::Rgb565: PutLe16(d, uint32_t(r >> 3) << 11 | uint32_t(g >> 2) << 5 | (b >> 3)), d += 2; break;
            default: d[0] = b, d[1] = g, d[2] = r, d[3] = 255, d += 4; break;
            }
        }
    }
    if (yuv)
        CPlanarConversion(rgb32, vf).Convert(tmp.data(), frame.data());
    return frame;
}

// The reverse of PackPicture. The 16-bit formats do not return the exact values, since packing
// dropped their low bits.
Picture UnpackFrame(const uint8_t* pFrame, const VideoFormat& vf) {
    Picture p;
    p.width = vf.width;
    p.height = vf.height;
    p.rgb.resize(size_t(vf.width) * vf.height * 3);
    // Declared outside the YUV branch because pFrame may point into it until the loops end.
    std::vector<uint8_t> tmp;
    VideoFormat as = vf;
    // YUV comes out of the core's converter as a top-down RGB24 frame.
    if (IsYuv(vf.fmt)) {
        as.fmt = PixFmt::Rgb24;
        as.bTopDown = true;
        tmp.resize(FrameBytes(as));
        CPlanarConversion(vf, as).Convert(pFrame, tmp.data());
        pFrame = tmp.data();
    }
    // From here on, `as` describes the frame being read, whether it is the caller's or the
    // temporary one.
    const uint32_t srcStride = FrameStride(as);
    for (uint32_t y = 0; y < vf.height; ++y) {
        const uint32_t row = as.bTopDown ? y : vf.height - 1 - y;
        const uint8_t* s = pFrame + size_t(row) * srcStride;
        uint8_t* d = &p.rgb[size_t(y) * vf.width * 3];
        for (uint32_t x = 0; x < vf.width; ++x, d += 3) {
            uint32_t v;
            switch (as.fmt) {
            case PixFmt::Rgb24: d[0] = s[2], d[1] = s[1], d[2] = s[0], s += 3; break;
            case PixFmt::Rgb555:
                v = Le16(s), s += 2;
                // Scales 0..31 to 0..255 so that full intensity stays full: 31 gives 255 and 16
                // gives 131. The mask on red also drops the unused top bit.
                d[0] = uint8_t((v >> 10 & 31) * 255 / 31), d[1] = uint8_t((v >> 5 & 31) * 255 / 31),
                d[2] = uint8_t((v & 31) * 255 / 31);
                break;
            case PixFmt::Rgb565:
                v = Le16(s), s += 2;
                // Red needs no mask, as a 16-bit value shifted by 11 leaves five bits. Green has
                // six bits and scales by 63: 32 gives 129.
                d[0] = uint8_t((v >> 11) * 255 / 31), d[1] = uint8_t((v >> 5 & 63) * 255 / 63),
                d[2] = uint8_t((v & 31) * 255 / 31);
                break;
            default: d[0] = s[2], d[1] = s[1], d[2] = s[0], s += 4; break;
            }
        }
    }
    return p;
}

namespace {

// 5 x 7 glyphs, one byte per row, the leftmost pixel in bit 4.
struct Glyph {
    char c;
    uint8_t rows[7];
};
const Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'>', {0x10, 0x08, 0x04, 0x02, 0x04, 0x08, 0x10}},
};

}  // namespace

// x and y are the top left corner of the first character. Pixels beyond the right or bottom edge
// are skipped, so text may run off the picture. Lower case is drawn as upper case.
void DrawText(Picture& pic, uint32_t x, uint32_t y, const std::string& text, uint32_t scale, const uint8_t rgb[3]) {
    for (char ch : text) {
        const char c = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
        for (const Glyph& g : kGlyphs) {
            if (g.c != c)
                continue;
            for (uint32_t gy = 0; gy < 7; ++gy)
                for (uint32_t gx = 0; gx < 5; ++gx) {
                    // Column 0 tests bit 4 and column 4 tests bit 0; clear bits leave the
                    // background untouched.
                    if (!(g.rows[gy] >> (4 - gx) & 1))
                        continue;
                    for (uint32_t sy = 0; sy < scale; ++sy)
                        for (uint32_t sx = 0; sx < scale; ++sx) {
                            const uint32_t px = x + gx * scale + sx, py = y + gy * scale + sy;
                            if (px < pic.width && py < pic.height)
                                std::memcpy(&pic.rgb[(size_t(py) * pic.width + px) * 3], rgb, 3);
                        }
                }
        }
        // Five columns plus one of spacing: 12 pixels at scale 2. A character without a glyph,
        // such as a space, advances as well and leaves a gap.
        x += 6 * scale;
    }
}

// Cells run row by row, and a null cell stays background. The pictures are borrowed for the call
// and copied. Without row or column labels the result is an empty Picture.
Picture ContactSheet(const std::vector<const Picture*>& cells, const std::vector<std::string>& rowLabels,
                     const std::vector<std::string>& columnLabels, uint32_t gap) {
    Picture sheet;
    const uint32_t cols = uint32_t(columnLabels.size()), rows = uint32_t(rowLabels.size());
    if (cols == 0 || rows == 0)
        return sheet;
    // The largest width and height among the cells set one size for the whole grid.
    uint32_t cw = 0, ch = 0;
    for (const Picture* p : cells)
        if (p)
            cw = p->width > cw ? p->width : cw, ch = p->height > ch ? p->height : ch;
    const uint32_t scale = 2, glyphW = 6 * scale, textH = 7 * scale;
    size_t longest = 0;
    for (const std::string& l : rowLabels)
        longest = l.size() > longest ? l.size() : longest;
    // Room for the longest row label and one line of column labels: with gap 8 and four
    // characters, left is 8 + 48 + 8 = 64 and top is 8 + 14 + 8 = 30.
    const uint32_t left = gap + uint32_t(longest) * glyphW + gap, top = gap + textH + gap;
    sheet.width = left + cols * (cw + gap);
    sheet.height = top + rows * (ch + gap);
    sheet.rgb.assign(size_t(sheet.width) * sheet.height * 3, 48);
    const uint8_t white[3] = {230, 230, 230};
    for (uint32_t c = 0; c < cols; ++c)
        DrawText(sheet, left + c * (cw + gap), gap, columnLabels[c], scale, white);
    // Centres the label on its row. The test keeps the unsigned subtraction from wrapping when
    // cells are lower than the text.
    for (uint32_t r = 0; r < rows; ++r)
        DrawText(sheet, gap, top + r * (ch + gap) + (ch > textH ? (ch - textH) / 2 : 0), rowLabels[r], scale, white);
    // Cells beyond the labelled grid are ignored. With three columns, cell 4 lands in column 1 of
    // row 1; a smaller picture sits at the top left of its cell.
    for (size_t i = 0; i < cells.size() && i < size_t(rows) * cols; ++i) {
        const Picture* p = cells[i];
        if (!p)
            continue;
        const uint32_t x0 = left + uint32_t(i % cols) * (cw + gap), y0 = top + uint32_t(i / cols) * (ch + gap);
        for (uint32_t y = 0; y < p->height; ++y)
            std::memcpy(&sheet.rgb[(size_t(y0 + y) * sheet.width + x0) * 3], &p->rgb[size_t(y) * p->width * 3],
                        size_t(p->width) * 3);
    }
    return sheet;
}
