// Functions of the Linux runtime library (libzorconv_platform): the COM runtime, the Win32
// subset the filter and its module use, and the registry. Behaviour and results follow the
// platform's documentation; the interlocked counters are inline.
#pragma once

#include <pthread.h>
#include <string.h>

#include "platform/linux/errors.h"
#include "platform/linux/interfaces.h"

#define ZOR_API extern "C" __attribute__((visibility("default")))

// COM.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// Length of "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" plus the terminator.
#define CHARS_IN_GUID 39

ZOR_API HRESULT CoInitialize(LPVOID pvReserved);
ZOR_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
ZOR_API void CoUninitialize(void);
ZOR_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                 REFIID riid, LPVOID* ppv);
ZOR_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved,
                                 REFIID riid, LPVOID* ppv);
ZOR_API void CoFreeUnusedLibraries(void);
ZOR_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The text is task memory: the caller frees it with CoTaskMemFree.
ZOR_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
ZOR_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
ZOR_API HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
ZOR_API LPVOID CoTaskMemAlloc(SIZE_T cb);
ZOR_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
ZOR_API void CoTaskMemFree(LPVOID pv);

// Automation strings and variants (the mapper's property bags hand them out).
ZOR_API BSTR SysAllocString(const OLECHAR* psz);
ZOR_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
ZOR_API void SysFreeString(BSTR bstrString);
ZOR_API UINT SysStringLen(BSTR pbstr);
ZOR_API void VariantInit(VARIANTARG* pvarg);
ZOR_API HRESULT VariantClear(VARIANTARG* pvarg);

// The exports an in-process server provides.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);

// Modules.
typedef INT_PTR(WINAPI* FARPROC)(void);
typedef BOOL(WINAPI* PFN_DLLMAIN)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

ZOR_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// Names only: an ordinal (a value below 0x10000, see MAKEINTRESOURCEA) finds nothing here.
ZOR_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)(WORD)(i))
ZOR_API BOOL FreeLibrary(HMODULE hLibModule);
ZOR_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
ZOR_API HMODULE GetModuleHandleA(LPCSTR lpModuleName);
ZOR_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule);
ZOR_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
ZOR_API DWORD GetLastError(void);
ZOR_API void SetLastError(DWORD dwErrCode);

// Generic-text names: this build's text is narrow, so they are the ANSI functions.
#define LoadLibrary LoadLibraryA
#define GetModuleFileName GetModuleFileNameA
#define GetModuleHandle GetModuleHandleA
#define GetVersionEx GetVersionExA
#define CreateEvent CreateEventA
#define RegCreateKeyEx RegCreateKeyExA
#define RegOpenKeyEx RegOpenKeyExA
#define RegSetValueEx RegSetValueExA
#define RegQueryValueEx RegQueryValueExA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumValue RegEnumValueA
#define RegDeleteKey RegDeleteKeyA
#define RegDeleteValue RegDeleteValueA
#define RegDeleteTree RegDeleteTreeA

// Memory block helpers.
#define ZeroMemory(p, n) memset((p), 0, (n))
#define FillMemory(p, n, v) memset((p), (v), (n))
#define CopyMemory(d, s, n) memcpy((d), (s), (n))
#define MoveMemory(d, s, n) memmove((d), (s), (n))

// Text conversion between the registry's narrow strings and wide names.
#define CP_ACP 0
#define CP_UTF8 65001
ZOR_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                LPWSTR lpWideCharStr, int cchWideChar);
ZOR_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                LPBOOL lpUsedDefaultChar);

// Interlocked counters: full barriers, results as on the platform (the new value for
// increment/decrement, the previous one for the exchanges).
inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

ZOR_API BOOL SetRectEmpty(LPRECT lprc);
ZOR_API BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
ZOR_API BOOL IsRectEmpty(const RECT* lprc);

// Critical sections are recursive, as on the platform.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

ZOR_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZOR_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZOR_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZOR_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZOR_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Events and waits. Handles from CreateEventA are closed with CloseHandle.
ZOR_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                            BOOL bInitialState, LPCSTR lpName);
ZOR_API BOOL SetEvent(HANDLE hEvent);
ZOR_API BOOL ResetEvent(HANDLE hEvent);
ZOR_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Waits for one (bWaitAll FALSE) or all of up to MAXIMUM_WAIT_OBJECTS events.
#define MAXIMUM_WAIT_OBJECTS 64
ZOR_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                     DWORD dwMilliseconds);
ZOR_API BOOL CloseHandle(HANDLE hObject);
ZOR_API void Sleep(DWORD dwMilliseconds);
ZOR_API DWORD GetTickCount(void);
ZOR_API DWORD timeGetTime(void);
ZOR_API DWORD GetCurrentThreadId(void);
ZOR_API DWORD GetCurrentProcessId(void);
// The calling process's pseudo handle, which the affinity query takes.
ZOR_API HANDLE GetCurrentProcess(void);
// Bit n set: processor n. The process's mask holds the processors it may run on (as its main thread
// was allowed when asked), the system's those that exist; processors beyond the mask's bits are not
// reported. Only the current process's handle is known (ERROR_INVALID_HANDLE otherwise).
ZOR_API BOOL GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask,
                                    PDWORD_PTR lpSystemAffinityMask);

// Registry.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

#define REG_OPTION_RESERVED 0x0
#define REG_OPTION_NON_VOLATILE 0x0
#define REG_OPTION_VOLATILE 0x1
#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

#define DELETE 0x00010000
#define READ_CONTROL 0x00020000
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000
#define SYNCHRONIZE 0x00100000
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_EXECUTE KEY_READ
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define MAXIMUM_ALLOWED 0x02000000

ZOR_API LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                             REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                             PHKEY phkResult, LPDWORD lpdwDisposition);
ZOR_API LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                           PHKEY phkResult);
ZOR_API LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                            const BYTE* lpData, DWORD cbData);
ZOR_API LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData);
ZOR_API LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                           LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                           PFILETIME lpftLastWriteTime);
ZOR_API LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                           LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
ZOR_API LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
ZOR_API LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Deletes the subkey with everything under it; with no subkey, empties hKey but keeps it.
ZOR_API LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
ZOR_API LONG RegCloseKey(HKEY hKey);
