// The one include point for the platform: Windows, COM and the stream library's declarations.
// On Windows these are the system headers; elsewhere our own stand-ins with the same names,
// values, record layouts and vtable orders, served by the zorconv_platform runtime library.
#pragma once

#ifdef _WIN32
#include "platform/windows/headers.h"
#else
#include "platform/linux/runtime.h"
#include "platform/linux/guids.h"
#endif

#include "platform/setup_records.h"
#include "platform/layout.h"
