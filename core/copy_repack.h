// Frame copies through the row copy kernel and RGB repacking one pixel a step, part of the public
// interface. CopyFrame makes one kernel call for the whole frame when the strides are equal, else
// one call per row of the smaller stride; CopyFrameFlip always goes row by row.
#pragma once

#include "zorconv/copy_repack.h"
