// Tables of the colour standards. Every entry is an exact integer product of a coefficient of
// kColourCoefficients with a byte, so the converters only look up, add and shift.
#include "core/colour_standard.h"

#include <cstring>
#include <mutex>

#include "core/colour_tables.h"

namespace {

// Clamp by lookup over -512 ... 767, entry 512 holding 0.
uint8_t g_WideRangeLimit[5 * 256];
StandardTables g_Tables[kColourStandardCount];
std::once_flag g_once;

void Build(const ColourCoefficients& k, StandardTables& t) {
    for (int c = 0; c < 256; ++c) {
        const int32_t x = c - 128;
        t.yToRgb[c] = k.ys * (c - k.yo) + 32768;
        t.crToR[c] = k.rv * x;
        t.cbToB[c] = k.bu * x;
        t.cbToG[c] = -k.gu * x;
        t.crToG[c] = -k.gv * x;
        t.rgbToYcc[kRToY + c] = k.yr * c;
        t.rgbToYcc[kGToY + c] = k.yg * c;
        t.rgbToYcc[kBToY + c] = k.yb * c + (k.yo << 16) + 32768;
        t.rgbToYcc[kRToCb + c] = k.ur * c;
        t.rgbToYcc[kGToCb + c] = k.ug * c;
        t.rgbToYcc[kBToCb + c] = k.ub * c + (128 << 16) + 32767;
        t.rgbToYcc[kGToCr + c] = k.vg * c;
        t.rgbToYcc[kBToCr + c] = k.vb * c;
    }
    t.clamp = g_WideRangeLimit + 512;
}

}  // namespace

// Blue-to-Cb and red-to-Cr share one section, as in the filter's table.
static_assert(kColourCoefficients[0].ub == kColourCoefficients[0].vr && kColourCoefficients[1].ub == kColourCoefficients[1].vr &&
                  kColourCoefficients[2].ub == kColourCoefficients[2].vr && kColourCoefficients[3].ub == kColourCoefficients[3].vr,
              "ub and vr must be equal");

const StandardTables& GetStandardTables(uint32_t index) {
    std::call_once(g_once, [] {
        std::memset(g_WideRangeLimit, 0, 512);
        for (int i = 0; i < 256; ++i)
            g_WideRangeLimit[512 + i] = uint8_t(i);
        std::memset(g_WideRangeLimit + 768, 255, 512);
        for (uint32_t i = 0; i < kColourStandardCount; ++i)
            Build(kColourCoefficients[i], g_Tables[i]);
    });
    return g_Tables[index < kColourStandardCount ? index : 0];
}

const StandardTables& GetStandardTables(ColourStandard s) { return GetStandardTables(ColourStandardIndex(s)); }
