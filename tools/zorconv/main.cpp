// zorconv: converts raw and uncompressed video through the ZorConv filter module, and shows the
// module at work on a built-in sample.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/fast_paths.h"
#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/commands.h"

int main(int argc, char** argv) {
    InstallInterruptCleanup();
    // For comparisons: the scalar rows in the core this program links (`--engine core` and the
    // demo's converter timings). The module holds a copy of its own and always runs its kernels.
    if (const char* env = std::getenv("ZORCONV_FORCE_REFERENCE"); env && *env && std::strcmp(env, "0") != 0)
        SetReferencePathForced(true);
    try {
        Options o = ParseOptions(argc, argv);
        if (o.command.empty() || o.command == "help") {
            PrintUsage(o.command.empty() ? stderr : stdout);
            return o.command.empty() ? kExitUsage : kExitOk;
        }
        if (o.command == "convert")
            return RunConvert(o);
        if (o.command == "info")
            return RunInfo(o);
        if (o.command == "formats")
            return RunFormats(o);
        if (o.command == "demo")
            return RunDemo(o);
        if (o.command == "bench")
            return RunBench(o);
        if (o.command == "register" || o.command == "unregister")
            return RunRegister(o, o.command == "register");
        if (o.command == "filters")
            return RunFilters(o);
        if (o.command == "version")
            return RunVersion(o);
        Fail("", "unknown command '" + o.command + "' (try zorconv --help)", kExitUsage);
    } catch (const ToolError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "zorconv: %s\n", e.what());
        return e.exitCode;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zorconv: out of memory\n");
        return kExitFailed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorconv: %s\n", e.what());
        return kExitFailed;
    }
}
