// The runtime's filter mapper: one object answering IFilterMapper2 and IFilterMapper over a
// store kept in the registry, so that what one process registers every later process finds.
#pragma once

#include "platform/linux/runtime.h"

// Creates a filter mapper and returns the interface asked for.
HRESULT ZorCreateFilterMapper(REFIID riid, void** ppv);
