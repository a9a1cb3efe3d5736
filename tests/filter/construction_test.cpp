// Construction when a pin cannot be allocated: the result code says E_OUTOFMEMORY and the filter
// keeps no pin that was not built with a success code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "probe.h"

namespace {

// While armed, the nothrow allocation of the given size fails at the given occurrence (0: first).
size_t g_failSize = 0;
int g_failAt = -1;
int g_seen = 0;

void Arm(size_t size, int occurrence)
{
    g_failSize = size;
    g_failAt = occurrence;
    g_seen = 0;
}

void Disarm()
{
    g_failAt = -1;
}

} // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (g_failAt >= 0 && size == g_failSize && g_seen++ == g_failAt)
        return nullptr;
    return std::malloc(size ? size : 1);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void* operator new(size_t size)
{
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

TEST(Construction, PinAllocationFailures)
{
    const bool bSameSize = sizeof(CTransformOutputPin) == sizeof(CTransformInputPin);
    struct {
        const char* name;
        size_t size;
        int occurrence;
        bool bOutputKept, bInputKept;
    } const cases[] = {
        // The output pin is created first; after its failure the input pin is built and destroyed.
        {"output pin", sizeof(CTransformOutputPin), 0, false, false},
        {"input pin", sizeof(CTransformInputPin), bSameSize ? 1 : 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = S_OK;
        Arm(c.size, c.occurrence);
        CConvProbe* pFilter = new CConvProbe(&hr);
        Disarm();
        pFilter->AddRef();
        EXPECT_EQ(E_OUTOFMEMORY, hr);
        EXPECT_EQ(c.bOutputKept, pFilter->OutputPin() != nullptr);
        EXPECT_EQ(c.bInputKept, pFilter->InputPin() != nullptr);
        pFilter->Release();
        EXPECT_EQ(0, CBaseObject::ObjectsActive());
    }
}

// Creation through the factory's function: null only when the object itself cannot be allocated,
// the result code then untouched.
TEST(Construction, CreateInstanceWithoutMemory)
{
    HRESULT hr = S_OK;
    Arm(sizeof(CConvFilter), 0);
    CUnknown* pUnk = CConvFilter::CreateInstance(nullptr, &hr);
    Disarm();
    EXPECT_EQ(nullptr, pUnk);
    EXPECT_EQ(S_OK, hr);
}
