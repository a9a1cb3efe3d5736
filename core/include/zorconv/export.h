// ZORCONV_API marks what the shared library exports. The library is built with hidden visibility,
// so nothing without this mark (tables, kernels, the processor probe) is reachable from outside.
// A function joins the public interface by moving its declaration, marked so, into a header of this
// folder that the core's own header then includes; the folder is installed as it is, and
// core_exports_test expects every function so marked among the library's symbols.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define ZORCONV_API __attribute__((visibility("default")))
#else
#define ZORCONV_API
#endif
