// Event objects and waits. All events share one lock and one condition: setting any event wakes
// every waiter, which re-checks its own events. Waits are rare and short here, so one condition
// keeps waits on several events simple. Handles are looked up in a table, so a stale or foreign
// handle gets ERROR_INVALID_HANDLE instead of being dereferenced; a handle closed while a thread
// waits on it stays alive until that wait ends.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/runtime.h"

namespace {

struct CEventObject {
    bool bManualReset;
    bool bSignalled;
};

struct CEventTable {
    std::mutex lock;
    std::condition_variable changed;
    std::map<HANDLE, std::shared_ptr<CEventObject>> live;
    uintptr_t next = 0x1000;
};

CEventTable& Table() {
    static CEventTable* table = new CEventTable;  // never destroyed: usable from static destructors
    return *table;
}

std::shared_ptr<CEventObject> Find(CEventTable& t, HANDLE h) {
    auto it = t.live.find(h);
    return it == t.live.end() ? nullptr : it->second;
}

// Sets or clears an event; setting one wakes the waiters.
BOOL SetSignalled(HANDLE h, bool bSignalled) {
    CEventTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto ev = Find(t, h);
    if (!ev) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ev->bSignalled = bSignalled;
    if (bSignalled)
        t.changed.notify_all();
    return TRUE;
}

}  // namespace

ZOR_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    if (lpName && *lpName) {
        // Named events are shared between processes on the platform; nothing here needs them.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    CEventTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto ev = std::make_shared<CEventObject>();
    ev->bManualReset = bManualReset != FALSE;
    ev->bSignalled = bInitialState != FALSE;
    // Handles count up in steps of 4 and are never reused, as the platform's are not soon reused.
    HANDLE h = reinterpret_cast<HANDLE>(t.next);
    t.next += 4;
    t.live.emplace(h, std::move(ev));
    SetLastError(ERROR_SUCCESS);
    return h;
}

ZOR_API BOOL SetEvent(HANDLE hEvent) { return SetSignalled(hEvent, true); }

ZOR_API BOOL ResetEvent(HANDLE hEvent) { return SetSignalled(hEvent, false); }

ZOR_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                     DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    CEventTable& t = Table();
    std::unique_lock<std::mutex> guard(t.lock);
    std::vector<std::shared_ptr<CEventObject>> events;
    events.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        auto ev = Find(t, lpHandles[i]);
        if (!ev) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        events.push_back(std::move(ev));
    }
    // Returns the index satisfied, or nCount while still waiting; consumes auto-reset signals.
    auto ready = [&]() -> DWORD {
        if (bWaitAll) {
            for (auto& ev : events)
                if (!ev->bSignalled)
                    return nCount;
            for (auto& ev : events)
                if (!ev->bManualReset)
                    ev->bSignalled = false;
            return 0;
        }
        for (DWORD i = 0; i < nCount; ++i) {
            if (events[i]->bSignalled) {
                if (!events[i]->bManualReset)
                    events[i]->bSignalled = false;
                return i;
            }
        }
        return nCount;
    };
    DWORD index = ready();
    if (index < nCount)
        return WAIT_OBJECT_0 + index;
    if (dwMilliseconds == 0)
        return WAIT_TIMEOUT;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        if (dwMilliseconds == INFINITE) {
            t.changed.wait(guard);
        } else if (t.changed.wait_until(guard, deadline) == std::cv_status::timeout) {
            index = ready();
            return index < nCount ? WAIT_OBJECT_0 + index : WAIT_TIMEOUT;
        }
        index = ready();
        if (index < nCount)
            return WAIT_OBJECT_0 + index;
    }
}

ZOR_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

ZOR_API BOOL CloseHandle(HANDLE hObject) {
    CEventTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.live.erase(hObject) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
