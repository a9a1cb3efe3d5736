// The shape of every frame converter, and the rules all of them follow.
#pragma once

#include <cstdint>

// Converts one whole frame in one call.
//
//   pSrc       the first byte of the source frame's first row, as it lies in memory
//   width      pixels per row, height: rows; either may be 0 (nothing is converted)
//   srcStride  bytes from the start of one source row to the start of the next
//   pDst       the first byte of the destination frame's first row
//   dstStride  the same for the destination
//
// Strides: positive, and at least one row's pixels (width times the layout's bytes per pixel, see
// SubtypeBytesPerPixel); any alignment and any padding. Each buffer holds height times its stride
// bytes. Source and destination must not overlap. Converters check none of this: they trust the
// caller, so a wrong size is a wrong memory access, not an error code.
//
// A converter writes the pixels of every destination row and leaves the rest of the row (the stride
// padding) as it was; CopyFrame and CopyFrameFlip are the exception and copy the first
// min(srcStride, dstStride) bytes of each row, padding included. A converter whose name ends in Flip
// writes source row r into destination row height - 1 - r.
//
// Converters keep no state and allocate nothing: any number of them may run at the same time on any
// threads, each on its own destination. The first conversion in a process builds the colour tables
// and picks the vector kernels from the processor's features, once and safely from any thread;
// whichever kernels run, the bytes are the same.
typedef void (*ConvertFn)(const uint8_t* pSrc, uint32_t width, uint32_t height, int32_t srcStride,
                          uint8_t* pDst, int32_t dstStride);
