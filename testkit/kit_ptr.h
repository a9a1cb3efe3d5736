// A small owning pointer for COM interfaces, so tests and tools release what they hold on every path.
#pragma once

#include <utility>

#include "platform/win32.h"

template <class T>
class KitPtr {
public:
    KitPtr() = default;
    // Takes over a reference the caller already holds.
    explicit KitPtr(T* p) : m_p(p) {}
    KitPtr(const KitPtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    KitPtr(KitPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~KitPtr() { Reset(); }

    KitPtr& operator=(KitPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Adds a reference of its own to a pointer someone else keeps owning.
    static KitPtr Share(T* p)
    {
        if (p)
            p->AddRef();
        return KitPtr(p);
    }

    void Reset()
    {
        if (m_p) {
            T* p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }
    // For out parameters: drops what is held and hands out the slot.
    T** Out()
    {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
