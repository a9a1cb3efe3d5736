// Turning frames of any layout into plain pictures (for the demo's images) and back: the colour
// test pattern and the unpacking of each layout to 8-bit RGB.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/zorconv/media.h"

// A top-down picture of R, G, B triples.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Colour bars over a grey ramp and colour gradients.
Picture MakeTestPattern(uint32_t width, uint32_t height);

// Packs a picture into a frame buffer of spec's layout and row order (YUY2 through the core's
// RGB to YUY2 converter). spec.width/height must equal the picture's.
std::vector<uint8_t> PackPicture(const Picture& pic, const VideoSpec& spec);

// Unpacks a frame buffer (FrameStride rows in spec's order) into a top-down picture; YUY2 goes
// through the core's YUY2 to RGB converter.
Picture UnpackFrame(const uint8_t* pFrame, const VideoSpec& spec);

// Places pictures in a grid of `columns`, separated by `gap` pixels of dark grey.
Picture ContactSheet(const std::vector<const Picture*>& pics, uint32_t columns, uint32_t gap);
