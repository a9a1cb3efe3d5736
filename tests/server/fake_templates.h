// A template table of the test's own for the base classes' server routines: two classes whose
// creation function can be told to fail in each of the ways a real one can.
#pragma once

#include <vector>

#include "baseclasses/baseclasses.h"

// {0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}, {F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0FF}
extern const CLSID CLSID_FakeOne;
extern const CLSID CLSID_FakeTwo;
extern const AMOVIESETUP_FILTER g_FakeSetupOne;
extern const AMOVIESETUP_FILTER g_BrokenSetups[3];

enum class FakeCreate {
    Succeed,          // a live object, result code untouched
    NullOnly,         // no object, result code untouched (the object could not be allocated)
    NullWithFailure,  // no object, result code set to a failure
    ObjectWithFailure // an object and a failure in the result code
};

// What the creation function does next, and what it was last given.
struct FakeCreateState {
    FakeCreate mode = FakeCreate::Succeed;
    HRESULT hrFailure = E_ACCESSDENIED;
    int calls = 0;
    LPUNKNOWN pUnkOuterSeen = nullptr;
    HRESULT hrSeen = E_FAIL;
};
extern FakeCreateState g_FakeCreate;

struct InitCall {
    BOOL bLoading;
    const CLSID* pClsid;
};
extern std::vector<InitCall> g_InitCalls;

// The object the fake classes create: answers IUnknown and IPersist only.
class CFakeObject : public CUnknown, public IPersist {
public:
    CFakeObject(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown("Fake object", pUnk, phr) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetClassID(CLSID* pClsid) override;
};
