// The command line of zorconv: a subcommand, its positional arguments and options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zorconv/media.h"

struct Options {
    std::string command;
    std::vector<std::string> args;  // positional arguments after the command
    bool bHaveTo = false, bHaveFrom = false, bHaveSize = false;
    PixFmt to = PixFmt::Rgb32, from = PixFmt::Rgb32;
    uint32_t width = 0, height = 0;
    int inOrder = -1, outOrder = -1;  // -1 unset, 1 top-down, 0 bottom-up
    // --matrix and --range: the colour standard of the YUV side.
    ColourStandard colour = kDefaultColourStandard;
    uint64_t frames = UINT64_MAX;     // --frames: at most this many
    std::string modulePath;           // --module; empty: next to the executable
    std::string engine;               // --engine graph|core; empty: graph when the module exists
    long threads = -1;                // --threads N: threads per frame, 0 automatic; -1 not given
    bool bJson = false;               // --json (bench)
    bool bQuiet = false;
    // --avi-riff-limit: the size at which an AVI output continues in a further RIFF list; 0 keeps
    // the writer's own. Lowered by the tests to get small OpenDML files, so not in the usage text.
    uint64_t aviRiffLimit = 0;
};

// Parses argv; raises ToolError(kExitUsage) on anything malformed.
Options ParseOptions(int argc, char** argv);
void PrintUsage(FILE* f);

// Parses "WxH" with both parts in 1..kMaxDimension.
bool ParseSize(const std::string& text, uint32_t* pWidth, uint32_t* pHeight);

// The module zorconv uses by default: ZorConvFilter.ax in the executable's folder (a build tree), or
// in the installed module folder relative to it (P/bin/zorconv, P/lib/zorconv/ZorConvFilter.ax).
std::string DefaultModulePath();
