/*
 * Gives prepared answers to the getters and records what the setters receive, so that a test can
 * see how a caller treated the sample. Times and types that are set go into fields of their own: a
 * SetTime does not change what GetTime answers, nor SetMediaType what GetMediaType hands out. The
 * data length is different, since SetActualDataLength replaces the value that GetActualDataLength
 * reports.
 */
#include "fake_sample.h"

CFakeSample::CFakeSample(BYTE* pData, LONG lSize, LONG lLength)
    : m_pData(pData), m_lSize(lSize), m_lLength(lLength)
{
}

CFakeSample::~CFakeSample() = default;

void CFakeSample::SetTimeResult(HRESULT hrTime, REFERENCE_TIME tStart, REFERENCE_TIME tStop)
{
    m_hrTime = hrTime;
    m_tStart = tStart;
    m_tStop = tStop;
}

void CFakeSample::SetMediaTimeResult(HRESULT hrTime, LONGLONG tStart, LONGLONG tStop)
{
    m_hrMediaTime = hrTime;
    m_tMediaStart = tStart;
    m_tMediaStop = tStop;
}

void CFakeSample::CarryMediaType(const AM_MEDIA_TYPE& mt)
{
    // CMediaType copies the format block too, so the caller's type may go away afterwards.
    m_mtCarried = mt;
    m_bCarries = true;
}

STDMETHODIMP CFakeSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // A query for IMediaSample2 fails, so callers have to work through the IMediaSample methods.
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The count starts at 1 and nothing is deleted at 0; after balanced calls m_cRefs is 1 again.
STDMETHODIMP_(ULONG) CFakeSample::AddRef() { return ULONG(++m_cRefs); }
// The test owns the object on its stack; the count only shows that references balance.
STDMETHODIMP_(ULONG) CFakeSample::Release() { return ULONG(--m_cRefs); }

STDMETHODIMP CFakeSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pData;
    // A null buffer makes this the way to test a caller whose GetPointer fails.
    return m_pData ? S_OK : E_FAIL;
}

STDMETHODIMP_(LONG) CFakeSample::GetSize() { return m_lSize; }

STDMETHODIMP CFakeSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    // Only failure codes leave the outputs alone. VFW_S_NO_STOP_TIME is a success code, so both
    // times are written with it.
    if (FAILED(m_hrTime))
        return m_hrTime;
    *pStart = m_tStart;
    *pEnd = m_tStop;
    return m_hrTime;
}

STDMETHODIMP CFakeSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd)
{
    ++m_cSetTime;
    // A null pointer is recorded as -1, which tells a cleared time from a time of 0.
    m_tSetStart = pStart ? *pStart : -1;
    m_tSetStop = pEnd ? *pEnd : -1;
    return S_OK;
}

STDMETHODIMP CFakeSample::IsSyncPoint() { return S_FALSE; }
STDMETHODIMP CFakeSample::SetSyncPoint(BOOL) { return S_OK; }
STDMETHODIMP CFakeSample::IsPreroll() { return S_FALSE; }
STDMETHODIMP CFakeSample::SetPreroll(BOOL) { return S_OK; }
STDMETHODIMP_(LONG) CFakeSample::GetActualDataLength() { return m_lLength; }

STDMETHODIMP CFakeSample::SetActualDataLength(LONG lLen)
{
    ++m_cSetActualDataLength;
    m_lLength = lLen;
    return S_OK;
}

STDMETHODIMP CFakeSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = m_bCarries ? CreateMediaType(&m_mtCarried) : nullptr;
    // S_FALSE with a null pointer means no type is attached. With S_OK the caller owns the copy
    // and frees it with DeleteMediaType.
    return m_bCarries ? S_OK : S_FALSE;
}

STDMETHODIMP CFakeSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    ++m_cSetMediaType;
    // A null type is counted but leaves m_mtSet as it was.
    if (pMediaType)
        m_mtSet = *pMediaType;
    return S_OK;
}

STDMETHODIMP CFakeSample::IsDiscontinuity() { return S_FALSE; }
STDMETHODIMP CFakeSample::SetDiscontinuity(BOOL) { return S_OK; }

STDMETHODIMP CFakeSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd)
{
    // As in GetTime, a failure leaves the outputs unwritten; until SetMediaTimeResult is called
    // the answer is VFW_E_MEDIA_TIME_NOT_SET.
    if (FAILED(m_hrMediaTime))
        return m_hrMediaTime;
    *pStart = m_tMediaStart;
    *pEnd = m_tMediaStop;
    return m_hrMediaTime;
}

STDMETHODIMP CFakeSample::SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd)
{
    ++m_cSetMediaTime;
    m_tSetMediaStart = pStart ? *pStart : -1;
    m_tSetMediaStop = pEnd ? *pEnd : -1;
    return S_OK;
}
