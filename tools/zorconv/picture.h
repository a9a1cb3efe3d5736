// Turning frames of any layout into plain pictures (for the demo's images) and back: the colour
// test pattern and the unpacking of each layout to 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zorconv/media.h"

// A top-down picture of R, G, B triples.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Colour bars over a grey ramp and colour gradients.
Picture MakeTestPattern(uint32_t width, uint32_t height);

// Packs a picture into a frame buffer of the format's layout and row order (YUV through the core's
// converter from RGB32, in the format's colour standard). vf.width and vf.height must equal the
// picture's.
std::vector<uint8_t> PackPicture(const Picture& pic, const VideoFormat& vf);

// Unpacks a frame buffer (laid out as LayoutOf says, rows in the format's order) into a top-down
// picture; YUV goes through the core's converter to RGB24.
Picture UnpackFrame(const uint8_t* pFrame, const VideoFormat& vf);

// Places pictures in a grid, row after row, separated by `gap` pixels of dark grey, with a label
// over each column and before each row (letters A-Z, digits and spaces; others are left blank).
// A null cell stays empty.
Picture ContactSheet(const std::vector<const Picture*>& cells, const std::vector<std::string>& rowLabels,
                     const std::vector<std::string>& columnLabels, uint32_t gap);

// Draws text in a 5 x 7 pixel font, each font pixel `scale` pixels wide.
void DrawText(Picture& pic, uint32_t x, uint32_t y, const std::string& text, uint32_t scale, const uint8_t rgb[3]);
