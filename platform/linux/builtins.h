// The classes the Linux runtime serves itself, without a module on disk: the filter mapper and
// the memory allocator. CoGetClassObject and CoCreateInstance try this hook before the registry.
#pragma once

#include <new>

#include "platform/linux/runtime.h"

// Hands out the class factory (or any interface of it) for a built-in class;
// CLASS_E_CLASSNOTAVAILABLE for every other class id.
HRESULT ZorGetBuiltinClassObject(REFCLSID clsid, REFIID iid, void** ppv);

// Makes one built-in object of class T (which starts with a reference of its own) and hands out
// the interface asked for; when the object cannot be made, or does not answer that interface, the
// caller gets a null pointer and the object is gone again.
template <class T>
HRESULT ZorCreateBuiltin(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    T* p = new (std::nothrow) T;
    if (!p)
        return E_OUTOFMEMORY;
    const HRESULT hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
}
