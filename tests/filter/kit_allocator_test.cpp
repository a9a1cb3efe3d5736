// The kit allocator the filter tests rely on to see untouched and overrun buffers: its guard
// report, its alignment and its failure codes.
#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace {

// Returns an allocator that is ready for GetBuffer. The checks are EXPECT and not ASSERT because a
// fatal assertion returns without a value, which a function with a result cannot do.
KitPtr<CKitAllocator> Committed(LONG cBuffers, LONG cbBuffer, LONG cbAlign = 1, size_t cbMisalign = 0)
{
    KitPtr<CKitAllocator> pAlloc(CKitAllocator::Create());
    pAlloc->SetMisalign(cbMisalign);
    ALLOCATOR_PROPERTIES req = {cBuffers, cbBuffer, cbAlign, 0}, actual = {};
    EXPECT_EQ(S_OK, pAlloc->SetProperties(&req, &actual));
    EXPECT_EQ(S_OK, pAlloc->Commit());
    return pAlloc;
}

} // namespace

TEST(KitAllocator, GuardReportSeesWhatWasWritten)
{
    // Untouched looks at the buffer's own bytes, 0 to 99 here, and overruns at the guard bytes
    // around them. A write at 100 or -1 therefore counts as both an overrun and an untouched
    // buffer. bWrite, not the offset, decides whether anything is written.
    struct {
        const char* name;
        ptrdiff_t offset; // byte written, relative to the buffer start (none when size is 0)
        bool bWrite;
        int cUntouched, cOverruns;
    } const cases[] = {
        {"nothing written", 0, false, 1, 0},
        {"first byte", 0, true, 0, 0},
        {"last byte", 99, true, 0, 0},
        {"one past the end", 100, true, 1, 1},
        {"one before the start", -1, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KitPtr<CKitAllocator> pAlloc = Committed(1, 100);
        IMediaSample* pSample = nullptr;
        ASSERT_EQ(S_OK, pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0));
        BYTE* p = nullptr;
        pSample->GetPointer(&p);
        if (c.bWrite)
            p[c.offset] = 0;
        // The report counts returned buffers, so the sample goes back before the report is read.
        pSample->Release();
        const KitGuardReport report = pAlloc->GuardReport();
        EXPECT_EQ(1, report.cReturned);
        EXPECT_EQ(c.cUntouched, report.cUntouched);
        EXPECT_EQ(c.cOverruns, report.cOverruns);
        // The buffer is back to the guard value for the next user.
        ASSERT_EQ(S_OK, pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0));
        pSample->Release();
        // The counts add up over the allocator's life. After "first byte" the untouched count goes
        // from 0 to 1, after "one past the end" from 1 to 2; a buffer not refilled after the write
        // to its first byte would stay at 0.
        EXPECT_EQ(c.cUntouched + 1, pAlloc->GuardReport().cUntouched);
        pAlloc->Decommit();
    }
}

TEST(KitAllocator, AlignmentAndOffsets)
{
    // The offset is rounded up to the alignment: 8 with an alignment of 16 gives 16, while with an
    // alignment of 1 the offsets 1 and 16 stay as they are.
    struct {
        LONG cbAlign;
        size_t cbMisalign;
        uintptr_t expectedMod64;
    } const cases[] = {{1, 0, 0}, {1, 16, 16}, {1, 1, 1}, {32, 0, 0}, {16, 8, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cbAlign << " " << c.cbMisalign);
        KitPtr<CKitAllocator> pAlloc = Committed(1, 64, c.cbAlign, c.cbMisalign);
        IMediaSample* pSample = nullptr;
        ASSERT_EQ(S_OK, pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0));
        BYTE* p = nullptr;
        pSample->GetPointer(&p);
        EXPECT_EQ(c.expectedMod64, reinterpret_cast<uintptr_t>(p) % 64);
        // Moving the start takes nothing from the size; all 64 bytes remain usable.
        EXPECT_EQ(64, pSample->GetSize());
        pSample->Release();
        pAlloc->Decommit();
    }
}

TEST(KitAllocator, FailureCodes)
{
    KitPtr<CKitAllocator> pAlloc(CKitAllocator::Create());
    IMediaSample* pSample = nullptr;
    // An alignment of 3 is refused because it is not a power of two. The refused request leaves no
    // size behind, which is why the Commit after it reports VFW_E_SIZENOTSET.
    ALLOCATOR_PROPERTIES bad = {1, 64, 3, 0}, good = {1, 64, 1, 0}, actual = {};
    EXPECT_EQ(VFW_E_BADALIGN, pAlloc->SetProperties(&bad, &actual));
    EXPECT_EQ(VFW_E_SIZENOTSET, pAlloc->Commit());
    ASSERT_EQ(S_OK, pAlloc->SetProperties(&good, &actual));
    EXPECT_EQ(VFW_E_NOT_COMMITTED, pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, pAlloc->Commit());
    // Even the same properties are refused once the memory is committed.
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, pAlloc->SetProperties(&good, &actual));
    ASSERT_EQ(S_OK, pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0));
    IMediaSample* pSecond = nullptr;
    // The only buffer is still held by pSample. Without AM_GBF_NOWAIT this call would wait for it
    // and the test would hang.
    EXPECT_EQ(VFW_E_TIMEOUT, pAlloc->GetBuffer(&pSecond, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(nullptr, pSecond);
    // One byte more than the 64 the buffer holds.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, pSample->SetActualDataLength(65));

    // Times: start and stop, start only, none.
    REFERENCE_TIME t0 = 10, t1 = 20, r0 = 0, r1 = 0;
    pSample->SetTime(&t0, &t1);
    EXPECT_EQ(S_OK, pSample->GetTime(&r0, &r1));
    EXPECT_EQ(20, r1);
    // A null stop must also drop the stop time of 20 set before, or GetTime would still answer
    // S_OK.
    pSample->SetTime(&t0, nullptr);
    EXPECT_EQ(VFW_S_NO_STOP_TIME, pSample->GetTime(&r0, &r1));
    EXPECT_EQ(10, r0);
    pSample->SetTime(nullptr, nullptr);
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, pSample->GetTime(&r0, &r1));
    // The sample goes back before Decommit, so no buffer is outstanding when the memory is given
    // up.
    pSample->Release();
    pAlloc->Decommit();
}
