// System headers of the Windows build, in the order they depend on each other.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <strmif.h>
#include <amvideo.h>
#include <uuids.h>
#include <dvdmedia.h>
#include <vfwmsgs.h>
#include <evcode.h>
#include <control.h>
