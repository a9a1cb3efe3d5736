// How many bytes of each row a converter touches, so streaming can refuse samples too small for it.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/subtypes.h"
#include "platform/win32.h"

// The core's plain 16-byte form of a media subtype.
inline SubtypeId ToSubtypeId(const GUID& guid)
{
    static_assert(sizeof(GUID) == sizeof(SubtypeId::bytes), "a subtype id holds one GUID");
    SubtypeId id;
    std::memcpy(id.bytes, &guid, sizeof(id.bytes));
    return id;
}

struct FrameRows {
    uint64_t cbSrcRow; // bytes the converter reads from each source row
    uint64_t cbDstRow; // bytes the converter writes into each destination row
};

// Row sizes for a frame of the given width going from the input subtype to the output subtype.
// Returns false when either subtype is not a layout the converters know.
bool GetFrameRows(const GUID& subtypeIn, const GUID& subtypeOut, int32_t width, FrameRows* pRows);
