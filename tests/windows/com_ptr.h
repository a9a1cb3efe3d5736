// The smallest owner of a COM interface pointer the test programs need: released on every path.
#pragma once

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { Reset(); }

    void Reset() {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }
    // For out parameters: drops what was held first.
    T** operator&() {
        Reset();
        return &m_p;
    }
    void** Out() { return reinterpret_cast<void**>(&*this); }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
