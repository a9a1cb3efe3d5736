#include "filter/conv_filter.h"
#include "filter/filter_ids.h"
#include "server/setup_data.h"

// The module's one creatable class. Constant data only: nothing runs for it at load.
CFactoryTemplate g_Templates[] = {
    {
        g_wszConvFilterName,         // m_Name
        &CLSID_ZorConvFilter,        // m_ClsID
        CConvFilter::CreateInstance, // m_lpfnNew
        nullptr,                     // m_lpfnInit
        &g_SetupFilter,              // m_pAMovieSetup_Filter
    },
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
