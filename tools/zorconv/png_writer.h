// A small PNG encoder for the demo's pictures: 8-bit RGB, deflate "stored" blocks (no compression),
// so it needs no library.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/zorconv/byte_io.h"

// rgb: height rows of width R, G, B triples, top row first.
void WritePng(COutputFile& out, uint32_t width, uint32_t height, const uint8_t* rgb);

uint32_t Crc32(uint32_t crc, const uint8_t* p, size_t n);
uint32_t Adler32(uint32_t adler, const uint8_t* p, size_t n);
