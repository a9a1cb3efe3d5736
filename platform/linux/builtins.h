// The classes the Linux runtime serves itself, without a module on disk: the filter mapper and
// the memory allocator. CoGetClassObject and CoCreateInstance try this hook before the registry.
#pragma once

#include "platform/linux/runtime.h"

// Hands out the class factory (or any interface of it) for a built-in class;
// CLASS_E_CLASSNOTAVAILABLE for every other class id.
HRESULT ZorGetBuiltinClassObject(REFCLSID clsid, REFIID iid, void** ppv);
