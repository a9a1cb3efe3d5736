// Critical sections and events under several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace {

// Both probes run on a separate thread because the section is recursive: a try from the owning
// thread would succeed and prove nothing.
TEST(SyncCriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // the owner may enter again
    std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
    LeaveCriticalSection(&cs);
    // Two enters and one leave still leave one level owned, so other threads must be refused until
    // the second leave.
    std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
    LeaveCriticalSection(&cs);

    // The counter is a plain long, so only the critical section keeps increments from being lost:
    // 4 threads times 10000 rounds must give exactly 40000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&cs);
}

// Three waiters share one auto-reset event. Each set is held back until woken equals the number of
// sets so far, because setting an event that is already signalled adds nothing: two quick sets
// could release one waiter instead of two.
TEST(SyncEvent, AutoResetReleasesOneWaiterPerSet) {
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(ev, 5000) == WAIT_OBJECT_0)
                ++woken;
        });
    for (int i = 0; i < 3; ++i) {
        // Wait until the previous release is consumed, then release exactly one more.
        while (woken.load() != i)
            Sleep(1);
        // A waiter need not be blocked yet, since the signal stays until one wait takes it.
        EXPECT_TRUE(SetEvent(ev));
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    // Each release was consumed: the event is unsignalled again.
    EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(ev));
}

// One set must serve all three waiters, including a thread that starts its wait only after the
// set, because nothing resets the event before the joins.
TEST(SyncEvent, ManualResetStaysSignalledForEveryone) {
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    std::vector<std::thread> waiters;
    std::atomic<int> woken{0};
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(ev, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        });
    EXPECT_TRUE(SetEvent(ev));
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    // Successful waits do not consume a manual-reset signal; it takes ResetEvent to make the next
    // wait time out.
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(ev));
}

TEST(SyncEvent, TimeoutsAndInitialState) {
    HANDLE set = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE unset = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
    // The first wait consumed the initial signal, as this event resets itself.
    EXPECT_EQ(WaitForSingleObject(set, 0), (DWORD)WAIT_TIMEOUT);
    DWORD t0 = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(unset, 30), (DWORD)WAIT_TIMEOUT);
    // Unsigned subtraction stays right even if the tick count wraps between the two readings. The
    // bound of 25 for a 30 ms wait leaves room for a coarse tick.
    EXPECT_GE(GetTickCount() - t0, 25u);

    HANDLE both[2] = {set, unset};
    EXPECT_TRUE(SetEvent(unset));
    // Only the second handle is signalled here, hence index 1. This wait also consumes that
    // signal, which is why the wait for all below finds just one of its two events set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(SetEvent(set));
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), (DWORD)WAIT_TIMEOUT);
    // A wait for all that times out takes no signal away.
    EXPECT_EQ(WaitForSingleObject(set, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(set));
    EXPECT_TRUE(CloseHandle(unset));
}

TEST(SyncEvent, BadHandlesFailWithoutCrashing) {
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(ev));
    int notAHandle = 0;
    for (HANDLE h : {ev, (HANDLE) nullptr, (HANDLE)&notAHandle, INVALID_HANDLE_VALUE}) {
        // Clearing the error for each handle keeps a value left by the previous one from
        // satisfying the check after SetEvent.
        SetLastError(0);
        EXPECT_FALSE(SetEvent(h));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
        EXPECT_FALSE(ResetEvent(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
        EXPECT_FALSE(CloseHandle(h));
    }
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
}

TEST(SyncEvent, ClosingWhileAnotherThreadWaitsIsSafe) {
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread waiter([&] { EXPECT_EQ(WaitForSingleObject(ev, 50), (DWORD)WAIT_TIMEOUT); });
    // The pause lets the waiter enter its 50 ms wait first. The close is then expected neither to
    // signal that wait nor to turn it into WAIT_FAILED.
    Sleep(10);
    EXPECT_TRUE(CloseHandle(ev));
    waiter.join();
}

}  // namespace
