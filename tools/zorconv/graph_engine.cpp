#include "tools/zorconv/commands.h"

std::unique_ptr<IFrameEngine> MakeEngine(const Options& o, std::string* pWhy) {
    if (o.engine == "graph")
        Fail("", "this zorconv was built without the graph engine", kExitUsage);
    *pWhy = o.engine == "core" ? "" : "built without the graph engine";
    return MakeCoreEngine();
}
