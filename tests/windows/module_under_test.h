// The module file named on the command line of the program that checks it.
#pragma once

#include <string>

const std::string& ModulePath();
