/*
 * Accepts exactly one positional argument, the module's path, and hands it to the cases through
 * ModulePath().
 */
#include "module_under_test.h"
#include "program_args.h"

#include <cstdio>

const std::string& ModulePath() { return ProgramArgs().at(0); }

bool PrepareCases(const std::vector<std::string>& args) {
    if (args.size() == 1) return true;
    std::fprintf(stderr, "usage: win_module_test [gtest flags] <path of ZorConvFilter.ax>\n");
    return false;
}
