// The objects the filter mapper hands out: monikers for its entries with their enumerator, and
// the older interface's enumerator of REGFILTER records.
#pragma once

#include <vector>

#include "platform/linux/mapper_store.h"

// A moniker naming one entry: BindToObject creates the filter, BindToStorage gives a property
// bag with "CLSID", "FriendlyName" and "Merit".
HRESULT ZorCreateFilterMoniker(const ZorFilterEntry& entry, IMoniker** ppMoniker);
// Enumerates monikers of the given entries in the given order.
HRESULT ZorCreateMonikerEnum(const std::vector<ZorFilterEntry>& entries, IEnumMoniker** ppEnum);
// Enumerates REGFILTER records of the given entries in the given order.
HRESULT ZorCreateRegFilterEnum(const std::vector<ZorFilterEntry>& entries, IEnumRegFilters** ppEnum);
