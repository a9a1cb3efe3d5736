// The subcommands of zorconv. Each returns the exit code or raises ToolError.
#pragma once

#include <memory>

#include "tools/zorconv/engine.h"
#include "tools/zorconv/options.h"

int RunConvert(const Options& o);
int RunInfo(const Options& o);
int RunFormats(const Options& o);
int RunDemo(const Options& o);
int RunRegister(const Options& o, bool bRegister);
int RunFilters(const Options& o);
int RunVersion(const Options& o);

// Opens the reader the input's extension calls for; raw input takes layout and size from the options.
std::unique_ptr<IFrameReader> OpenReader(const std::string& path, const Options& o);

// The engine the options ask for: the module in a graph when it can be loaded, else the core.
// `why` receives the reason when the core is used.
std::unique_ptr<IFrameEngine> MakeEngine(const Options& o, std::string* pWhy);
