// The one way a zorconv reader may fail on bad bytes: the tool's own error, naming the file it
// read, ending the command with status 1.
#pragma once

#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/zorconv/media.h"

inline void CheckReadError(const ToolError& e, const std::string& path)
{
    FUZZ_CHECK(e.exitCode == kExitFailed);
    FUZZ_CHECK(std::string(e.what()).rfind(path + ": ", 0) == 0);
}
