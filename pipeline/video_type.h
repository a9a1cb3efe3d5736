// Media types of the frames a pipeline carries: uncompressed video with a VIDEOINFOHEADER.
#pragma once

#include <cstdint>

#include "baseclasses/baseclasses.h"

// Bits per pixel of the layouts the pipeline carries (YUY2, UYVY, NV12, I420, YV12, RGB24, RGB32,
// ARGB32, RGB555, RGB565); 0 for any other subtype.
WORD PipelineBitCount(const GUID& subtype);

// Bytes of a frame as the platform sizes bitmaps, rows padded to four bytes; a 4:2:0 frame's planes
// without padding (width x height, then two chroma planes' worth of ceil(width / 2) x
// ceil(height / 2)). 0 for an unknown subtype or a width that is not positive.
uint64_t PipelineFrameBytes(const GUID& subtype, LONG width, LONG height);

// A MEDIATYPE_Video / FORMAT_VideoInfo type. The height carries the row order as bitmaps do
// (negative: top-down); RGB565 states its masks after the header. E_OUTOFMEMORY when the format
// block cannot be had, E_INVALIDARG for an unknown subtype or a frame above 2 GiB.
HRESULT MakePipelineVideoType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME rtFrame, CMediaType* pmt);

// Sizes an allocator for frames of cbFrame bytes: what pProps asks for, raised to at least one
// buffer of cbFrame bytes, an alignment of 1 and no prefix. S_OK when the allocator grants it all,
// E_FAIL when it grants less or cbFrame is not positive.
HRESULT SetFrameBuffers(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps, LONG cbFrame);

// The negotiation of a pin that carries exactly one type: S_OK for that type and S_FALSE for any
// other; proposes it at position 0 and nothing after.
HRESULT CheckOnlyType(const CMediaType& mtOnly, const CMediaType* pmt);
HRESULT ProposeOnlyType(const CMediaType& mtOnly, int iPosition, CMediaType* pmt);
