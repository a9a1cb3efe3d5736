// Process-wide lookup tables of the YCbCr <-> RGB converters (full-range BT.601, 16.16 fixed point).
#pragma once

#include <cstdint>

// Clamp to 0 ... 255 by lookup: g_pRangeLimit points at entry 256, valid for indices -256 ... 511.
extern uint8_t g_RangeLimitTable[3 * 256];
extern const uint8_t* g_pRangeLimit;

// Chroma byte to RGB offset. g_CrToR and g_CbToB hold rounded whole offsets; the two green terms
// stay in 16.16 form (the rounding half lives in g_CbToG) so green is rounded once, after the sum.
// The four arrays lie one after another in g_YccToRgbTables, in this order.
extern int32_t g_YccToRgbTables[4][256];
extern int32_t (&g_CrToR)[256];
extern int32_t (&g_CbToB)[256];
extern int32_t (&g_CrToG)[256];
extern int32_t (&g_CbToG)[256];

// Eight sections of 256 products in 16.16 form, indexed by a colour byte.
enum : uint32_t {
    kRToY = 0 * 256,
    kGToY = 1 * 256,
    kBToY = 2 * 256,
    kRToCb = 3 * 256,
    kGToCb = 4 * 256,
    kBToCb = 5 * 256,
    kRToCr = kBToCb,  // blue-to-Cb and red-to-Cr share the coefficient one half
    kGToCr = 6 * 256,
    kBToCr = 7 * 256,
};
extern int32_t g_RgbToYccTable[8 * 256];

// Builds every table once per process; later calls return at once with the tables as they are.
void InitColourTables();

// The three builders InitColourTables runs, in this order. Each rewrites its tables with the same
// values every time, but unsynchronised: call them directly only while no converter runs.
void BuildRangeLimitTable();
void BuildYccToRgbTables();
void BuildRgbToYccTable();
