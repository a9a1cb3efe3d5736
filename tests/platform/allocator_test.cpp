// The memory allocator and its samples on one thread: properties, buffer layout, the commit
// cycle and what a sample carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/linux/allocator.h"
#include "platform/win32.h"

namespace {

// Checks the allocator's contract step by step on one thread, so any wait on an empty pool would
// hang and AM_GBF_NOWAIT is used wherever a buffer may be missing. The plain tests drive an
// allocator through SetProperties, Commit, GetBuffer, Release and Decommit, in that order, and
// probe what happens when a step is early, repeated or refused. The MediaSampleTest fixture then
// takes the one buffer of a 256-byte pool and tests what a sample stores. Tests finish by
// expecting a count of zero from the last Release, so a lost or surplus reference shows up as a
// failed check.
IMemAllocator* NewAllocator() {
    IMemAllocator* p = nullptr;
    EXPECT_EQ(ZorCreateMemAllocator(IID_IMemAllocator, reinterpret_cast<void**>(&p)), S_OK);
    return p;
}

// An allocator set up and committed with the given properties.
IMemAllocator* Committed(LONG cBuffers, LONG cbBuffer, LONG cbAlign = 1, LONG cbPrefix = 0) {
    // The checks here are EXPECT because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    IMemAllocator* p = NewAllocator();
    // The actual properties are not looked at, but SetProperties refuses a null second argument,
    // so a place for them is needed.
    ALLOCATOR_PROPERTIES req = {cBuffers, cbBuffer, cbAlign, cbPrefix}, act = {};
    EXPECT_EQ(p->SetProperties(&req, &act), S_OK);
    EXPECT_EQ(p->Commit(), S_OK);
    return p;
}

// Each row uses a new allocator, so a refused request cannot be hidden by properties that an
// earlier row had set.
TEST(MemAllocator, SetPropertiesValidatesAndReportsActual) {
    struct Case {
        ALLOCATOR_PROPERTIES req;
        HRESULT hr;
        ALLOCATOR_PROPERTIES act;
    };
    // A row holds the request, the expected result and the properties expected back. Alignment
    // must be a power of two: 16 passes, while 3, 24 and -8 give VFW_E_BADALIGN. A buffer size of
    // 0 is accepted, but a buffer count of 0 is not.
    static const Case kCases[] = {
        {{2, 1000, 1, 0}, S_OK, {2, 1000, 1, 0}},
        {{1, 64, 0, 0}, S_OK, {1, 64, 1, 0}},  // alignment 0 taken as 1
        {{3, 4096, 16, 8}, S_OK, {3, 4096, 16, 8}},
        {{1, 0, 1, 0}, S_OK, {1, 0, 1, 0}},
        {{1, 64, 3, 0}, VFW_E_BADALIGN, {}},
        {{1, 64, 24, 0}, VFW_E_BADALIGN, {}},
        {{1, 64, -8, 0}, VFW_E_BADALIGN, {}},
        {{0, 64, 1, 0}, E_INVALIDARG, {}},
        {{-1, 64, 1, 0}, E_INVALIDARG, {}},
        {{1, -1, 1, 0}, E_INVALIDARG, {}},
        {{1, 64, 1, -4}, E_INVALIDARG, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.req.cBuffers << ' ' << c.req.cbBuffer << ' ' << c.req.cbAlign
                                          << ' ' << c.req.cbPrefix);
        IMemAllocator* p = NewAllocator();
        // The -7 fill matches no expected value, so a SetProperties that returned S_OK without
        // writing the actual properties would fail the comparison below.
        ALLOCATOR_PROPERTIES req = c.req, act = {-7, -7, -7, -7}, got = {};
        EXPECT_EQ(p->SetProperties(&req, &act), c.hr);
        ASSERT_EQ(p->GetProperties(&got), S_OK);
        if (c.hr == S_OK) {
            // ALLOCATOR_PROPERTIES is four LONGs with no padding between them, so comparing raw
            // bytes is the same as comparing the fields.
            EXPECT_EQ(std::memcmp(&act, &c.act, sizeof act), 0);
            EXPECT_EQ(std::memcmp(&got, &c.act, sizeof got), 0);
        } else {
            // A refused request leaves nothing set: the allocator cannot commit.
            EXPECT_EQ(got.cBuffers, 0);
            EXPECT_EQ(p->Commit(), VFW_E_SIZENOTSET);
        }
        EXPECT_EQ(p->Release(), 0u);
    }
}

// The allocator is never given properties or committed here, so the E_POINTER from GetBuffer also
// shows that its pointer check comes before the check for the committed state.
TEST(MemAllocator, NullPointersAreRefused) {
    IMemAllocator* p = NewAllocator();
    ALLOCATOR_PROPERTIES props = {1, 16, 1, 0};
    EXPECT_EQ(p->SetProperties(nullptr, &props), E_POINTER);
    EXPECT_EQ(p->SetProperties(&props, nullptr), E_POINTER);
    EXPECT_EQ(p->GetProperties(nullptr), E_POINTER);
    EXPECT_EQ(p->GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);
    EXPECT_EQ(p->ReleaseBuffer(nullptr), E_POINTER);
    EXPECT_EQ(ZorCreateMemAllocator(IID_IMemAllocator, nullptr), E_POINTER);
    // Starts out non-null so that the check below can tell whether a refused interface request
    // really clears the output pointer.
    void* other = &props;
    EXPECT_EQ(ZorCreateMemAllocator(IID_IPin, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(p->Release(), 0u);
}

// Every buffer is aligned, has its prefix in front, and no buffer's prefix or data overlaps
// another's: filling all of them and reading them back finds each pattern intact.
TEST(MemAllocator, BuffersAreAlignedWithPrefixAndDisjoint) {
    struct Case {
        LONG cBuffers, cbBuffer, cbAlign, cbPrefix;
    };
    // The rows mix sizes that are no multiple of the alignment with awkward prefixes. In {4, 100,
    // 16, 5} the data pointer must be a multiple of 16, so the prefix begins 5 bytes earlier at an
    // unaligned address. In {3, 0, 32, 32} there is no data at all and only the prefixes can
    // collide.
    static const Case kCases[] = {{1, 1, 1, 0}, {3, 7, 1, 0}, {4, 100, 16, 0}, {4, 100, 16, 5},
                                  {2, 3, 64, 64}, {5, 4096, 4096, 12}, {3, 0, 32, 32}, {2, 33, 2, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.cBuffers << 'x' << c.cbBuffer << " align " << c.cbAlign
                                          << " prefix " << c.cbPrefix);
        IMemAllocator* p = Committed(c.cBuffers, c.cbBuffer, c.cbAlign, c.cbPrefix);
        std::vector<IMediaSample*> samples;
        // All buffers are taken out before any is written, since overlap can only be seen while
        // they are held together. The no-wait flag turns a pool that is one buffer short into a
        // failure instead of a hang.
        for (LONG i = 0; i < c.cBuffers; ++i) {
            IMediaSample* s = nullptr;
            ASSERT_EQ(p->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
            samples.push_back(s);
        }
        for (size_t i = 0; i < samples.size(); ++i) {
            BYTE* b = nullptr;
            ASSERT_EQ(samples[i]->GetPointer(&b), S_OK);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % uintptr_t(c.cbAlign), 0u);
            EXPECT_EQ(samples[i]->GetSize(), c.cbBuffer);
            // The fill starts at the prefix and runs through the data: with prefix 5 and size 100
            // it writes 105 bytes from b - 5. Buffer 0 gets 0x10, buffer 1 gets 0x11 and so on, so
            // a wrong byte also tells which buffer overwrote it.
            std::memset(b - c.cbPrefix, int(0x10 + i), size_t(c.cbPrefix + c.cbBuffer));
        }
        // Reading back needs a second pass after every fill is done. Checked right after its own
        // fill, a buffer would look intact even if a later one overlapped it.
        for (size_t i = 0; i < samples.size(); ++i) {
            BYTE* b = nullptr;
            samples[i]->GetPointer(&b);
            for (LONG k = -c.cbPrefix; k < c.cbBuffer; ++k)
                ASSERT_EQ(b[k], BYTE(0x10 + i)) << "buffer " << i << " byte " << k;
        }
        for (IMediaSample* s : samples)
            EXPECT_EQ(s->Release(), 0u);
        EXPECT_EQ(p->Decommit(), S_OK);
        EXPECT_EQ(p->Release(), 0u);
    }
}

// Walks one allocator through its whole life. The order of the steps matters, because each
// expected result depends on the state the previous calls left behind.
TEST(MemAllocator, CommitCycle) {
    IMemAllocator* p = NewAllocator();
    // Any non-null value will do. It is never dereferenced and only shows that a failing GetBuffer
    // sets its output to null.
    IMediaSample* s = reinterpret_cast<IMediaSample*>(&p);
    EXPECT_EQ(p->Commit(), VFW_E_SIZENOTSET);
    EXPECT_EQ(p->GetBuffer(&s, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(s, nullptr);

    ALLOCATOR_PROPERTIES req = {2, 64, 1, 0}, act = {};
    ASSERT_EQ(p->SetProperties(&req, &act), S_OK);
    ASSERT_EQ(p->Commit(), S_OK);
    // Committing twice is harmless and succeeds, but from here on the properties are fixed until a
    // Decommit.
    EXPECT_EQ(p->Commit(), S_OK);
    EXPECT_EQ(p->SetProperties(&req, &act), VFW_E_ALREADY_COMMITTED);

    IMediaSample *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(p->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(p->GetBuffer(&b, nullptr, nullptr, 0), S_OK);
    EXPECT_NE(a, b);
    // Both buffers are out. Without AM_GBF_NOWAIT this call would wait for a sample that no other
    // thread is there to return.
    EXPECT_EQ(p->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(c, nullptr);

    // An extra reference keeps the sample out; the last one brings it back.
    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(p->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(a->Release(), 0u);
    ASSERT_EQ(p->GetBuffer(&c, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    // The pool holds two buffers and b is still out, so the sample that comes back can only be the
    // one just released. From here c owns it and a is a stale pointer.
    EXPECT_EQ(c, a);

    // Decommitted with samples out: no new buffers, no new properties until they are back.
    EXPECT_EQ(p->Decommit(), S_OK);
    EXPECT_EQ(p->Decommit(), S_OK);
    // Overwriting a loses nothing, because its reference was already given up and c now holds that
    // sample.
    EXPECT_EQ(p->GetBuffer(&a, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(p->SetProperties(&req, &act), VFW_E_BUFFERS_OUTSTANDING);
    BYTE* data = nullptr;
    ASSERT_EQ(b->GetPointer(&data), S_OK);
    std::memset(data, 0xAB, 64);  // an outstanding buffer stays valid after Decommit
    EXPECT_EQ(b->Release(), 0u);
    // One sample back is not enough: c is still out, so the old memory is in use and the
    // properties stay locked.
    EXPECT_EQ(p->SetProperties(&req, &act), VFW_E_BUFFERS_OUTSTANDING);
    EXPECT_EQ(c->Release(), 0u);

    // With both samples back the allocator takes new properties. The larger size, 128 instead of
    // 64, shows that the next Commit lays out new buffers and does not hand out the old ones.
    req.cbBuffer = 128;
    ASSERT_EQ(p->SetProperties(&req, &act), S_OK);
    ASSERT_EQ(p->Commit(), S_OK);
    ASSERT_EQ(p->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(a->GetSize(), 128);
    EXPECT_EQ(a->Release(), 0u);
    // The allocator is released while still committed, so a Decommit is not required before the
    // last Release.
    EXPECT_EQ(p->Release(), 0u);
}

// Decommit followed by Commit while the only sample is out must not create a second buffer. The
// pool stays empty until that sample returns, and then the same one is handed out again.
TEST(MemAllocator, RecommitBeforeSamplesReturnReusesThem) {
    IMemAllocator* p = Committed(1, 32);
    IMediaSample* s = nullptr;
    ASSERT_EQ(p->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(p->Decommit(), S_OK);
    EXPECT_EQ(p->Commit(), S_OK);
    IMediaSample* t = nullptr;
    EXPECT_EQ(p->GetBuffer(&t, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(s->Release(), 0u);
    ASSERT_EQ(p->GetBuffer(&t, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    EXPECT_EQ(t, s);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(p->Release(), 0u);
}

// A sample that is out holds a reference on its allocator, so the owner may let go first and the
// buffer memory stays usable.
TEST(MemAllocator, OutstandingSampleKeepsAllocatorAlive) {
    IMemAllocator* p = Committed(1, 16);
    IMediaSample* s = nullptr;
    ASSERT_EQ(p->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(p->Release(), 1u);  // the sample's hold remains
    BYTE* data = nullptr;
    ASSERT_EQ(s->GetPointer(&data), S_OK);
    std::memset(data, 1, 16);
    EXPECT_EQ(s->Release(), 0u);  // frees the allocator; the leak checker sees the rest
}

// A sample goes back to its pool through its own last Release. ReleaseBuffer called directly must
// refuse both a foreign sample and one that still has references, or the same buffer could be
// given out twice.
TEST(MemAllocator, ReleaseBufferRefusesSamplesItDoesNotHoldOut) {
    IMemAllocator* p = Committed(2, 16);
    IMemAllocator* q = Committed(1, 16);
    IMediaSample* mine = nullptr;
    IMediaSample* theirs = nullptr;
    ASSERT_EQ(p->GetBuffer(&mine, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(q->GetBuffer(&theirs, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(p->ReleaseBuffer(theirs), E_INVALIDARG);  // not one of its samples
    EXPECT_EQ(p->ReleaseBuffer(mine), E_INVALIDARG);    // still referenced
    // Neither call changed anything: one buffer is still free, the other still out.
    IMediaSample* next = nullptr;
    // Of two buffers mine is out, so exactly one more can be had. If the refused call had put mine
    // back in the pool, the request after this one would succeed instead of timing out.
    ASSERT_EQ(p->GetBuffer(&next, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    IMediaSample* none = nullptr;
    EXPECT_EQ(p->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(next->Release(), 0u);
    EXPECT_EQ(mine->Release(), 0u);
    EXPECT_EQ(theirs->Release(), 0u);
    EXPECT_EQ(q->Release(), 0u);
    EXPECT_EQ(p->Release(), 0u);
}

// Gives each test a fresh sample with a reference count of 1. A test that takes further references
// must drop them again, because TearDown expects its own Release to bring the count to zero.
class MediaSampleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pAlloc = Committed(1, 256);
        ASSERT_EQ(m_pAlloc->GetBuffer(&m_pSample, nullptr, nullptr, 0), S_OK);
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, so there may be no sample to
        // release.
        if (m_pSample) {
            EXPECT_EQ(m_pSample->Release(), 0u);
        }
        EXPECT_EQ(m_pAlloc->Release(), 0u);
    }
    // Hands the sample back and takes it (the only buffer) out again.
    void Recycle() {
        // The count must reach zero here, since only the last Release returns the buffer. With one
        // reference left over, the no-wait GetBuffer below would time out.
        EXPECT_EQ(m_pSample->Release(), 0u);
        IMediaSample* s = nullptr;
        ASSERT_EQ(m_pAlloc->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
        m_pSample = s;
    }

    IMemAllocator* m_pAlloc = nullptr;
    IMediaSample* m_pSample = nullptr;
};

TEST_F(MediaSampleTest, Interfaces) {
    void* p = nullptr;
    EXPECT_EQ(m_pSample->QueryInterface(IID_IMediaSample2, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
    EXPECT_EQ(m_pSample->QueryInterface(IID_IUnknown, &p), S_OK);
    // COM identity is decided by comparing IUnknown pointers. Here that pointer is also the
    // IMediaSample pointer, so both can be compared directly.
    EXPECT_EQ(p, static_cast<void*>(m_pSample));
    static_cast<IUnknown*>(p)->Release();
    EXPECT_EQ(m_pSample->QueryInterface(IID_IMemAllocator, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

TEST_F(MediaSampleTest, Times) {
    REFERENCE_TIME start = -1, end = -1;
    EXPECT_EQ(m_pSample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(m_pSample->GetTime(nullptr, &end), E_POINTER);

    struct Case {
        bool hasStart, hasEnd;
        REFERENCE_TIME start, end;
        HRESULT hr;
        REFERENCE_TIME gotStart, gotEnd;
    };
    // A start without an end is stored as a valid time, and GetTime then reports an end one unit
    // later, as in 300 and 301, with the success code VFW_S_NO_STOP_TIME. An end without a start
    // counts as no time at all.
    static const Case kCases[] = {
        {true, true, 100, 200, S_OK, 100, 200},
        {true, true, -5, -1, S_OK, -5, -1},
        {true, false, 300, 0, VFW_S_NO_STOP_TIME, 300, 301},
        {false, true, 0, 50, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0},  // no start clears both
        {false, false, 0, 0, VFW_E_SAMPLE_TIME_NOT_SET, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.hasStart << c.hasEnd << ' ' << c.start << ' ' << c.end);
        EXPECT_EQ(m_pSample->SetTime(nullptr, nullptr), S_OK);
        REFERENCE_TIME s0 = 1, e0 = 2;
        ASSERT_EQ(m_pSample->SetTime(&s0, &e0), S_OK);  // something to overwrite
        REFERENCE_TIME s = c.start, e = c.end;
        EXPECT_EQ(m_pSample->SetTime(c.hasStart ? &s : nullptr, c.hasEnd ? &e : nullptr), S_OK);
        // Resets the outputs so that values left from the previous row cannot pass for this row's
        // result.
        start = end = -99;
        EXPECT_EQ(m_pSample->GetTime(&start, &end), c.hr);
        // VFW_S_NO_STOP_TIME is a success code too, so the row without an end also has its times
        // checked.
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(start, c.gotStart);
            EXPECT_EQ(end, c.gotEnd);
        }
    }
}

// Media times are set or cleared as a pair. Unlike SetTime, SetMediaTime refuses a single null
// pointer with E_POINTER and leaves the stored state as it was.
TEST_F(MediaSampleTest, MediaTimes) {
    LONGLONG s = 0, e = 0;
    EXPECT_EQ(m_pSample->GetMediaTime(&s, &e), VFW_E_MEDIA_TIME_NOT_SET);
    LONGLONG a = 7, b = 9;
    EXPECT_EQ(m_pSample->SetMediaTime(&a, nullptr), E_POINTER);
    EXPECT_EQ(m_pSample->GetMediaTime(&s, &e), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(m_pSample->SetMediaTime(&a, &b), S_OK);
    EXPECT_EQ(m_pSample->GetMediaTime(&s, &e), S_OK);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(e, 9);
    EXPECT_EQ(m_pSample->GetMediaTime(&s, nullptr), E_POINTER);
    EXPECT_EQ(m_pSample->SetMediaTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(m_pSample->GetMediaTime(&s, &e), VFW_E_MEDIA_TIME_NOT_SET);
}

TEST_F(MediaSampleTest, ActualDataLength) {
    EXPECT_EQ(m_pSample->GetActualDataLength(), 256);  // a fresh buffer counts as full
    struct Case {
        LONG len;
        HRESULT hr;
        LONG after;
    };
    // The row order matters: the refused lengths follow the accepted 256, so finding 256
    // afterwards shows that a refusal keeps the previous length. The limit is the buffer size, so
    // 256 fits and 257 does not.
    static const Case kCases[] = {{0, S_OK, 0},
                                  {100, S_OK, 100},
                                  {256, S_OK, 256},
                                  {257, VFW_E_BUFFER_OVERFLOW, 256},
                                  {0x7FFFFFFF, VFW_E_BUFFER_OVERFLOW, 256},
                                  {-1, E_INVALIDARG, 256}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(m_pSample->SetActualDataLength(c.len), c.hr);
        EXPECT_EQ(m_pSample->GetActualDataLength(), c.after);
    }
}

// Runs the same checks on three getter and setter pairs through member pointers. The getters
// answer S_OK or S_FALSE, which are both success codes, so the results are compared exactly and
// not with SUCCEEDED.
TEST_F(MediaSampleTest, Flags) {
    struct Flag {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IMediaSample::*get)();
        HRESULT (STDMETHODCALLTYPE IMediaSample::*set)(BOOL);
    };
    static const Flag kFlags[] = {{"sync point", &IMediaSample::IsSyncPoint, &IMediaSample::SetSyncPoint},
                                  {"preroll", &IMediaSample::IsPreroll, &IMediaSample::SetPreroll},
                                  {"discontinuity", &IMediaSample::IsDiscontinuity,
                                   &IMediaSample::SetDiscontinuity}};
    for (const Flag& f : kFlags) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ((m_pSample->*f.get)(), S_FALSE);
        EXPECT_EQ((m_pSample->*f.set)(TRUE), S_OK);
        EXPECT_EQ((m_pSample->*f.get)(), S_OK);
        // The flags are independent of each other.
        for (const Flag& other : kFlags) {
            if (&other != &f) {
                EXPECT_EQ((m_pSample->*other.get)(), S_FALSE) << other.name;
            }
        }
        // Clearing the flag is also what lets the next round expect the other flags to be off.
        EXPECT_EQ((m_pSample->*f.set)(FALSE), S_OK);
        EXPECT_EQ((m_pSample->*f.get)(), S_FALSE);
    }
}

// The returned type points at the caller's pvih and owns nothing. It is valid only as long as that
// block is, and must not be passed to FreeTaskMediaType.
AM_MEDIA_TYPE VideoType(VIDEOINFOHEADER* pvih) {
    std::memset(pvih, 0, sizeof *pvih);
    pvih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    pvih->bmiHeader.biWidth = 320;
    pvih->bmiHeader.biHeight = 240;
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB32;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 320 * 240 * 4;
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = sizeof *pvih;
    mt.pbFormat = reinterpret_cast<BYTE*>(pvih);
    return mt;
}

// Releases a type received from GetMediaType, which the caller owns. The structure goes last
// because its members are read first, and CoTaskMemFree accepts the null pbFormat of a type
// without a format block.
void FreeTaskMediaType(AM_MEDIA_TYPE* pmt) {
    CoTaskMemFree(pmt->pbFormat);
    if (pmt->pUnk)
        pmt->pUnk->Release();
    CoTaskMemFree(pmt);
}

TEST_F(MediaSampleTest, MediaTypeIsDeepCopied) {
    // A non-null start value that is never dereferenced. It shows that GetMediaType sets the
    // output to null when the sample carries no type.
    AM_MEDIA_TYPE* got = reinterpret_cast<AM_MEDIA_TYPE*>(this);
    EXPECT_EQ(m_pSample->GetMediaType(&got), S_FALSE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(m_pSample->GetMediaType(nullptr), E_POINTER);

    VIDEOINFOHEADER vih;
    AM_MEDIA_TYPE mt = VideoType(&vih);
    ASSERT_EQ(m_pSample->SetMediaType(&mt), S_OK);
    vih.bmiHeader.biWidth = 1;  // the sample keeps its own copy
    mt.subtype = MEDIASUBTYPE_YUY2;

    // The first round changes the width in its copy to 2 before freeing it. The second round still
    // reads 320, so the receiver's copy shares no format block with the sample.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(m_pSample->GetMediaType(&got), S_OK);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->subtype, MEDIASUBTYPE_RGB32);
        EXPECT_EQ(got->formattype, FORMAT_VideoInfo);
        EXPECT_EQ(got->lSampleSize, 320u * 240u * 4u);
        ASSERT_EQ(got->cbFormat, sizeof(VIDEOINFOHEADER));
        ASSERT_NE(got->pbFormat, nullptr);
        EXPECT_NE(got->pbFormat, reinterpret_cast<BYTE*>(&vih));
        EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(got->pbFormat)->bmiHeader.biWidth, 320);
        // Each call gives a copy of its own, freed by the receiver.
        reinterpret_cast<VIDEOINFOHEADER*>(got->pbFormat)->bmiHeader.biWidth = 2;
        FreeTaskMediaType(got);
    }

    EXPECT_EQ(m_pSample->SetMediaType(nullptr), S_OK);
    EXPECT_EQ(m_pSample->GetMediaType(&got), S_FALSE);
    EXPECT_EQ(got, nullptr);
}

TEST_F(MediaSampleTest, InconsistentMediaTypeIsRefusedAndKeepsThePrevious) {
    VIDEOINFOHEADER vih;
    AM_MEDIA_TYPE mt = VideoType(&vih);
    ASSERT_EQ(m_pSample->SetMediaType(&mt), S_OK);
    // This copies only the structure, so bad keeps the non-zero cbFormat of mt, and clearing the
    // pointer makes the two fields disagree.
    AM_MEDIA_TYPE bad = mt;
    bad.pbFormat = nullptr;  // a size without a block
    EXPECT_EQ(m_pSample->SetMediaType(&bad), E_INVALIDARG);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(m_pSample->GetMediaType(&got), S_OK);
    EXPECT_EQ(got->cbFormat, sizeof(VIDEOINFOHEADER));
    FreeTaskMediaType(got);

    AM_MEDIA_TYPE noFormat = mt;
    // The reverse mismatch is accepted: cbFormat decides, so the pointer is ignored and comes back
    // as null.
    noFormat.cbFormat = 0;  // a block pointer without a size: no format
    ASSERT_EQ(m_pSample->SetMediaType(&noFormat), S_OK);
    ASSERT_EQ(m_pSample->GetMediaType(&got), S_OK);
    EXPECT_EQ(got->cbFormat, 0u);
    EXPECT_EQ(got->pbFormat, nullptr);
    FreeTaskMediaType(got);
}

// Every property is first given a value that differs from a new sample's, so a field missed by the
// reset would show after Recycle. The length, for example, goes from 3 back to the full 256.
TEST_F(MediaSampleTest, PropertiesAreClearedWhenTheSampleReturns) {
    REFERENCE_TIME s = 10, e = 20;
    LONGLONG ms = 1, me = 2;
    VIDEOINFOHEADER vih;
    AM_MEDIA_TYPE mt = VideoType(&vih);
    ASSERT_EQ(m_pSample->SetTime(&s, &e), S_OK);
    ASSERT_EQ(m_pSample->SetMediaTime(&ms, &me), S_OK);
    ASSERT_EQ(m_pSample->SetMediaType(&mt), S_OK);
    ASSERT_EQ(m_pSample->SetSyncPoint(TRUE), S_OK);
    ASSERT_EQ(m_pSample->SetPreroll(TRUE), S_OK);
    ASSERT_EQ(m_pSample->SetDiscontinuity(TRUE), S_OK);
    ASSERT_EQ(m_pSample->SetActualDataLength(3), S_OK);

    Recycle();
    EXPECT_EQ(m_pSample->GetTime(&s, &e), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(m_pSample->GetMediaTime(&ms, &me), VFW_E_MEDIA_TIME_NOT_SET);
    AM_MEDIA_TYPE* got = nullptr;
    EXPECT_EQ(m_pSample->GetMediaType(&got), S_FALSE);
    EXPECT_EQ(m_pSample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(m_pSample->IsPreroll(), S_FALSE);
    EXPECT_EQ(m_pSample->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(m_pSample->GetActualDataLength(), 256);
}

TEST_F(MediaSampleTest, Sample2PropertiesRoundTrip) {
    IMediaSample2* s2 = nullptr;
    ASSERT_EQ(m_pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)), S_OK);
    REFERENCE_TIME s = 40, e = 80;
    ASSERT_EQ(m_pSample->SetTime(&s, &e), S_OK);
    ASSERT_EQ(m_pSample->SetSyncPoint(TRUE), S_OK);
    ASSERT_EQ(m_pSample->SetActualDataLength(99), S_OK);

    AM_SAMPLE2_PROPERTIES props = {};
    ASSERT_EQ(s2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)), S_OK);
    BYTE* data = nullptr;
    m_pSample->GetPointer(&data);
    EXPECT_EQ(props.cbData, sizeof props);
    // The flags are derived from what was set above: start and end give the two time bits, and the
    // sync point gives AM_SAMPLE_SPLICEPOINT.
    EXPECT_EQ(props.dwSampleFlags, DWORD(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT));
    EXPECT_EQ(props.lActual, 99);
    EXPECT_EQ(props.tStart, 40);
    EXPECT_EQ(props.tStop, 80);
    EXPECT_EQ(props.pbBuffer, data);
    EXPECT_EQ(props.cbBuffer, 256);
    // A size larger than the structure is refused, even by one byte.
    EXPECT_EQ(s2->GetProperties(sizeof props + 1, reinterpret_cast<BYTE*>(&props)), E_INVALIDARG);

    // The flags decide which fields count. tStop still holds 80, but without AM_SAMPLE_STOPVALID
    // it is ignored and GetTime reports no stop time. Leaving out AM_SAMPLE_SPLICEPOINT clears the
    // sync point that was set before.
    props.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_PREROLL;
    props.tStart = 5;
    props.lActual = 10;
    ASSERT_EQ(s2->SetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)), S_OK);
    EXPECT_EQ(m_pSample->GetTime(&s, &e), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(m_pSample->IsPreroll(), S_OK);
    EXPECT_EQ(m_pSample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(m_pSample->GetActualDataLength(), 10);

    struct Bad {
        const char* what;
        void (*spoil)(AM_SAMPLE2_PROPERTIES*);
        HRESULT hr;
    };
    // Each entry spoils one field of a block that was just accepted, so the refusal can only come
    // from that field. The buffer address and size describe the sample and cannot be changed
    // through SetProperties.
    static const Bad kBad[] = {
        {"foreign buffer", [](AM_SAMPLE2_PROPERTIES* p) { p->pbBuffer += 1; }, E_INVALIDARG},
        {"other size", [](AM_SAMPLE2_PROPERTIES* p) { p->cbBuffer = 512; }, E_INVALIDARG},
        {"length beyond buffer", [](AM_SAMPLE2_PROPERTIES* p) { p->lActual = 257; }, VFW_E_BUFFER_OVERFLOW},
        {"size field disagrees", [](AM_SAMPLE2_PROPERTIES* p) { p->cbData = 4; }, E_INVALIDARG},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.what);
        AM_SAMPLE2_PROPERTIES spoilt = props;
        b.spoil(&spoilt);
        EXPECT_EQ(s2->SetProperties(sizeof spoilt, reinterpret_cast<BYTE*>(&spoilt)), b.hr);
        // A refused block must leave the sample alone: the length stays 10 from the accepted call,
        // even where lActual was 257.
        EXPECT_EQ(m_pSample->GetActualDataLength(), 10);
    }
    // The block is good but the size passed in is 8, which disagrees with the full size in its
    // cbData field.
    EXPECT_EQ(s2->SetProperties(8, reinterpret_cast<BYTE*>(&props)), E_INVALIDARG);
    // Drops the reference taken by QueryInterface. The remaining one belongs to the fixture.
    EXPECT_EQ(s2->Release(), 1u);
}

}  // namespace
