/*
 * Supplies the template table that the base classes' server routines search, together with the
 * objects and setup records it points to. Both classes share one creation function, which notes
 * its arguments in g_FakeCreate and then succeeds or fails as the mode there says. A test
 * therefore sets the mode before it calls the factory and reads the notes afterwards. Load hook
 * calls are kept in order in g_InitCalls.
 */
#include "fake_templates.h"

#include <mutex>

const CLSID CLSID_FakeOne = {0x0A1B2C3D, 0x4E5F, 0x6A7B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};
const CLSID CLSID_FakeTwo = {0xF1E2D3C4, 0xB5A6, 0x4978, {0x86, 0x95, 0xA4, 0xB3, 0xC2, 0xD1, 0xE0, 0xFF}};

FakeCreateState g_FakeCreate;
std::vector<InitCall> g_InitCalls;

STDMETHODIMP CFakeObject::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // A null ppv skips this branch and is left to the base class, as are all other interfaces.
    if (ppv && riid == IID_IPersist)
        return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CFakeObject::GetClassID(CLSID* pClsid)
{
    *pClsid = CLSID_FakeOne;
    return S_OK;
}

namespace {

// Factories may call the creation function from several threads at once.
std::mutex g_FakeCreateLock;

CUnknown* WINAPI CreateFake(LPUNKNOWN pUnk, HRESULT* phr)
{
    FakeCreate mode;
    {
        // The mode is copied under the lock, so objects are constructed without holding it and
        // parallel creations can overlap.
        std::lock_guard<std::mutex> guard(g_FakeCreateLock);
        ++g_FakeCreate.calls;
        g_FakeCreate.pUnkOuterSeen = pUnk;
        g_FakeCreate.hrSeen = *phr;
        mode = g_FakeCreate.mode;
    }
    switch (mode) {
    case FakeCreate::Succeed:
        return new CFakeObject(pUnk, phr);
    case FakeCreate::NullOnly:
        return nullptr;
    case FakeCreate::NullWithFailure:
        *phr = g_FakeCreate.hrFailure;
        return nullptr;
    case FakeCreate::ObjectWithFailure: {
        // The object is real and counted as live, so the caller has to destroy it when it sees the
        // failure code.
        CUnknown* p = new CFakeObject(pUnk, phr);
        *phr = g_FakeCreate.hrFailure;
        return p;
    }
    }
    return nullptr;
}

void WINAPI InitFake(BOOL bLoading, const CLSID* pClsid)
{
    g_InitCalls.push_back({bLoading, pClsid});
}

// The pin records below point into this array by position: the input pin takes entries 0 and 1,
// the output pin entry 2, and the broken pin entry 3, which has no major type. Reordering it
// changes all of them.
const AMOVIESETUP_MEDIATYPE kFakeTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
    {nullptr, &MEDIASUBTYPE_RGB32},
};
// These are writable arrays because the pin record's name field is a pointer to non-const
// characters.
WCHAR g_wszFakeIn[] = L"FakeIn";
WCHAR g_wszFakeOut[] = L"FakeOut";
const AMOVIESETUP_PIN kFakePins[] = {
    {g_wszFakeIn, TRUE, FALSE, TRUE, FALSE, &CLSID_FakeTwo, L"Elsewhere", 2, kFakeTypes},
    {g_wszFakeOut, FALSE, TRUE, FALSE, TRUE, nullptr, L"FakeIn", 1, kFakeTypes + 2},
};

} // namespace

// Records a mapper cannot take whole: a type without its major type, pins missing.
const AMOVIESETUP_PIN kBrokenPins[] = {
    {g_wszFakeOut, FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, kFakeTypes + 3},
};

const AMOVIESETUP_FILTER g_FakeSetupOne = {&CLSID_FakeOne, L"Fake one", 0x00654321, 2, kFakePins};
// In order: a pin with an incomplete media type, a count of two pins with no pin array, and a
// filter without a name.
const AMOVIESETUP_FILTER g_BrokenSetups[3] = {
    {&CLSID_FakeOne, L"Fake one", 0x00654321, 1, kBrokenPins},
    {&CLSID_FakeOne, L"Fake one", 0x00654321, 2, nullptr},
    {&CLSID_FakeOne, nullptr, 0x00654321, 0, nullptr},
};

// The first class has a load hook and a setup record, the second neither.
CFactoryTemplate g_Templates[] = {
    {L"Fake one", &CLSID_FakeOne, CreateFake, InitFake, &g_FakeSetupOne},
    {L"Fake two", &CLSID_FakeTwo, CreateFake, nullptr, nullptr},
};
// Must equal the number of entries in g_Templates, because the server routines use it as their
// loop bound.
int g_cTemplates = 2;
