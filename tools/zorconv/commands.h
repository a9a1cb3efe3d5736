// The subcommands of zorconv. Each returns the exit code or raises ToolError.
#pragma once

#include <memory>

#include "tools/zorconv/engine.h"
#include "tools/zorconv/options.h"

int RunConvert(const Options& o);
int RunInfo(const Options& o);
int RunFormats(const Options& o);
int RunDemo(const Options& o);
int RunBench(const Options& o);
int RunRegister(const Options& o, bool bRegister);
int RunFilters(const Options& o);
int RunVersion(const Options& o);

// Opens the reader the input's extension calls for; raw input takes layout and size from the options.
std::unique_ptr<IFrameReader> OpenReader(const std::string& path, const Options& o);

// Row orders for a conversion in the given relation, as a DIB stores RGB and YUY2 is top-down.
void BenchOrders(PixFmt in, PixFmt out, bool bSame, VideoFormat* pIn, VideoFormat* pOut);
// Frames per second of `frames` synthetic frames streamed through an open engine, which Stream
// closes.
double MeasureStreamFps(IFrameEngine& engine, const VideoFormat& in, uint64_t frames);

// The engine the options ask for: the module in a graph when it can be loaded, else the core.
// `why` receives the reason when the core is used.
std::unique_ptr<IFrameEngine> MakeEngine(const Options& o, std::string* pWhy);
