#include "filter/conv_filter.h"

STDMETHODIMP CConvFilter::SetThreadCount(LONG lThreads)
{
    CAutoLock lock(&m_csFilter);
    // The workers are started for the count when streaming starts; a change meanwhile would not
    // reach them, so it is refused rather than silently deferred.
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return m_threads.SetCount(lThreads);
}

STDMETHODIMP CConvFilter::GetThreadCount(LONG* plThreads)
{
    if (!plThreads)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *plThreads = m_threads.Count();
    return S_OK;
}
