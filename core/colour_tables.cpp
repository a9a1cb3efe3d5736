// Colour tables.
//
// YCbCr to RGB, with x = Cb - 128 and z = Cr - 128:
//   R = Y + 1.402 z,  G = Y - 0.34414 x - 0.71414 z,  B = Y + 1.772 x.
// The coefficients times 65536, rounded: 91881, 22554, 46802, 116130. Red and blue offsets are
// stored as (c·k + 32768) >> 16, rounded halves up. Green needs two products, so they stay
// scaled and the half (32768) rides in g_CbToG: the converter adds the two, shifts once.
//
// RGB to YCbCr:
//   Y  =  0.299 R + 0.587 G + 0.114 B
//   Cb = -0.16874 R - 0.33126 G + 0.5 B + 128
//   Cr =  0.5 R - 0.41869 G - 0.08131 B + 128
// Times 65536: 19595, 38470, 7471; 11059, 21709, 32768; 32768, 27439, 5329. The luma weights sum
// to exactly 65536 and each chroma row to 0, so no sum leaves 0 ... 255 after the shift and the
// converters need no clamp. 32768 in BToY rounds Y; the chroma offset (128 << 16) + 32767 is one
// unit short of a half so the largest sum, 16777215, still gives 255.
//
// Every table is filled by stepping an accumulator, which is exact integer arithmetic.
#include "core/colour_tables.h"

#include <cstring>
#include <mutex>

static_assert((-1 >> 16) == -1, "colour math needs arithmetic right shifts of negative values");

uint8_t g_RangeLimitTable[3 * 256];
const uint8_t* g_pRangeLimit = nullptr;

int32_t g_YccToRgbTables[4][256];
int32_t (&g_CrToR)[256] = g_YccToRgbTables[0];
int32_t (&g_CbToB)[256] = g_YccToRgbTables[1];
int32_t (&g_CrToG)[256] = g_YccToRgbTables[2];
int32_t (&g_CbToG)[256] = g_YccToRgbTables[3];

int32_t g_RgbToYccTable[8 * 256];

void BuildRangeLimitTable() {
    g_pRangeLimit = g_RangeLimitTable + 256;
    std::memset(g_RangeLimitTable, 0, 256);
    for (int i = 0; i < 256; ++i)
        g_RangeLimitTable[256 + i] = uint8_t(i);
    std::memset(g_RangeLimitTable + 512, 255, 256);
}

void BuildYccToRgbTables() {
    // Accumulators start at x = -128 (c = 0).
    int32_t r = -11728000, b = -14831872, gr = 5990656, gb = 2919680;
    for (int c = 0; c < 256; ++c) {
        g_CrToR[c] = r >> 16;
        g_CbToB[c] = b >> 16;
        g_CrToG[c] = gr;
        g_CbToG[c] = gb;
        r += 91881;
        b += 116130;
        gr -= 46802;
        gb -= 22554;
    }
}

void BuildRgbToYccTable() {
    static const int32_t kStep[8] = {19595, 38470, 7471, -11059, -21709, 32768, -27439, -5329};
    int32_t acc[8] = {0, 0, 32768, 0, 0, 8421375, 0, 0};
    for (int v = 0; v < 256; ++v) {
        for (int s = 0; s < 8; ++s) {
            g_RgbToYccTable[s * 256 + v] = acc[s];
            acc[s] += kStep[s];
        }
    }
}

void InitColourTables() {
    // Filters call this at every construction, possibly while another filter converts: building
    // once keeps those readers free of concurrent writes.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        BuildRangeLimitTable();
        BuildYccToRgbTables();
        BuildRgbToYccTable();
    });
}
