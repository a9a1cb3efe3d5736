/*
 * Writes a PNG as a signature and three chunks: IHDR, a single IDAT and an empty IEND. The rows
 * are first gathered in one buffer with their filter bytes, then copied into a second one as a
 * zlib stream, so both hold about the whole picture at once. Chunk frames each part with its
 * length and CRC, while the Adler-32 at the end of the stream covers the gathered rows before
 * wrapping.
 */
#include "tools/zorconv/png_writer.h"

#include <cstring>

namespace {

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

// Writes one chunk: length, type, data, CRC over type and data.
void Chunk(COutputFile& out, const char* type, const uint8_t* data, size_t n) {
    uint8_t head[8];
    PutBe32(head, uint32_t(n));
    std::memcpy(head + 4, type, 4);
    out.Write(head, 8);
    out.Write(data, n);
    uint32_t crc = Crc32(Crc32(0, head + 4, 4), data, n);
    uint8_t tail[4];
    PutBe32(tail, crc);
    out.Write(tail, 4);
}

}  // namespace

// Pass 0 to start, or an earlier result to carry on: the inversion on entry undoes the one on
// return. Chunk uses this to run one CRC across type and data.
uint32_t Crc32(uint32_t crc, const uint8_t* p, size_t n) {
    static uint32_t table[256];
    // Entry 0 is 0 even in a filled table, so entry 1 tells whether it has been built.
    if (!table[1]) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Adler32(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (size_t i = 0; i < n; ++i) {
        // Reducing at each byte keeps both sums below 65521, so each fits its 16-bit half.
        // Starting from 1, a single byte of 1 gives 0x00020002.
        a = (a + p[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void WritePng(COutputFile& out, uint32_t width, uint32_t height, const uint8_t* rgb) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.Write(kSignature, 8);
    uint8_t ihdr[13] = {};
    PutBe32(ihdr, width);
    PutBe32(ihdr + 4, height);
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // truecolour
    Chunk(out, "IHDR", ihdr, sizeof ihdr);

    // The image data: every row behind a filter byte 0, in a zlib stream of stored blocks.
    const size_t rowBytes = size_t(width) * 3 + 1;
    std::vector<uint8_t> raw(rowBytes * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw[y * rowBytes] = 0;
        std::memcpy(&raw[y * rowBytes + 1], rgb + size_t(y) * width * 3, rowBytes - 1);
    }
    std::vector<uint8_t> z{0x78, 0x01};
    size_t pos = 0;
    do {
        // A stored block has a 16-bit length. A 200 x 200 picture has 601 * 200 = 120200 bytes and
        // splits into blocks of 65535 and 54665, the second marked last.
        const size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // The length is followed by its complement, low byte first again.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint8_t adler[4];
    PutBe32(adler, Adler32(1, raw.data(), raw.size()));
    z.insert(z.end(), adler, adler + 4);
    Chunk(out, "IDAT", z.data(), z.size());
    Chunk(out, "IEND", nullptr, 0);
}
