// The memory allocator and its media samples.
//
// Commit allocates one block holding every buffer. Each buffer starts on the requested alignment
// and has cbPrefix bytes in front of it that the block also owns: buffer i starts at
// first + i * slot, where slot is cbPrefix + cbBuffer rounded up to the alignment, so one buffer's
// prefix never overlaps its neighbour's data. A sample handed out by GetBuffer holds a reference on
// the allocator and returns to its free list on the sample's last Release, with its properties
// cleared. Decommit wakes every waiter in GetBuffer; the block is freed once all samples are back.
#include "platform/linux/allocator.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/linux/builtins.h"
#include "platform/linux/guids.h"

namespace {

// Largest block the allocator asks for; beyond it a request is treated as out of memory
// rather than risking size arithmetic near the limits of the address space.
constexpr uint64_t kMaxBlock = uint64_t(1) << 40;

// Gives up all that a copy owns: the format block, the reference on pUnk and the structure. Null
// is accepted, so a sample without a type needs no test first.
void FreeMediaTypeCopy(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return;
    if (pmt->pbFormat)
        CoTaskMemFree(pmt->pbFormat);
    if (pmt->pUnk)
        pmt->pUnk->Release();
    CoTaskMemFree(pmt);
}

// A task-memory copy of a media type with its own format block, freed by the receiver as any
// media type handed out by a pin.
HRESULT CopyMediaTypeAlloc(const AM_MEDIA_TYPE* src, AM_MEDIA_TYPE** ppOut) {
    *ppOut = nullptr;
    // A length without a block cannot be copied. A block with length 0 is copied as no format at
    // all.
    if (src->cbFormat != 0 && !src->pbFormat)
        return E_INVALIDARG;
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt)
        return E_OUTOFMEMORY;
    *pmt = *src;
    // The structure copy also took the source's format pointer; clear it so the two never share a
    // block.
    pmt->pbFormat = nullptr;
    pmt->cbFormat = 0;
    if (src->cbFormat != 0) {
        pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!pmt->pbFormat) {
            CoTaskMemFree(pmt);
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmt->pbFormat, src->pbFormat, src->cbFormat);
        pmt->cbFormat = src->cbFormat;
    }
    // Taken last, when nothing can fail any more, so the error path above has no reference to give
    // back.
    if (pmt->pUnk)
        pmt->pUnk->AddRef();
    *ppOut = pmt;
    return S_OK;
}

class CMemAllocator;

// One buffer of the allocator's block with its properties. The object is reused: its count goes
// from 0 to 1 in Activate and back to 0 in Release, which returns it to the free list instead of
// deleting it. Only the count is atomic, so holders on different threads must not change
// properties at the same time.
class CMediaSample final : public IMediaSample2 {
public:
    CMediaSample(CMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer)
        : m_pAllocator(pAllocator), m_pBuffer(pBuffer), m_cbBuffer(cbBuffer) {}
    ~CMediaSample() { FreeMediaTypeCopy(m_pMediaType); }

    // Called by the allocator as it hands the sample out.
    void Activate() {
        // The length starts as the whole buffer; whoever writes less must call
        // SetActualDataLength.
        m_lActual = m_cbBuffer;
        // Relaxed is enough: GetBuffer calls this under the allocator's mutex, which also orders
        // it after the sample's return.
        m_cRef.store(1, std::memory_order_relaxed);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
            *ppv = static_cast<IMediaSample2*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override {
        if (!ppBuffer)
            return E_POINTER;
        *ppBuffer = m_pBuffer;
        return S_OK;
    }
    STDMETHODIMP_(LONG) GetSize() override { return m_cbBuffer; }

    // The flag bits, not the stored values, say which times exist. A start of 500 without a stop
    // reads as 500 and 501 with the success code VFW_S_NO_STOP_TIME.
    STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
        if (!pStart || !pEnd)
            return E_POINTER;
        if (!(m_dwFlags & AM_SAMPLE_TIMEVALID))
            return VFW_E_SAMPLE_TIME_NOT_SET;
        *pStart = m_tStart;
        if (!(m_dwFlags & AM_SAMPLE_STOPVALID)) {
            *pEnd = m_tStart + 1;
            return VFW_S_NO_STOP_TIME;
        }
        *pEnd = m_tStop;
        return S_OK;
    }
    STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
        // Clearing both bits first lets a null start remove the times, and keeps a stop from an
        // earlier call from surviving a null end.
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        if (!pStart)
            return S_OK;
        m_tStart = *pStart;
        m_dwFlags |= AM_SAMPLE_TIMEVALID;
        if (pEnd) {
            m_tStop = *pEnd;
            m_dwFlags |= AM_SAMPLE_STOPVALID;
        }
        return S_OK;
    }

    STDMETHODIMP IsSyncPoint() override { return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }
    STDMETHODIMP SetSyncPoint(BOOL b) override { return SetFlag(AM_SAMPLE_SPLICEPOINT, b); }
    STDMETHODIMP IsPreroll() override { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL b) override { return SetFlag(AM_SAMPLE_PREROLL, b); }
    STDMETHODIMP IsDiscontinuity() override {
        return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetDiscontinuity(BOOL b) override { return SetFlag(AM_SAMPLE_DATADISCONTINUITY, b); }

    STDMETHODIMP_(LONG) GetActualDataLength() override { return m_lActual; }
    // Accepts 0 up to and including the buffer size; a refused length leaves the old one in place.
    STDMETHODIMP SetActualDataLength(LONG lLen) override {
        if (lLen < 0)
            return E_INVALIDARG;
        if (lLen > m_cbBuffer)
            return VFW_E_BUFFER_OVERFLOW;
        m_lActual = lLen;
        return S_OK;
    }

    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override {
        if (!ppMediaType)
            return E_POINTER;
        *ppMediaType = nullptr;
        // Having no type is a success code with a null pointer, so callers must test for it before
        // using the result.
        if (!m_pMediaType)
            return S_FALSE;
        return CopyMediaTypeAlloc(m_pMediaType, ppMediaType);
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override {
        AM_MEDIA_TYPE* pCopy = nullptr;
        if (pMediaType) {
            // Copy before freeing: a failure then leaves the old type attached, and the sample's
            // own type pointer is a valid argument.
            HRESULT hr = CopyMediaTypeAlloc(pMediaType, &pCopy);
            if (FAILED(hr))
                return hr;
        }
        FreeMediaTypeCopy(m_pMediaType);
        m_pMediaType = pCopy;
        // Keeps AM_SAMPLE_TYPECHANGED set exactly while a type is attached.
        if (pCopy)
            m_dwFlags |= AM_SAMPLE_TYPECHANGED;
        else
            m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
        return S_OK;
    }

    STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override {
        if (!pStart || !pEnd)
            return E_POINTER;
        if (!m_bMediaTimeValid)
            return VFW_E_MEDIA_TIME_NOT_SET;
        *pStart = m_llMediaStart;
        *pEnd = m_llMediaEnd;
        return S_OK;
    }
    // A null start clears the media times. Unlike in SetTime, a start without an end is refused.
    STDMETHODIMP SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override {
        if (!pStart) {
            m_bMediaTimeValid = false;
            return S_OK;
        }
        if (!pEnd)
            return E_POINTER;
        m_llMediaStart = *pStart;
        m_llMediaEnd = *pEnd;
        m_bMediaTimeValid = true;
        return S_OK;
    }

    // The property record holds the sample's own media type pointer, as a view that the caller
    // must not free; any prefix of the record may be asked for.
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override {
        if (cbProperties == 0)
            return S_OK;
        if (!pbProperties)
            return E_POINTER;
        if (cbProperties > sizeof(AM_SAMPLE2_PROPERTIES))
            return E_INVALIDARG;
        AM_SAMPLE2_PROPERTIES props = {};
        // Holds the length asked for, not the full record size; SetProperties demands the same of
        // the record it is given.
        props.cbData = cbProperties;
        props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
        props.dwSampleFlags = m_dwFlags;
        props.lActual = m_lActual;
        props.tStart = m_tStart;
        props.tStop = m_tStop;
        props.dwStreamId = m_dwStreamId;
        props.pMediaType = m_pMediaType;
        props.pbBuffer = m_pBuffer;
        props.cbBuffer = m_cbBuffer;
        std::memcpy(pbProperties, &props, cbProperties);
        return S_OK;
    }
    // The buffer itself cannot be changed: pbBuffer and cbBuffer, when present, must name this
    // sample's buffer. A record too short to hold the fields through lActual is refused.
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override {
        if (!pbProperties)
            return E_POINTER;
        constexpr DWORD kMin = offsetof(AM_SAMPLE2_PROPERTIES, tStart);
        if (cbProperties < kMin || cbProperties > sizeof(AM_SAMPLE2_PROPERTIES))
            return E_INVALIDARG;
        AM_SAMPLE2_PROPERTIES props = {};
        // Copied over a zeroed full record, so fields beyond the caller's length read as 0 and the
        // source bytes need no alignment.
        std::memcpy(&props, pbProperties, cbProperties);
        if (props.cbData != cbProperties)
            return E_INVALIDARG;
        // A field counts only if it lies wholly inside the record: with 24 bytes, tStart (16 + 8)
        // is present and tStop (24 + 8) is not.
        auto has = [&](size_t offset, size_t size) { return cbProperties >= offset + size; };
        if (has(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), sizeof(BYTE*)) && props.pbBuffer &&
            props.pbBuffer != m_pBuffer)
            return E_INVALIDARG;
        if (has(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer), sizeof(LONG)) && props.cbBuffer != 0 &&
            props.cbBuffer != m_cbBuffer)
            return E_INVALIDARG;
        if (props.lActual < 0 || props.lActual > m_cbBuffer)
            return VFW_E_BUFFER_OVERFLOW;
        // From here only the type copy can fail, and it comes before the other fields are stored,
        // so a refused record leaves the sample as it was.
        const bool hasType = has(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), sizeof(AM_MEDIA_TYPE*));
        // A flagged new pointer is copied in. A flagged null, or the sample's own pointer, keeps
        // the current type, as does a record too short to hold the field. A record that holds the
        // field without the flag drops the type.
        if (hasType && (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props.pMediaType &&
            props.pMediaType != m_pMediaType) {
            HRESULT hr = SetMediaType(props.pMediaType);
            if (FAILED(hr))
                return hr;
        } else if (hasType && !(props.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
            SetMediaType(nullptr);
        }
        // Taken from the sample, not the record, so a record with the flag and a null pointer
        // cannot claim a type that is not attached.
        const DWORD typeFlag = m_dwFlags & AM_SAMPLE_TYPECHANGED;
        m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
        m_dwFlags = (props.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | typeFlag;
        m_lActual = props.lActual;
        if (has(offsetof(AM_SAMPLE2_PROPERTIES, tStart), sizeof(REFERENCE_TIME)))
            m_tStart = props.tStart;
        if (has(offsetof(AM_SAMPLE2_PROPERTIES, tStop), sizeof(REFERENCE_TIME)))
            m_tStop = props.tStop;
        if (has(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), sizeof(DWORD)))
            m_dwStreamId = props.dwStreamId;
        return S_OK;
    }

    // Everything a sample carries is forgotten when it goes back to the free list.
    void ResetProperties() {
        FreeMediaTypeCopy(m_pMediaType);
        // The sample lives on, so a pointer left here would be freed again by the next reset or
        // the destructor.
        m_pMediaType = nullptr;
        m_dwFlags = 0;
        m_dwTypeSpecificFlags = 0;
        m_dwStreamId = AM_STREAM_MEDIA;
        m_tStart = m_tStop = 0;
        m_bMediaTimeValid = false;
        m_llMediaStart = m_llMediaEnd = 0;
        m_lActual = m_cbBuffer;
    }

    CMemAllocator* Allocator() const { return m_pAllocator; }
    // Lets ReleaseBuffer tell a sample in its last Release from one still held.
    LONG RefCount() const { return m_cRef.load(); }

private:
    HRESULT SetFlag(DWORD flag, BOOL b) {
        if (b)
            m_dwFlags |= flag;
        else
            m_dwFlags &= ~flag;
        return S_OK;
    }

    // Not a counted reference: GetBuffer takes one for each sample handed out and Release gives it
    // back. A permanent one would keep the allocator and its samples alive for good.
    CMemAllocator* const m_pAllocator;
    BYTE* const m_pBuffer;
    const LONG m_cbBuffer;
    std::atomic<LONG> m_cRef{0};
    LONG m_lActual = 0;
    DWORD m_dwFlags = 0;
    DWORD m_dwTypeSpecificFlags = 0;
    DWORD m_dwStreamId = AM_STREAM_MEDIA;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    bool m_bMediaTimeValid = false;
    LONGLONG m_llMediaStart = 0;
    LONGLONG m_llMediaEnd = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
};

// Owns the block and the sample objects. m_samples lists all of them and m_free those not handed
// out, so equal sizes mean that nothing is out. Being committed and having buffers are separate
// conditions, since samples can stay out across a Decommit. m_mutex guards everything except the
// reference count.
class CMemAllocator final : public IMemAllocator {
public:
    // Every sample handed out holds a reference, so none is out by now; buffers still committed
    // are freed here.
    ~CMemAllocator() { FreeBuffers(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
            *ppv = static_cast<IMemAllocator*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_cRef;
        if (n == 0)
            delete this;
        return n;
    }

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override {
        if (!pRequest || !pActual)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bCommitted)
            return VFW_E_ALREADY_COMMITTED;
        // Sizes may not change while a block exists, even a decommitted one, because Commit may
        // take that block up again.
        if (!m_samples.empty())
            return VFW_E_BUFFERS_OUTSTANDING;
        ALLOCATOR_PROPERTIES p = *pRequest;
        if (p.cbAlign == 0)
            p.cbAlign = 1;
        // A power of two shares no bit with the number below it: 16 & 15 = 0, but 24 & 23 = 16 is
        // refused. The mask in AllocateBuffers depends on this.
        if (p.cbAlign < 0 || (p.cbAlign & (p.cbAlign - 1)) != 0)
            return VFW_E_BADALIGN;
        if (p.cBuffers < 1 || p.cbBuffer < 0 || p.cbPrefix < 0)
            return E_INVALIDARG;
        m_props = p;
        *pActual = p;
        return S_OK;
    }

    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override {
        if (!pProps)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        *pProps = m_props;
        return S_OK;
    }

    STDMETHODIMP Commit() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Calls do not nest: one Decommit undoes any number of Commits.
        if (m_bCommitted)
            return S_OK;
        if (m_props.cBuffers < 1)
            return VFW_E_SIZENOTSET;
        // Samples still out from before a Decommit: their block is still here, take it back.
        if (m_samples.empty()) {
            HRESULT hr = AllocateBuffers();
            if (FAILED(hr))
                return hr;
        }
        m_bCommitted = true;
        return S_OK;
    }

    STDMETHODIMP Decommit() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bCommitted)
            return S_OK;
        m_bCommitted = false;
        // Nothing is out, so free at once; otherwise ReleaseBuffer does it when the last sample
        // arrives.
        if (m_free.size() == m_samples.size())
            FreeBuffers();
        // Each waiter has to see the decommit and return; waking one would leave the others
        // asleep.
        m_cvFree.notify_all();
        return S_OK;
    }

    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) override {
        if (!ppBuffer)
            return E_POINTER;
        *ppBuffer = nullptr;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Tested afresh after each wake, as another thread may have taken the buffer. The commit
        // state comes first, so a decommitted allocator hands out nothing even with samples on the
        // free list.
        for (;;) {
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            if (!m_free.empty())
                break;
            if (dwFlags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            m_cvFree.wait(lock);
        }
        // The buffer returned last is the next one out.
        CMediaSample* pSample = m_free.back();
        m_free.pop_back();
        pSample->Activate();
        // The sample keeps its allocator alive until it comes back.
        AddRef();
        *ppBuffer = pSample;
        return S_OK;
    }

    // A sample comes back here from its own last Release. Any other call (a foreign sample, or
    // one of ours still referenced or already back) is refused rather than corrupting the list.
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override {
        if (!pBuffer)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pointer is only compared with known samples; RefCount is read once it is known to be
        // one of ours.
        CMediaSample* pSample = FindOutstanding(pBuffer);
        if (!pSample || pSample->RefCount() != 0)
            return E_INVALIDARG;
        m_free.push_back(pSample);
        // FreeBuffers deletes pSample too, while its own Release is still running. In the other
        // case one buffer can serve only one waiter, so one wake is enough.
        if (!m_bCommitted && m_free.size() == m_samples.size())
            FreeBuffers();
        else
            m_cvFree.notify_one();
        return S_OK;
    }

private:
    // Null unless p is one of this allocator's samples and absent from the free list. The caller
    // holds m_mutex.
    CMediaSample* FindOutstanding(IMediaSample* p) const {
        CMediaSample* found = nullptr;
        for (CMediaSample* s : m_samples)
            if (static_cast<IMediaSample*>(s) == p)
                found = s;
        if (!found)
            return nullptr;
        for (CMediaSample* s : m_free)
            if (s == found)
                return nullptr;
        return found;
    }

    // Called with m_mutex held and no block present. The members take over the block and samples
    // only at the end, so after a failure Commit can be tried again.
    HRESULT AllocateBuffers() {
        const uint64_t align = uint64_t(m_props.cbAlign);
        const uint64_t prefix = uint64_t(m_props.cbPrefix);
        // Rounded up to a multiple of the alignment: prefix 8, buffer 100 and alignment 64 give
        // (108 + 63) / 64 * 64 = 128.
        const uint64_t slot = (prefix + uint64_t(m_props.cbBuffer) + align - 1) / align * align;
        // The extra alignment covers the shift of the first buffer below. Three such slots need 8
        // + 384 + 64 = 456 bytes.
        const uint64_t total = prefix + slot * uint64_t(m_props.cBuffers) + align;
        // The sum cannot wrap before this test: a slot is at most 2^32 + 2^30 bytes and the count
        // is below 2^31, which keeps the total under 2^64.
        if (total > kMaxBlock)
            return E_OUTOFMEMORY;
        BYTE* pBlock = static_cast<BYTE*>(std::malloc(size_t(total)));
        if (!pBlock)
            return E_OUTOFMEMORY;
        uintptr_t first = reinterpret_cast<uintptr_t>(pBlock) + uintptr_t(prefix);
        // Rounds up by adding and masking: a block at 4096 with prefix 8 gives 4104, which becomes
        // 4160, leaving room for the prefix in front.
        first = (first + uintptr_t(align) - 1) & ~(uintptr_t(align) - 1);
        std::vector<CMediaSample*> samples;
        try {
            // Reserving both lists here confines bad_alloc to this block; the later push_backs,
            // including the one in ReleaseBuffer, stay within capacity.
            samples.reserve(size_t(m_props.cBuffers));
            m_free.reserve(size_t(m_props.cBuffers));
        } catch (const std::bad_alloc&) {
            std::free(pBlock);
            return E_OUTOFMEMORY;
        }
        for (LONG i = 0; i < m_props.cBuffers; ++i) {
            BYTE* p = reinterpret_cast<BYTE*>(first + uintptr_t(i) * uintptr_t(slot));
            auto* s = new (std::nothrow) CMediaSample(this, p, m_props.cbBuffer);
            if (!s) {
                // The vector holds plain pointers, so the samples made so far must be deleted by
                // hand.
                for (CMediaSample* done : samples)
                    delete done;
                std::free(pBlock);
                return E_OUTOFMEMORY;
            }
            samples.push_back(s);
        }
        m_pBlock = pBlock;
        m_samples.swap(samples);
        // Every sample starts out free. Both lists hold the same pointers, but only m_samples is
        // used to delete them.
        m_free = m_samples;
        return S_OK;
    }

    // Needs every sample back. It does no harm without buffers, since free accepts null and the
    // lists are empty.
    void FreeBuffers() {
        for (CMediaSample* s : m_samples)
            delete s;
        m_samples.clear();
        m_free.clear();
        std::free(m_pBlock);
        m_pBlock = nullptr;
    }

    std::atomic<ULONG> m_cRef{1};
    std::mutex m_mutex;
    std::condition_variable m_cvFree;
    // A count of 0 means that no sizes have been set yet, which Commit refuses.
    ALLOCATOR_PROPERTIES m_props = {0, 0, 0, 0};
    bool m_bCommitted = false;
    BYTE* m_pBlock = nullptr;
    std::vector<CMediaSample*> m_samples;
    std::vector<CMediaSample*> m_free;
};

ULONG CMediaSample::Release() {
    ULONG n = --m_cRef;
    if (n == 0) {
        // Once back in the free list the sample may be reused or deleted by another thread:
        // touch nothing of it after ReleaseBuffer.
        CMemAllocator* pAllocator = m_pAllocator;
        // Done before the sample is listed as free and outside the allocator's mutex, so releasing
        // an attached type's pUnk does not run under that lock.
        ResetProperties();
        pAllocator->ReleaseBuffer(this);
        // Gives back the reference from GetBuffer. It must come last, as it may delete the
        // allocator together with the mutex ReleaseBuffer uses.
        pAllocator->Release();
    }
    return n;
}

}  // namespace

HRESULT ZorCreateMemAllocator(REFIID riid, void** ppv) { return ZorCreateBuiltin<CMemAllocator>(riid, ppv); }
