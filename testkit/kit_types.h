// Media types for test graphs: uncompressed video frames with a whole VIDEOINFOHEADER.
#pragma once

#include <cstdint>

#include "baseclasses/baseclasses.h"
#include "platform/win32.h"

// Bits per pixel of a layout as its bitmap header states it; 0 for a subtype that is not one of
// YUY2, RGB24, RGB32, ARGB32, RGB555, RGB565.
WORD KitBitCount(const GUID& subtype);

// "YUY2", "RGB24", ... or "?" for any other subtype.
const char* KitSubtypeName(const GUID& subtype);

// Bytes of one row of the frame as the platform sizes bitmaps (padded to four bytes).
uint32_t KitRowBytes(const GUID& subtype, LONG width);

// A MEDIATYPE_Video / FORMAT_VideoInfo type of the given layout and size. biSizeImage is the
// platform's size for the frame unless cbImage is given (pass a value >= 0); the sample size
// follows biSizeImage.
CMediaType KitVideoType(const GUID& subtype, LONG width, LONG height, LONG cbImage = -1);

// The bitmap header inside a FORMAT_VideoInfo type; null when the block is missing or short.
BITMAPINFOHEADER* KitHeaderOf(CMediaType& mt);
const BITMAPINFOHEADER* KitHeaderOf(const AM_MEDIA_TYPE& mt);
