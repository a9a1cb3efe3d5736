/*
 * Hands out the version string this file was compiled with.
 */
#include "zorconv/version.h"

const char* ZorConvVersion() { return ZORCONV_VERSION; }
