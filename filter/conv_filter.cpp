#include "filter/conv_filter.h"

#include <cstring>
#include <new>

CUnknown* WINAPI CConvFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    return new (std::nothrow) CConvFilter(pUnk, phr);
}

CConvFilter::CConvFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CTransformFilter(nullptr, pUnk, CLSID_ZorConvFilter)
{
    HRESULT hrLocal = S_OK;
    if (!phr)
        phr = &hrLocal;

    // The output pin is built first; either pin is kept only if the result code is still a success
    // once it exists, so a half-built filter owns nothing the factory has to know about.
    if (SUCCEEDED(*phr)) {
        CTransformOutputPin* pOutput =
            new (std::nothrow) CTransformOutputPin(nullptr, this, phr, g_wszConvOutputPin);
        if (!pOutput)
            *phr = E_OUTOFMEMORY;
        else if (FAILED(*phr))
            delete pOutput;
        else
            m_pOutput = pOutput;

        CTransformInputPin* pInput =
            new (std::nothrow) CTransformInputPin(nullptr, this, phr, g_wszConvInputPin);
        if (!pInput)
            *phr = E_OUTOFMEMORY;
        else if (FAILED(*phr))
            delete pInput;
        else
            m_pInput = pInput;
    }

    std::memset(&m_bihIn, 0, sizeof(m_bihIn));
    std::memset(&m_bihOut, 0, sizeof(m_bihOut));
    m_lWidth = 0;
    m_lAbsHeight = 0;
    m_pfnConvert = nullptr;
    m_cbSrcRow = 0;
    m_cbDstRow = 0;

    DbgTrace("Create ConvFilter\n");

    // Shared by every filter of the process; rebuilding them yields the values they already hold.
    InitColourTables();
    SelectRowCopy();
}

CConvFilter::~CConvFilter()
{
    DbgTrace("Remove ConvFilter\n");
}

STDMETHODIMP CConvFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IConvFilterThreads)
        return GetInterface(static_cast<IConvFilterThreads*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}
