#include "filter/conv_filter.h"

namespace {

// Filters this one never connects to directly, upstream or downstream: converters and decoders that
// would only bounce frames between layouts, and other instances of itself.
const GUID kRefusedPeerA = {0x04FE9017, 0xF873, 0x410E, {0x87, 0x1E, 0xAB, 0x91, 0x66, 0x1A, 0x4E, 0xF7}};
const GUID kRefusedPeerB = {0x9852A670, 0xF845, 0x491B, {0x9B, 0xE6, 0xEB, 0xD8, 0x41, 0xB8, 0xA6, 0x13}};

// Pointers rather than copies: the platform's class ids may live in another module's data.
const GUID* const kRefusedPeers[] = {
    &CLSID_AVIDec, &CLSID_Colour, &CLSID_ZorConvFilter, &kRefusedPeerA, &kRefusedPeerB,
};

} // namespace

HRESULT CConvFilter::CheckConnect(PIN_DIRECTION dir, IPin* pPin)
{
    // A peer that cannot tell who owns it is given the benefit of the doubt.
    if (!pPin)
        return S_OK;
    PIN_INFO info = {};
    if (FAILED(pPin->QueryPinInfo(&info)) || !info.pFilter)
        return S_OK;

    HRESULT hr = S_OK;
    CLSID clsid = {};
    if (SUCCEEDED(info.pFilter->GetClassID(&clsid))) {
        for (const GUID* pRefused : kRefusedPeers) {
            if (clsid == *pRefused) {
                hr = E_FAIL;
                break;
            }
        }
    }
    info.pFilter->Release();
    return hr;
}
