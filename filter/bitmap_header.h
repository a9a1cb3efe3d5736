// Reading the bitmap header out of a video media type's format block.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// ALLOCATOR_PROPERTIES::cbBuffer and IMediaSample::GetSize are signed 32-bit, so no frame may be
// larger than this, in any layout the filter reads or proposes.
const uint64_t kMaxFrameBytes = 0x7FFFFFFF;

// Copies the BITMAPINFOHEADER of a FORMAT_VideoInfo, FORMAT_VideoInfo2, FORMAT_MPEGVideo or
// FORMAT_MPEG2Video block into *pbih. A null type, an unknown format type or a block too short to
// hold the header leaves *pbih unchanged.
void GetBitmapInfoHeader(const AM_MEDIA_TYPE* pmt, BITMAPINFOHEADER* pbih);

// The same, telling whether a header was found (and copied).
bool TryGetBitmapInfoHeader(const AM_MEDIA_TYPE* pmt, BITMAPINFOHEADER* pbih);

// Bytes of an uncompressed frame as the platform sizes bitmaps: rows padded to four bytes, times the
// absolute height. Computed in 64 bits, so a hostile header cannot wrap it; a width or bit count that
// is not positive gives 0.
uint64_t BitmapFrameBytes(int64_t width, int64_t height, uint32_t bitCount);
