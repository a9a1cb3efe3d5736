#include "server/setup_data.h"

#include "filter/filter_ids.h"

// The input pin registers the first five entries, the output pin all six: RGB565 is registered as
// an output type only.
const AMOVIESETUP_MEDIATYPE g_SetupMediaTypes[6] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
};

// The pin record's name field is not const; the mapper only reads it.
static WCHAR g_wszSetupInputPin[] = L"ZorVideoInput";
static WCHAR g_wszSetupOutputPin[] = L"ZorVideoOutput";

// Registered pin names, not the names the pins carry at run time; each names the other as the
// pin it connects to.
const AMOVIESETUP_PIN g_SetupPins[2] = {
    {
        g_wszSetupInputPin,  // strName
        FALSE,               // bRendered
        FALSE,               // bOutput
        FALSE,               // bZero
        FALSE,               // bMany
        &CLSID_NULL,         // clsConnectsToFilter
        g_wszSetupOutputPin, // strConnectsToPin
        5,                   // nMediaTypes
        g_SetupMediaTypes,   // lpMediaType
    },
    {
        g_wszSetupOutputPin, // strName
        FALSE,               // bRendered
        TRUE,                // bOutput
        FALSE,               // bZero
        FALSE,               // bMany
        &CLSID_NULL,         // clsConnectsToFilter
        g_wszSetupInputPin,  // strConnectsToPin
        6,                   // nMediaTypes
        g_SetupMediaTypes,   // lpMediaType
    },
};

// Just above normal merit, so that a graph builder tries this filter before the ordinary ones.
const AMOVIESETUP_FILTER g_SetupFilter = {
    &CLSID_ZorConvFilter, // clsID
    g_wszConvFilterName,  // strName
    MERIT_NORMAL + 1,     // dwMerit
    2,                    // nPins
    g_SetupPins,          // lpPin
};
