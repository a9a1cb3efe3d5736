/*
 * Unless set to count only, copies each sample's bytes into a list that the lock shares between
 * the streaming thread and TakeFrames; the counters are atomic and need no lock.
 */
#include "frame_sink.h"

STDMETHODIMP CFrameSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CFrameSink::SampleCB(double, IMediaSample* pSample) {
    BYTE* p = nullptr;
    if (!pSample || FAILED(pSample->GetPointer(&p)) || !p) return E_POINTER;
    const long len = pSample->GetActualDataLength();
    if (m_expectedLength && len != m_expectedLength) ++m_wrongLengths;
    ++m_count;
    if (m_bCountOnly) return S_OK;
    std::lock_guard<std::mutex> hold(m_lock);
    m_frames.emplace_back(p, p + (len > 0 ? len : 0));
    return S_OK;
}

std::vector<std::vector<uint8_t>> CFrameSink::TakeFrames() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Moving the list out leaves it empty, so the next call returns just the samples that came
    // since.
    return std::move(m_frames);
}
