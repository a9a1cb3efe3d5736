// The Windows test programs take the files they check on their command line, after GoogleTest's own
// flags; each program states what it expects there and may register cases built from it.
#pragma once

#include <string>
#include <vector>

// Positional arguments left after GoogleTest has taken its flags.
const std::vector<std::string>& ProgramArgs();

// Defined by each program: checks the arguments and registers any cases that depend on them.
// Returns false (after printing the usage) when the arguments do not fit.
bool PrepareCases(const std::vector<std::string>& args);
