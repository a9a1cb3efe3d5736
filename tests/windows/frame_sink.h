// Collects every sample the sample grabber sees, as the bytes the upstream filter delivered.
#pragma once

#include <dshow.h>
#include <qedit.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CFrameSink : public ISampleGrabberCB {
public:
    // Lives on the stack of the graph that uses it: reference counting is a formality.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP SampleCB(double sampleTime, IMediaSample* pSample) override;
    STDMETHODIMP BufferCB(double sampleTime, BYTE* pBuffer, LONG len) override { return E_NOTIMPL; }

    // Only meaningful once the graph has stopped.
    std::vector<std::vector<uint8_t>> TakeFrames();

    // Counts samples without keeping their bytes, for runs too long to hold every frame.
    void CountOnly() { m_bCountOnly = true; }
    size_t Count() const { return m_count.load(); }
    // Samples whose length was not this many bytes (0: any length is fine).
    void ExpectLength(long len) { m_expectedLength = len; }
    size_t WrongLengths() const { return m_wrongLengths.load(); }

private:
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_frames;
    bool m_bCountOnly = false;
    long m_expectedLength = 0;
    std::atomic<size_t> m_count{0}, m_wrongLengths{0};
};
