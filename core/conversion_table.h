// The fixed table that maps (input subtype, output subtype, same row order) to a frame converter.
#pragma once

#include <cstddef>

#include "core/convert_fn.h"
#include "core/subtypes.h"
#include "zorconv/conversion_table.h"

struct ConversionEntry {
    SubtypeId subtypeIn;
    SubtypeId subtypeOut;
    bool bSameOrientation;  // true: both frames store their rows in the same vertical order
    ConvertFn pfnConvert;
};

constexpr size_t kConversionTableRows = 50;

// Every pair of the inputs YUY2, RGB24, RGB32, ARGB32, RGB555 with the outputs YUY2, RGB24, RGB32,
// ARGB32, RGB565, same orientation first. Constant data: filled before any code of the module runs.
extern const ConversionEntry g_ConversionTable[kConversionTableRows];

const ConversionEntry* GetConversionTable(size_t* pCount);

// FindConverter (the first matching row) and ConverterName are public: zorconv/conversion_table.h.

// Whether a converter of the table keeps the row order (true in *pbSameOrientation) or reverses it
// (false). Returns false, leaving *pbSameOrientation alone, for a function the table does not hold.
bool FindConverterOrientation(ConvertFn pfn, bool* pbSameOrientation);
