// The recorder the probe module reports its DllMain calls to. Include in exactly one file of a
// test program: it defines the exported function the module looks up.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"

struct ProbeEvents {
    std::mutex lock;
    std::vector<std::pair<HINSTANCE, DWORD>> calls;
    // From the last attach: the module's own file name and DisableThreadLibraryCalls' result.
    std::string attachPath;
    BOOL attachDisabled = FALSE;

    void Clear() {
        std::lock_guard<std::mutex> g(lock);
        calls.clear();
        attachPath.clear();
        attachDisabled = FALSE;
    }
    int Count(DWORD reason) {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (auto& c : calls)
            n += c.second == reason;
        return n;
    }
    std::vector<std::pair<HINSTANCE, DWORD>> Snapshot() {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
};

inline ProbeEvents g_probeEvents;

extern "C" __attribute__((visibility("default"), used)) void ProbeDllMainEvent(HINSTANCE h, DWORD reason,
                                                                              const char* path,
                                                                              BOOL disabled) {
    std::lock_guard<std::mutex> g(g_probeEvents.lock);
    g_probeEvents.calls.emplace_back(h, reason);
    if (reason == DLL_PROCESS_ATTACH) {
        g_probeEvents.attachPath = path;
        g_probeEvents.attachDisabled = disabled;
    }
}
