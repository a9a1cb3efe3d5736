/*
 * Queues arriving samples on the streaming thread and consumes them on a writing thread, with the
 * stream status shared between the two. Active opens the queue and starts the writer; Inactive
 * closes it, joins the writer and drains what is left. A null entry in the queue marks the end of
 * the stream. A failure in the writer is recorded in the status, where Receive sees it and turns
 * further samples away.
 */
#include "pipeline/file_sink.h"

#include <new>

#include "pipeline/filter_create.h"
#include "pipeline/pool_allocator.h"
#include "pipeline/video_type.h"

CFileSinkPin::CFileSinkPin(CFileSink* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(TEXT("pipeline sink pin"), pFilter, pLock, phr, L"In"), m_pSink(pFilter)
{
    if (phr && FAILED(*phr))
        return;
    const HRESULT hr = CPoolAllocator::Create(CPoolAllocator::kMinBuffers, &m_pPool);
    if (FAILED(hr) && phr)
        *phr = hr;
}

CFileSinkPin::~CFileSinkPin()
{
    // Closing lets the writer leave its loop, so the join can return. Draining follows, when no
    // other thread takes from the queue.
    m_queue.Close();
    if (m_writer.joinable())
        m_writer.join();
    m_queue.Drain();
    if (m_pPool)
        m_pPool->Release();
}

HRESULT CFileSinkPin::CheckMediaType(const CMediaType* pmt)
{
    return CheckOnlyType(m_pSink->m_mt, pmt);
}

HRESULT CFileSinkPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    return ProposeOnlyType(m_pSink->m_mt, iPosition, pmt);
}

STDMETHODIMP CFileSinkPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = nullptr;
    if (!m_pPool)
        return VFW_E_NO_ALLOCATOR;
    m_pPool->AddRef();
    *ppAllocator = m_pPool;
    return S_OK;
}

STDMETHODIMP CFileSinkPin::Receive(IMediaSample* pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // The base class checks the streaming state first; its S_FALSE, for example during a flush, is
    // passed on as it is.
    if (hr != S_OK)
        return hr;
    // After a failure downstream of this pin nothing more is written: tell upstream to stop.
    if (m_pSink->m_pStatus->Current() == CStreamStatus::State::Failed)
        return S_FALSE;
    // This reference belongs to the queue entry and keeps the buffer from being reused until
    // WriteLoop releases it. If the push is refused it is given back here.
    pSample->AddRef();
    if (!m_queue.Push(pSample)) {
        pSample->Release();
        return VFW_E_WRONG_STATE;
    }
    return S_OK;
}

STDMETHODIMP CFileSinkPin::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // The null goes behind the frames already queued, so the stream completes only after they have
    // been handled.
    return m_queue.Push(nullptr) ? S_OK : VFW_E_WRONG_STATE;
}

STDMETHODIMP CFileSinkPin::BeginFlush()
{
    const HRESULT hr = CBaseInputPin::BeginFlush();
    // The base class marks the pin as flushing first, so Receive turns new samples away before the
    // queue is emptied.
    m_queue.Drain();
    return hr;
}

HRESULT CFileSinkPin::Active()
{
    if (m_writer.joinable())
        return S_OK;
    ALLOCATOR_PROPERTIES props = {};
    if (!m_pAllocator || FAILED(m_pAllocator->GetProperties(&props)) || props.cBuffers < 1)
        return VFW_E_NO_ALLOCATOR;
    // One more slot than there are buffers: with 3 buffers the queue takes 3 samples and still has
    // room for the end mark.
    m_queue.Open(size_t(props.cBuffers) + 1);
    try {
        m_writer = std::thread(&CFileSinkPin::WriteLoop, this);
    } catch (const std::exception&) {
        m_queue.Close();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CFileSinkPin::Inactive()
{
    m_queue.Close();
    if (m_writer.joinable())
        m_writer.join();
    m_queue.Drain();
    return CBaseInputPin::Inactive();
}

void CFileSinkPin::WriteLoop()
{
    CStreamStatus* pStatus = m_pSink->m_pStatus;
    bool bFailed = false;
    IMediaSample* pSample = nullptr;
    while (m_queue.Pop(&pSample)) {
        if (!pSample) {
            if (!bFailed)
                pStatus->Complete();
            // The loop goes on after an end mark; it ends when Pop returns false.
            continue;
        }
        if (!bFailed) {
            BYTE* pData = nullptr;
            pSample->GetPointer(&pData);
            const LONG cbData = pSample->GetActualDataLength();
            try {
                if (!pData || cbData < 0 || cbData > pSample->GetSize())
                    throw PipelineError(VFW_E_BUFFER_OVERFLOW, "the conversion filter delivered a sample whose length "
                                                               "exceeds its buffer");
                m_pSink->m_pConsumer->ConsumeFrame(pData, size_t(cbData));
                pStatus->AddConsumed();
            } catch (...) {
                // The exception is caught here because one that left the thread would end the
                // process. Later samples are still popped and released, unwritten, so that
                // upstream does not run out of buffers.
                bFailed = true;
                pStatus->Fail(std::current_exception());
            }
        }
        pSample->Release();
    }
}

HRESULT CFileSink::Create(const CMediaType& mt, IFrameConsumer* pConsumer, CStreamStatus* pStatus, CFileSink** ppSink)
{
    if (!ppSink)
        return E_POINTER;
    *ppSink = nullptr;
    if (!pConsumer || !pStatus)
        return E_POINTER;
    HRESULT hr = S_OK;
    CFileSink* p = new (std::nothrow) CFileSink(mt, pConsumer, pStatus, &hr);
    // p is tested first, since the allocation may have returned null.
    return HandOutNewFilter(p, hr, p && p->m_pPin && p->m_mt.IsValid(), ppSink);
}

CFileSink::CFileSink(const CMediaType& mt, IFrameConsumer* pConsumer, CStreamStatus* pStatus, HRESULT* phr)
    : CBaseFilter(TEXT("pipeline sink"), nullptr, &m_csFilter, CLSID_PipelineFileSink), m_mt(mt),
      m_pConsumer(pConsumer), m_pStatus(pStatus)
{
    m_pPin = new (std::nothrow) CFileSinkPin(this, &m_csFilter, phr);
}

CFileSink::~CFileSink()
{
    // Deleted while the sink's other members still exist, because the pin's destructor may have to
    // wait for a writer that uses the consumer and the status.
    delete m_pPin;
}
