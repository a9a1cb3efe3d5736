// ZORCONV_API marks what the shared library exports. The library is built with hidden visibility,
// so nothing without this mark (tables, kernels, the processor probe) is reachable from outside.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define ZORCONV_API __attribute__((visibility("default")))
#else
#define ZORCONV_API
#endif
