#include "filter/frame_rows.h"

bool GetFrameRows(const GUID& subtypeIn, const GUID& subtypeOut, int32_t width, FrameRows* pRows)
{
    const uint32_t bppIn = SubtypeBytesPerPixel(ToSubtypeId(subtypeIn));
    const uint32_t bppOut = SubtypeBytesPerPixel(ToSubtypeId(subtypeOut));
    if (!pRows || bppIn == 0 || bppOut == 0 || width < 0)
        return false;
    // A YUY2 group carries two pixels, so whenever YUY2 is on either side the converter handles whole
    // pairs only and an odd width leaves the last pixel of each row alone on both sides.
    uint64_t pixels = uint64_t(width);
    if (subtypeIn == MEDIASUBTYPE_YUY2 || subtypeOut == MEDIASUBTYPE_YUY2)
        pixels &= ~uint64_t(1);
    pRows->cbSrcRow = pixels * bppIn;
    pRows->cbDstRow = pixels * bppOut;
    return true;
}
