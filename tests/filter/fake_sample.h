// A media sample over a buffer the test owns, for calling Transform with exact sizes, guard bytes
// around the data, chosen time results and a media type of its own.
#pragma once

#include <cstdint>

#include "baseclasses/baseclasses.h"
#include "platform/win32.h"

class CFakeSample : public IMediaSample {
public:
    // pData may be null; lSize is what GetSize reports and lLength what GetActualDataLength reports.
    CFakeSample(BYTE* pData, LONG lSize, LONG lLength);
    ~CFakeSample();

    // GetTime answers hrTime with the given times; S_OK, VFW_S_NO_STOP_TIME or VFW_E_SAMPLE_TIME_NOT_SET.
    void SetTimeResult(HRESULT hrTime, REFERENCE_TIME tStart, REFERENCE_TIME tStop);
    void SetMediaTimeResult(HRESULT hrTime, LONGLONG tStart, LONGLONG tStop);
    // A type GetMediaType hands out (a fresh copy each time).
    void CarryMediaType(const AM_MEDIA_TYPE& mt);

    // What Transform did to this sample, when it is the output.
    int m_cSetTime = 0;
    REFERENCE_TIME m_tSetStart = 0, m_tSetStop = 0;
    int m_cSetMediaTime = 0;
    LONGLONG m_tSetMediaStart = 0, m_tSetMediaStop = 0;
    int m_cSetMediaType = 0;
    CMediaType m_mtSet;
    int m_cSetActualDataLength = 0;
    LONG m_cRefs = 1;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;

private:
    BYTE* m_pData;
    LONG m_lSize, m_lLength;
    HRESULT m_hrTime = VFW_E_SAMPLE_TIME_NOT_SET;
    REFERENCE_TIME m_tStart = 0, m_tStop = 0;
    HRESULT m_hrMediaTime = VFW_E_MEDIA_TIME_NOT_SET;
    LONGLONG m_tMediaStart = 0, m_tMediaStop = 0;
    CMediaType m_mtCarried;
    bool m_bCarries = false;
};
