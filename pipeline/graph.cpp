/*
 * Records lParam1 of the two error events as the failure; others are accepted and ignored.
 */
#include "pipeline/graph.h"

STDMETHODIMP CPipelineGraph::Notify(LONG lEventCode, LONG_PTR lParam1, LONG_PTR)
{
    if (m_pStatus && (lEventCode == EC_ERRORABORT || lEventCode == EC_STREAM_ERROR_STOPPED))
        m_pStatus->Fail(HRESULT(lParam1), "a filter stopped the stream");
    return S_OK;
}
