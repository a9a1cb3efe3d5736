// The two ways zorconv converts frames: through the filter module in a graph (the product itself),
// or by calling the conversion core directly (a fallback when no module can be loaded).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/zorconv/media.h"

// A whole conversion run: the frames of a reader, at most maxFrames of them, converted in order
// and handed to a writer. In a conversion the filter takes (FilterConverts), a YUY2 side stored
// bottom-up is flipped on the way: the filter takes YUY2 top-down only. The core's planar
// converters read and write the other YUV sides in place, whatever their row order.
struct StreamJob {
    IFrameReader* pReader = nullptr;
    IFrameWriter* pWriter = nullptr;
    uint64_t maxFrames = UINT64_MAX;
    bool bFlipIn = false, bFlipOut = false;
    // Called on the calling thread now and then with the number of frames written so far.
    std::function<void(uint64_t)> progress;
};

class IFrameEngine {
  public:
    virtual ~IFrameEngine() = default;
    // "graph" or "core": shown to the user so it is clear what ran.
    virtual const char* Name() const = 0;
    // One line on what runs: the module and how the graph was built, or the core.
    virtual std::string Detail() const = 0;
    // Prepares to convert frames of `in` into frames of `out` (same width and height), in the
    // colour standard of the YUV side. A YUY2 side of a conversion the filter takes must be
    // top-down. Raises ToolError when the conversion is not offered.
    virtual void Open(const VideoFormat& in, const VideoFormat& out) = 0;
    // The converter selected for the conversion, when the engine can tell.
    virtual std::string Converter() const = 0;
    // One frame: FrameBytes(in) bytes in, FrameBytes(out) bytes out.
    virtual void Convert(const uint8_t* pIn, uint8_t* pOut) = 0;
    // Runs a job on an open engine and returns the frames written. Failures of the reader or the
    // writer are raised as they were; after Stream the engine is closed before its next use.
    virtual uint64_t Stream(const StreamJob& job) = 0;
    // Threads that convert each frame, as the engine reports them (0: chosen by the filter).
    virtual long Threads() const = 0;
    // Ends streaming; Open may be called again afterwards.
    virtual void Close() = 0;
};

// Threads that convert each frame on the core for --threads `asked`: 1 when not given (-1), the
// processors up to the core's automatic cap for 0, else as asked.
uint32_t CoreThreads(long asked);

// The core engine, converting each frame on CoreThreads(threads) threads: the pool starts at Open
// and stops at Close.
std::unique_ptr<IFrameEngine> MakeCoreEngine(long threads = -1);
