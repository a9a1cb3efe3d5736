/*
 * Pairs each supported input and output format with the frame converter that handles it, once for
 * frames in the same row order and once for opposite orders. A format lookup yields a plain
 * function pointer; two reverse lookups start from such a pointer and recover its row order or its
 * printable name. All lookups are linear scans over constant data, so they take no lock and need
 * no set-up call.
 */
#include "core/conversion_table.h"

#include "core/copy_repack.h"
#include "core/rgb_to_yuy2.h"
#include "core/yuy2_to_rgb.h"

// One format pair becomes two adjacent rows, the order-keeping one first; 25 pairs fill the 50
// rows the array size demands. With fewer pairs the tail would be zero-filled rows holding a null
// converter.
#define ROWS(in, out, fnSame, fnFlip) {in, out, true, fnSame}, {in, out, false, fnFlip}

// ARGB32 shares the RGB32 converters, so one function can stand in several rows, but always with
// the same orientation flag.
const ConversionEntry g_ConversionTable[kConversionTableRows] = {
    ROWS(kSubtypeYuy2, kSubtypeYuy2, CopyFrame, CopyFrameFlip),
    ROWS(kSubtypeYuy2, kSubtypeRgb24, Yuy2ToRgb24, Yuy2ToRgb24Flip),
    ROWS(kSubtypeYuy2, kSubtypeRgb32, Yuy2ToRgb32, Yuy2ToRgb32Flip),
    ROWS(kSubtypeYuy2, kSubtypeArgb32, Yuy2ToRgb32, Yuy2ToRgb32Flip),
    ROWS(kSubtypeYuy2, kSubtypeRgb565, Yuy2ToRgb565, Yuy2ToRgb565Flip),

    ROWS(kSubtypeRgb24, kSubtypeYuy2, Rgb24ToYuy2, Rgb24ToYuy2Flip),
    ROWS(kSubtypeRgb24, kSubtypeRgb24, CopyFrame, CopyFrameFlip),
    ROWS(kSubtypeRgb24, kSubtypeRgb32, Rgb24ToRgb32, Rgb24ToRgb32Flip),
    ROWS(kSubtypeRgb24, kSubtypeArgb32, Rgb24ToRgb32, Rgb24ToRgb32Flip),
    ROWS(kSubtypeRgb24, kSubtypeRgb565, Rgb24ToRgb565, Rgb24ToRgb565Flip),

    ROWS(kSubtypeRgb32, kSubtypeYuy2, Rgb32ToYuy2, Rgb32ToYuy2Flip),
    ROWS(kSubtypeRgb32, kSubtypeRgb32, CopyFrame, CopyFrameFlip),
    ROWS(kSubtypeRgb32, kSubtypeRgb24, Rgb32ToRgb24, Rgb32ToRgb24Flip),
    ROWS(kSubtypeRgb32, kSubtypeArgb32, CopyFrame, CopyFrameFlip),
    ROWS(kSubtypeRgb32, kSubtypeRgb565, Rgb32ToRgb565, Rgb32ToRgb565Flip),

    ROWS(kSubtypeArgb32, kSubtypeYuy2, Rgb32ToYuy2, Rgb32ToYuy2Flip),
    ROWS(kSubtypeArgb32, kSubtypeRgb32, CopyFrame, CopyFrameFlip),
    ROWS(kSubtypeArgb32, kSubtypeRgb24, Rgb32ToRgb24, Rgb32ToRgb24Flip),
    ROWS(kSubtypeArgb32, kSubtypeArgb32, CopyFrame, CopyFrameFlip),
    ROWS(kSubtypeArgb32, kSubtypeRgb565, Rgb32ToRgb565, Rgb32ToRgb565Flip),

    ROWS(kSubtypeRgb555, kSubtypeYuy2, Rgb555ToYuy2, Rgb555ToYuy2Flip),
    ROWS(kSubtypeRgb555, kSubtypeRgb24, Rgb555ToRgb24, Rgb555ToRgb24Flip),
    ROWS(kSubtypeRgb555, kSubtypeRgb32, Rgb555ToRgb32, Rgb555ToRgb32Flip),
    ROWS(kSubtypeRgb555, kSubtypeArgb32, Rgb555ToRgb32, Rgb555ToRgb32Flip),
    ROWS(kSubtypeRgb555, kSubtypeRgb565, Rgb555ToRgb565, Rgb555ToRgb565Flip),
};

#undef ROWS

const ConversionEntry* GetConversionTable(size_t* pCount) {
    if (pCount)
        *pCount = kConversionTableRows;
    return g_ConversionTable;
}

// Gives null for a pair without a row, such as RGB555 to RGB555.
ConvertFn FindConverter(const SubtypeId& in, const SubtypeId& out, bool bSameOrientation) {
    for (const ConversionEntry& e : g_ConversionTable) {
        if (e.subtypeIn == in && e.subtypeOut == out && e.bSameOrientation == bSameOrientation)
            return e.pfnConvert;
    }
    return nullptr;
}

bool FindConverterOrientation(ConvertFn pfn, bool* pbSameOrientation) {
    // A converter serves one orientation only: the Flip variants reverse, the others keep.
    for (const ConversionEntry& e : g_ConversionTable) {
        // A null pointer never matches, even if a row held one.
        if (pfn && e.pfnConvert == pfn) {
            if (pbSameOrientation)
                *pbSameOrientation = e.bSameOrientation;
            return true;
        }
    }
    return false;
}

const char* ConverterName(ConvertFn pfn) {
// NAME(CopyFrame) yields CopyFrame and CopyFrameFlip; the adjacent string literals join into
// "CopyFrameFlip".
#define NAME(fn) {fn, #fn}, {fn##Flip, #fn "Flip"}
    static const struct {
        ConvertFn pfn;
        const char* pszName;
    } kNames[] = {
        NAME(CopyFrame),     NAME(Yuy2ToRgb32),   NAME(Yuy2ToRgb24),   NAME(Yuy2ToRgb565),
        NAME(Rgb24ToYuy2),   NAME(Rgb32ToYuy2),   NAME(Rgb555ToYuy2),  NAME(Rgb24ToRgb32),
        NAME(Rgb24ToRgb565), NAME(Rgb32ToRgb24),  NAME(Rgb32ToRgb565), NAME(Rgb555ToRgb32),
        NAME(Rgb555ToRgb24), NAME(Rgb555ToRgb565),
    };
#undef NAME
    for (const auto& n : kNames) {
        if (n.pfn == pfn)
            return n.pszName;
    }
    // A converter added to the table but not to kNames ends here, as does a null pointer.
    return nullptr;
}
