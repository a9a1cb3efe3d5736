// Basic Win32 types, calling-convention macros and GUID for the Linux build.
// Sizes follow the Windows data model (LLP64): LONG, ULONG and DWORD stay 32-bit even where the
// native long is 64-bit, so records keep the sizes and offsets they have on Windows.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Gives Win32 and COM source its vocabulary on Linux: scalar typedefs, handles, interface macros
// and a few plain records. Calling-convention words expand to nothing, while the STDMETHOD family
// turns an interface declaration into an ordinary C++ struct with virtual methods. Integer types
// rest on fixed-width ones or on pointer width, so a change of base type here changes record
// layouts and function signatures wherever they are used. GUIDs are passed by const reference and
// compared bytewise.
typedef void VOID;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef unsigned char BOOLEAN;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef float FLOAT;
typedef double DOUBLE;
// Pointer-width integers, so a handle or pointer can pass through them and back without losing
// bits; a LONG would cut it to 32.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef DWORD_PTR* PDWORD_PTR;
typedef size_t SIZE_T;
typedef ptrdiff_t SSIZE_T;

// Wide strings are the native wchar_t so that L"..." literals serve both builds unchanged.
typedef wchar_t WCHAR;
typedef WCHAR OLECHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;

// Narrow text throughout: the generic-text names map to the ANSI forms.
typedef char TCHAR;
typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;
#define TEXT(s) s
#define __TEXT(s) s

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef UINT* LPUINT;

// Signed on purpose: failure codes have the top bit set, so they test as negative.
typedef int32_t HRESULT;
typedef HRESULT SCODE;
typedef LONG LSTATUS;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef int64_t REFERENCE_TIME;
typedef DWORD FOURCC;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
struct HINSTANCE__;
// The tag structs are never defined, which makes each handle a distinct pointer type: passing an
// HKEY for an HWND fails to compile. HMODULE is the same type as HINSTANCE, and these pointers
// convert implicitly to the untyped HANDLE.
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
struct HWND__;
typedef HWND__* HWND;
// An integer, unlike HANDLE, so passing one to a wait function takes a cast.
typedef DWORD_PTR HEVENT;
typedef DWORD_PTR HSEMAPHORE;

#define CALLBACK
#define WINAPI
#define WINAPIV
#define APIENTRY
#define STDMETHODCALLTYPE
#define STDMETHODVCALLTYPE
#define STDAPICALLTYPE
#define FAR
#define NEAR
#define CONST const
// Follows a STDMETHOD declaration's parameter list and makes that method pure virtual.
#define PURE = 0
#define THIS_
#define THIS void

// Exports of a module keep default visibility even when it is built with hidden symbols.
#define EXTERN_C extern "C"
#define STDAPI extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" __attribute__((visibility("default"))) type STDAPICALLTYPE
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
// Declaration order sets the vtable slots, so methods of a binary interface must not be reordered.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define DECLARE_INTERFACE(iface) struct iface
#define DECLARE_INTERFACE_(iface, base) struct iface : public base

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
// All bits set, hence different from null; GetCurrentProcess returns the same bit pattern.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define UNREFERENCED_PARAMETER(p) (void)(p)
#define INFINITE 0xFFFFFFFFu

// The first character lands in the lowest byte: 'Y','U','Y','2' gives 0x32595559, which
// little-endian memory holds in reading order. The BYTE casts stop a negative char from spreading
// sign bits upwards.
#define MAKEFOURCC(a, b, c, d)                                                              \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) |                \
     ((DWORD)(BYTE)(d) << 24))
#define mmioFOURCC(a, b, c, d) MAKEFOURCC(a, b, c, d)
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | ((WORD)((BYTE)(hi))) << 8))
// The low half comes first: MAKELONG(0x5678, 0x1234) is 0x12345678, from which LOWORD takes 0x5678
// and HIWORD 0x1234.
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | ((DWORD)((WORD)(hi))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xFFFF))

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

// Comparing raw bytes works because the fields, 4+2+2+8 bytes, fill the 16-byte struct without
// padding.
inline bool operator==(REFGUID a, REFGUID b) { return __builtin_memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(REFGUID a, REFGUID b) { return !(a == b); }
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline BOOL IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* PRECT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// Two 32-bit halves need only 4-byte alignment; a single 64-bit field would change the alignment
// of enclosing records.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;
typedef FILETIME* LPFILETIME;

// The halves overlay QuadPart with the low one first, which matches little-endian order:
// 0x100000002 reads as HighPart 1, LowPart 2.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct OSVERSIONINFOA {
    // The caller fills this in before GetVersionExA, which refuses a size below the full 148
    // bytes.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
