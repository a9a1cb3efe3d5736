/*
 * Reads frames on one thread and delivers them on another, joined by a queue of filled samples.
 * The pin's Active commits the allocator and then starts both threads; its Inactive closes the
 * queue, decommits and joins them. ReadLoop stamps each frame and pushes it, and a null entry
 * tells DeliverLoop to send the end of the stream. Either thread reports its failures to the
 * shared status and then ends.
 */
#include "pipeline/file_source.h"

#include <new>

#include "pipeline/filter_create.h"
#include "pipeline/own_allocator.h"
#include "pipeline/pool_allocator.h"
#include "pipeline/video_type.h"

CFileSourcePin::CFileSourcePin(CFileSource* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(TEXT("pipeline source pin"), pFilter, pLock, phr, L"Out"), m_pSource(pFilter)
{
}

HRESULT CFileSourcePin::CheckMediaType(const CMediaType* pmt)
{
    return CheckOnlyType(m_pSource->m_mt, pmt);
}

HRESULT CFileSourcePin::GetMediaType(int iPosition, CMediaType* pmt)
{
    return ProposeOnlyType(m_pSource->m_mt, iPosition, pmt);
}

HRESULT CFileSourcePin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (!pPin || !ppAlloc)
        return E_POINTER;
    // Whatever allocator the caller passed in is dropped, since the pin insists on one of its own.
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    CPoolAllocator* pAlloc = nullptr;
    HRESULT hr = CPoolAllocator::Create(CPoolAllocator::kMinBuffers, &pAlloc);
    if (FAILED(hr))
        return hr;
    return DecideOwnAllocator(this, pPin, pAlloc, ppAlloc);
}

HRESULT CFileSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return SetFrameBuffers(pAlloc, pProps, LONG(m_mt.GetSampleSize()));
}

HRESULT CFileSourcePin::Active()
{
    // The base class commits the allocator, which must happen before the reading thread asks for
    // its first buffer.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    hr = m_pSource->StartThreads();
    // Decommits again, so a failed start leaves the pin inactive.
    if (FAILED(hr))
        CBaseOutputPin::Inactive();
    return hr;
}

HRESULT CFileSourcePin::Inactive()
{
    // Decommitting wakes the reading thread if it waits for a buffer; closing the queue wakes the
    // delivering one. Only then can both be joined.
    m_pSource->m_filled.Close();
    HRESULT hr = CBaseOutputPin::Inactive();
    m_pSource->StopThreads();
    return hr;
}

HRESULT CFileSource::Create(const CMediaType& mt, REFERENCE_TIME rtFrame, IFrameProducer* pProducer,
                            CStreamStatus* pStatus, CFileSource** ppSource)
{
    if (!ppSource)
        return E_POINTER;
    *ppSource = nullptr;
    if (!pProducer || !pStatus)
        return E_POINTER;
    HRESULT hr = S_OK;
    CFileSource* p = new (std::nothrow) CFileSource(mt, rtFrame, pProducer, pStatus, &hr);
    return HandOutNewFilter(p, hr, p && p->m_pPin && p->m_mt.IsValid(), ppSource);
}

CFileSource::CFileSource(const CMediaType& mt, REFERENCE_TIME rtFrame, IFrameProducer* pProducer,
                         CStreamStatus* pStatus, HRESULT* phr)
    : CBaseFilter(TEXT("pipeline source"), nullptr, &m_csFilter, CLSID_PipelineFileSource), m_mt(mt),
      m_rtFrame(rtFrame), m_pProducer(pProducer), m_pStatus(pStatus)
{
    m_pPin = new (std::nothrow) CFileSourcePin(this, &m_csFilter, phr);
}

CFileSource::~CFileSource()
{
    m_filled.Close();
    StopThreads();
    // The pin goes last, because both threads call into it until they are joined.
    delete m_pPin;
}

HRESULT CFileSource::StartThreads()
{
    // A thread that ended by itself is still joinable, and assigning a new thread over it would
    // terminate the process. Joining also leaves the queue empty for the new run.
    StopThreads();
    ALLOCATOR_PROPERTIES props = {};
    if (!m_pPin->Allocator() || FAILED(m_pPin->Allocator()->GetProperties(&props)) || props.cBuffers < 1)
        return VFW_E_NO_ALLOCATOR;
    // Room for every buffer plus the end mark: with 3 buffers the queue holds 4 entries, so the
    // end mark fits even when all the samples are waiting.
    m_filled.Open(size_t(props.cBuffers) + 1);
    try {
        m_reader = std::thread(&CFileSource::ReadLoop, this);
        m_deliverer = std::thread(&CFileSource::DeliverLoop, this);
    } catch (const std::exception&) {
        m_filled.Close();
        StopThreads();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CFileSource::StopThreads()
{
    if (m_reader.joinable())
        m_reader.join();
    if (m_deliverer.joinable())
        m_deliverer.join();
    // Drained only after both joins, when no thread can push another sample. This releases the
    // frames that were read but not delivered.
    m_filled.Drain();
}

void CFileSource::ReadLoop()
{
    for (REFERENCE_TIME n = 0;; ++n) {
        IMediaSample* pSample = nullptr;
        HRESULT hr = m_pPin->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
        if (FAILED(hr) || !pSample) {
            // A decommitted allocator is how a stop reaches this thread.
            m_pStatus->Fail(FAILED(hr) ? hr : E_POINTER, "the source got no buffer");
            return;
        }
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        const LONG cbBuffer = pSample->GetSize();
        size_t cbFrame = 0;
        try {
            // ProduceFrame writes straight into the sample's buffer and returns the bytes used;
            // zero means there are no more frames.
            cbFrame = pData && cbBuffer > 0 ? m_pProducer->ProduceFrame(pData, size_t(cbBuffer)) : 0;
        } catch (...) {
            pSample->Release();
            m_pStatus->Fail(std::current_exception());
            return;
        }
        // The sample goes back to the allocator in both cases. A size of zero ends the stream with
        // a null pushed behind the frames already queued, while a size above the buffer's is a
        // failure.
        if (cbFrame == 0 || cbFrame > size_t(cbBuffer)) {
            pSample->Release();
            if (cbFrame)
                m_pStatus->Fail(VFW_E_BUFFER_OVERFLOW, "the source produced a frame larger than its buffer");
            else if (!m_filled.Push(nullptr))
                m_pStatus->Fail(VFW_E_WRONG_STATE, "the source could not end the stream");
            return;
        }
        pSample->SetActualDataLength(LONG(cbFrame));
        // Times come from the frame's index, so each frame starts exactly where the one before it
        // stops. With m_rtFrame at 400000, frame 3 runs from 1200000 to 1600000, in units of 100
        // nanoseconds.
        REFERENCE_TIME tStart = n * m_rtFrame, tStop = tStart + m_rtFrame;
        pSample->SetTime(&tStart, &tStop);
        pSample->SetSyncPoint(TRUE);
        // Only the first frame of a run starts a new stretch of the stream; those after it follow
        // on without a gap.
        pSample->SetDiscontinuity(n == 0 ? TRUE : FALSE);
        // A successful push hands this thread's reference to the queue, and DeliverLoop releases
        // it after delivery. A refused push leaves it here to be released.
        if (!m_filled.Push(pSample)) {
            pSample->Release();
            m_pStatus->Fail(VFW_E_WRONG_STATE, "the source could not queue a frame");
            return;
        }
    }
}

void CFileSource::DeliverLoop()
{
    IMediaSample* pSample = nullptr;
    while (m_filled.Pop(&pSample)) {
        if (!pSample) {
            // Sent from the delivering thread, so it cannot overtake a frame that is still being
            // delivered.
            const HRESULT hr = m_pPin->DeliverEndOfStream();
            if (FAILED(hr))
                m_pStatus->Fail(hr, "the end of the stream was refused downstream");
            return;
        }
        const HRESULT hr = m_pPin->Deliver(pSample);
        // Released before the result is looked at, so the buffer is returned on the failure path
        // too. A receiver that still needs the sample holds its own reference.
        pSample->Release();
        // S_FALSE: downstream wants no more, because it failed or is stopping.
        if (hr != S_OK) {
            // S_FALSE is a success code and would not read as a failure, so E_ABORT is recorded in
            // its place.
            m_pStatus->Fail(FAILED(hr) ? hr : E_ABORT, "the conversion filter refused a frame");
            return;
        }
    }
}
