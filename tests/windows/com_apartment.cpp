// Linked into every unit test that is cross-built for Windows. There, as in any Windows process,
// COM works only after the process has joined an apartment: the tests that create system objects
// (the memory allocator, the filter mapper) through CoCreateInstance would otherwise get
// CO_E_NOTINITIALIZED. The multithreaded apartment also covers the streaming threads the tests
// start, which never initialise COM themselves.
#include <gtest/gtest.h>
#include <objbase.h>

namespace {

class ComApartment : public ::testing::Environment {
public:
    void SetUp() override {
        m_hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_TRUE(SUCCEEDED(m_hr)) << "CoInitializeEx: 0x" << std::hex << static_cast<unsigned long>(m_hr);
    }
    void TearDown() override {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }

private:
    HRESULT m_hr = E_FAIL;
};

// Registered before main runs; GoogleTest owns and deletes the environment.
::testing::Environment* const g_comApartment = ::testing::AddGlobalTestEnvironment(new ComApartment);

}  // namespace
