// A long stay in a player's graph: file source -> AVI splitter -> the module (inserted by the graph
// through the filter mapper) -> sample grabber for RGB32 -> null renderer. It is run, paused and
// stopped 100 times, each run lasting until a share of the clip's frames has arrived, with seeks
// while paused when asked for; then the whole clip plays from its start, every frame of it once. The process's memory and handle count after the last cycle must match those after the
// first: whatever the module allocates or opens per run or per frame is given back.
//
// Usage: win_soak_test <avi> <frames in the clip> <seeks>
// Prints one line with the figures: "soak: ...".
#include "graph_rig.h"
#include "program_args.h"
#include "zor_ids.h"

#include <gtest/gtest.h>
#include <dshow.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kCycles = 100;
// What the cycles may leave behind without it being a leak: the runtime's heap settling in (the
// 32-bit one grows some 700 KiB over the first cycles, then stays flat), below two 640 x 480 RGB32
// frames (2,400 KiB; a frame kept per cycle would grow by 120,000 KiB), and a couple of handles
// the runtime opens once on first use. A handle kept per cycle would add 99.
constexpr SIZE_T kMemoryMarginBytes = 2 * 1024 * 1024;
constexpr DWORD kHandleMargin = 2;
// Bounds for the graph to answer; only a hung graph comes near them.
constexpr DWORD kWaitMs = 60000;

std::string Hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(hr));
    return buf;
}

struct Usage {
    SIZE_T privateBytes = 0, workingSet = 0;
    DWORD handles = 0;
    bool bFromTable = false;  // counted in the system's handle table
};

// The system's handle table as NtQuerySystemInformation(SystemHandleInformation) lays it out.
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType, flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};
using QuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// This process's entries in the system's handle table; 0 when the table cannot be read.
DWORD CountHandlesInTable() {
    const auto query = reinterpret_cast<QuerySystemInformationFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    const ULONG kSystemHandleInformation = 16;
    const LONG kInfoLengthMismatch = LONG(0xC0000004);
    std::vector<BYTE> buf(1 << 16);
    for (int tries = 0; tries < 16; ++tries) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buf.data(), ULONG(buf.size()), &needed);
        if (status == kInfoLengthMismatch) {
            buf.resize(needed > buf.size() ? needed + 4096 : buf.size() * 2);
            continue;
        }
        if (status < 0) return 0;
        const auto* table = reinterpret_cast<const HandleTable*>(buf.data());
        DWORD mine = 0;
        for (ULONG i = 0; i < table->count; ++i)
            mine += table->entries[i].ownerPid == GetCurrentProcessId();
        return mine;
    }
    return 0;
}

Usage Measure() {
    Usage u;
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) {
        u.privateBytes = pmc.PagefileUsage;
        u.workingSet = pmc.WorkingSetSize;
    }
    // Some runtimes answer the call without counting (0 for a process that has handles open):
    // then the system's handle table is counted instead.
    if (!GetProcessHandleCount(GetCurrentProcess(), &u.handles) || u.handles == 0) {
        u.handles = CountHandlesInTable();
        u.bFromTable = true;
    }
    return u;
}

class SoakCase : public ::testing::Test {
public:
    SoakCase(std::string avi, size_t frames, int seeks) : m_avi(std::move(avi)), m_frames(frames), m_seeks(seeks) {}

    void TestBody() override {
        CGraphRig rig;
        rig.Sink().CountOnly();
        HRESULT hr = rig.Open(std::wstring(m_avi.begin(), m_avi.end()));
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
        hr = rig.ConnectGrabber(MEDIASUBTYPE_RGB32);
        ASSERT_EQ(hr, S_OK) << Hex(hr) << " at: " << rig.Step();
        ASSERT_TRUE(rig.Contains(kClsidZorConv)) << "the graph joined the grabber without the module";
        AM_MEDIA_TYPE out = {};
        ASSERT_EQ(rig.GrabberType(&out), S_OK);
        const long frameBytes = static_cast<long>(out.lSampleSize);
        if (out.pbFormat) CoTaskMemFree(out.pbFormat);
        if (out.pUnk) out.pUnk->Release();
        ASSERT_GT(frameBytes, 0);
        rig.Sink().ExpectLength(frameBytes);

        IGraphBuilder* graph = rig.Graph();
        ComPtr<IMediaFilter> filter;
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(graph->QueryInterface(IID_IMediaFilter, filter.Out()), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.Out()), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.Out()), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaSeeking, seeking.Out()), S_OK);
        // As fast as the filters go: no reference clock.
        ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);

        // Each cycle plays on until its share of frames has arrived (where the stop leaves the
        // position is the runtime's business), pauses, maybe seeks, and stops.
        const size_t perCycle = m_frames / kCycles;
        const int seekEvery = m_seeks > 0 ? kCycles / m_seeks : 0;
        Usage first, middle, last;
        int seeksDone = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            SCOPED_TRACE(::testing::Message() << "cycle " << cycle);
            hr = control->Run();
            ASSERT_TRUE(SUCCEEDED(hr)) << "Run: " << Hex(hr);
            ASSERT_TRUE(WaitFrames(rig, events.Get(), rig.Sink().Count() + perCycle));
            hr = control->Pause();
            ASSERT_TRUE(SUCCEEDED(hr)) << "Pause: " << Hex(hr);
            OAFilterState state = State_Running;
            hr = control->GetState(kWaitMs, &state);
            ASSERT_EQ(hr, S_OK) << "GetState: " << Hex(hr);
            ASSERT_EQ(state, State_Paused);
            if (seekEvery && cycle % seekEvery == seekEvery - 1 && seeksDone < m_seeks) {
                // Back and forth over the clip, a frame at 25 frames per second being 400,000 units.
                LONGLONG pos = LONGLONG((seeksDone * 37) % m_frames) * 400000;
                hr = seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
                ASSERT_EQ(hr, S_OK) << "seek " << seeksDone << ": " << Hex(hr);
                ++seeksDone;
            }
            hr = control->Stop();
            ASSERT_TRUE(SUCCEEDED(hr)) << "Stop: " << Hex(hr);
            if (cycle == 0) first = Measure();
            if (cycle == kCycles / 2 - 1) middle = Measure();
        }
        last = Measure();
        const size_t cycled = rig.Sink().Count();

        // Then the whole clip from its start: every frame of it passes, once.
        LONGLONG start = 0;
        hr = seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        ASSERT_EQ(hr, S_OK) << "seek to the start: " << Hex(hr);
        hr = control->Run();
        ASSERT_TRUE(SUCCEEDED(hr)) << "Run: " << Hex(hr);
        long code = 0;
        hr = events->WaitForCompletion(static_cast<long>(kWaitMs), &code);
        control->Stop();
        ASSERT_EQ(hr, S_OK) << "WaitForCompletion: " << Hex(hr);
        EXPECT_EQ(code, EC_COMPLETE);
        const size_t total = rig.Sink().Count();

        using ull = unsigned long long;
        std::printf("soak: %d cycles, %d seeks, %llu frames in the cycles, %llu in the whole play; after cycles 1, %d "
                    "and %d: private bytes %llu, %llu, %llu KiB; working set %llu, %llu, %llu KiB; handles %lu, %lu, "
                    "%lu (%s)\n",
                    kCycles, seeksDone, ull(cycled), ull(total - cycled), kCycles / 2, kCycles,
                    ull(first.privateBytes / 1024), ull(middle.privateBytes / 1024), ull(last.privateBytes / 1024),
                    ull(first.workingSet / 1024), ull(middle.workingSet / 1024), ull(last.workingSet / 1024),
                    static_cast<unsigned long>(first.handles), static_cast<unsigned long>(middle.handles),
                    static_cast<unsigned long>(last.handles),
                    first.bFromTable ? "counted in the system handle table" : "GetProcessHandleCount");
        EXPECT_EQ(seeksDone, m_seeks);
        EXPECT_EQ(total - cycled, m_frames) << "frames of the whole play";
        EXPECT_EQ(rig.Sink().WrongLengths(), 0u) << "samples of another size than a whole RGB32 frame";
        EXPECT_GT(first.privateBytes, 0u) << "GetProcessMemoryInfo gave nothing";
        EXPECT_GT(first.handles, 0u) << "neither GetProcessHandleCount nor the handle table gave a count";
        EXPECT_LE(last.privateBytes, first.privateBytes + kMemoryMarginBytes);
        EXPECT_LE(last.handles, first.handles + kHandleMargin);
    }

private:
    // Waits until the grabber has counted `target` samples or the clip has ended.
    bool WaitFrames(CGraphRig& rig, IMediaEvent* events, size_t target) {
        const DWORD start = GetTickCount();
        while (rig.Sink().Count() < target) {
            long code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            if (events->GetEvent(&code, &p1, &p2, 20) == S_OK) {
                events->FreeEventParams(code, p1, p2);
                if (code == EC_COMPLETE)
                    return true;
                if (code == EC_ERRORABORT || code == EC_USERABORT) {
                    ADD_FAILURE() << "the graph aborted (event " << code << ", " << Hex(HRESULT(p1)) << ")";
                    return false;
                }
            }
            if (GetTickCount() - start > kWaitMs) {
                ADD_FAILURE() << "no more than " << rig.Sink().Count() << " of " << target << " frames arrived";
                return false;
            }
        }
        return true;
    }

    std::string m_avi;
    size_t m_frames;
    int m_seeks;
};

}  // namespace

bool PrepareCases(const std::vector<std::string>& args) {
    if (args.size() != 3 || std::atol(args[1].c_str()) < kCycles || std::atoi(args[2].c_str()) < 0 ||
        std::atoi(args[2].c_str()) > kCycles) {
        std::fprintf(stderr, "usage: win_soak_test [gtest flags] <avi> <frames, at least %d> <seeks, 0 to %d>\n",
                     kCycles, kCycles);
        return false;
    }
    const std::string avi = args[0];
    const size_t frames = static_cast<size_t>(std::atol(args[1].c_str()));
    const int seeks = std::atoi(args[2].c_str());
    ::testing::RegisterTest("Soak", "RunPauseStopCycles", nullptr, nullptr, __FILE__, __LINE__,
                            [=]() -> ::testing::Test* { return new SoakCase(avi, frames, seeks); });
    return true;
}
