// The small Win32 subset: per-thread last error, the version query, rectangles, critical sections,
// time, and text conversion between the narrow (UTF-8) and wide (UTF-32) forms.
#include <errno.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/runtime.h"

namespace {

// Implements small Win32 calls directly on POSIX threads, clocks and scheduler queries, plus a
// hand-written UTF-8 converter in both directions. The functions are independent of each other
// except for this per-thread error code, which several failure paths set before returning FALSE or
// 0. Success does not clear it, so it is meaningful only right after a reported failure. Critical
// sections must be initialized before use and deleted when no thread holds them.
thread_local DWORD t_dwLastError = ERROR_SUCCESS;

// The monotonic clock is unaffected by changes to the wall clock. The sum is formed in 64 bits and
// then cut to 32, so intervals should be taken by unsigned subtraction: from 0xFFFFFFF0 to 0x10 is
// 0x20, or 32 ms, even across the wrap.
DWORD MonotonicMilliseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Wraps every 49.7 days, as the platform's tick count does.
    return (DWORD)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

}  // namespace

ZOR_API DWORD GetLastError(void) { return t_dwLastError; }

ZOR_API void SetLastError(DWORD dwErrCode) { t_dwLastError = dwErrCode; }

// Reports the version the platform reports to programs without a compatibility manifest.
ZOR_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // Checked before anything is written, so a caller with a shorter record is not overrun. A
    // larger size is accepted, and only the known fields are filled.
    if (lpVersionInformation->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    lpVersionInformation->dwMajorVersion = 6;
    lpVersionInformation->dwMinorVersion = 2;
    lpVersionInformation->dwBuildNumber = 9200;
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    return TRUE;
}

ZOR_API BOOL SetRectEmpty(LPRECT lprc) {
    // A null pointer is reported by the result alone; the last error stays as it was.
    if (!lprc)
        return FALSE;
    lprc->left = lprc->top = lprc->right = lprc->bottom = 0;
    return TRUE;
}

ZOR_API BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc)
        return FALSE;
    lprc->left = xLeft;
    lprc->top = yTop;
    lprc->right = xRight;
    lprc->bottom = yBottom;
    return TRUE;
}

ZOR_API BOOL IsRectEmpty(const RECT* lprc) {
    // Right and bottom are exclusive edges, so left 10 and right 10 is empty, as is an inverted
    // rectangle. Null counts as empty too.
    return !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}

ZOR_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Without the recursive type, a thread entering a section it already holds would block on
    // itself.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&lpCriticalSection->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

ZOR_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_destroy(&lpCriticalSection->mutex);
}

ZOR_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_lock(&lpCriticalSection->mutex);
}

ZOR_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // Does not wait. The owning thread succeeds again and then owes one more LeaveCriticalSection.
    return pthread_mutex_trylock(&lpCriticalSection->mutex) == 0;
}

ZOR_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_unlock(&lpCriticalSection->mutex);
}

ZOR_API void Sleep(DWORD dwMilliseconds) {
    timespec ts;
    ts.tv_sec = dwMilliseconds / 1000;
    // The remainder keeps tv_nsec below one second, as nanosleep requires: 1500 ms becomes 1 s and
    // 500000000 ns.
    ts.tv_nsec = (long)(dwMilliseconds % 1000) * 1000000L;
    // An interrupted nanosleep stores the time left in ts, so the retry sleeps only the rest, not
    // the whole period again.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

ZOR_API DWORD GetTickCount(void) { return MonotonicMilliseconds(); }

ZOR_API DWORD timeGetTime(void) { return MonotonicMilliseconds(); }

ZOR_API DWORD GetCurrentThreadId(void) { return (DWORD)syscall(SYS_gettid); }

ZOR_API DWORD GetCurrentProcessId(void) { return (DWORD)getpid(); }

ZOR_API HANDLE GetCurrentProcess(void) { return (HANDLE)(INT_PTR)-1; }

ZOR_API BOOL GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask,
                                    PDWORD_PTR lpSystemAffinityMask) {
    if (hProcess != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpProcessAffinityMask || !lpSystemAffinityMask) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // The process id names the main thread here; passing 0 would ask about the calling thread
    // instead.
    if (sched_getaffinity(getpid(), sizeof set, &set) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    // Limits the loop to the mask's width, since shifting by that width or more is undefined.
    const int bits = (int)(sizeof(DWORD_PTR) * 8);
    DWORD_PTR process = 0, system = 0;
    for (int cpu = 0; cpu < bits; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            process |= (DWORD_PTR)1 << cpu;
        // This is a count, not a list: with 4 configured, bits 0 to 3 give 0xF. Allowed processors
        // numbered past the count are merged in below, so the process mask stays a subset of the
        // system mask.
        if (cpu < configured)
            system |= (DWORD_PTR)1 << cpu;
    }
    *lpProcessAffinityMask = process;
    *lpSystemAffinityMask = system | process;
    return TRUE;
}

// Narrow text is UTF-8 whatever the code page; wide text is one wchar_t per code point.
// A count of -1 means "up to and including the terminator"; a zero output size asks for the size.
ZOR_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    // A negative count includes the terminator in the result, so "ab" yields 3. An explicit count
    // converts just those bytes and adds no terminator.
    size_t n = cbMultiByte < 0 ? strlen(lpMultiByteStr) + 1 : (size_t)cbMultiByte;
    int out = 0;
    size_t i = 0;
    while (i < n) {
        uint32_t c = p[i];
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // a value no sequence starts with.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Also keeps the continuation reads below inside the input when a sequence is cut off at
        // the end.
        bool ok = len != 0 && i + len <= n;
        if (ok && len > 1) {
            // Strips the length marker from the lead byte. For E2 82 AC the mask is 0x0F, leaving
            // 2; the next bytes make it 0x82, then 0x20AC.
            c &= 0x7F >> len;
            for (size_t k = 1; k < len; ++k) {
                if ((p[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                c = (c << 6) | (p[i + k] & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are not characters.
            static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
                ok = false;
        }
        if (!ok) {
            // An invalid sequence becomes U+FFFD, one byte at a time.
            c = 0xFFFD;
            // Advancing one byte lets decoding resume at the next: E2 41 gives U+FFFD and then
            // 'A'.
            len = 1;
        }
        if (cchWideChar > 0) {
            // Characters stored before the space ran out remain in the buffer, although the call
            // returns 0.
            if (out >= cchWideChar) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            lpWideCharStr[out] = (WCHAR)c;
        }
        ++out;
        i += len;
    }
    return out;
}

ZOR_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                LPBOOL lpUsedDefaultChar) {
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = FALSE;
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = 0;
    // Counts up to the terminator and then includes it, so the output is terminated as well.
    if (cchWideChar < 0) {
        while (lpWideCharStr[n])
            ++n;
        ++n;
    } else {
        n = (size_t)cchWideChar;
    }
    int out = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = (uint32_t)lpWideCharStr[i];
        // The unsigned cast turns a negative wchar_t into a huge value, which is replaced here
        // too. The replacement takes three bytes, EF BF BD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        unsigned char buf[4];
        int len;
        if (c < 0x80) {
            buf[0] = (unsigned char)c;
            len = 1;
        } else if (c < 0x800) {
            buf[0] = (unsigned char)(0xC0 | (c >> 6));
            buf[1] = (unsigned char)(0x80 | (c & 0x3F));
            len = 2;
        } else if (c < 0x10000) {
            // Six payload bits go in each continuation byte and the rest in the lead: U+20AC
            // becomes E2 82 AC.
            buf[0] = (unsigned char)(0xE0 | (c >> 12));
            buf[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            buf[2] = (unsigned char)(0x80 | (c & 0x3F));
            len = 3;
        } else {
            buf[0] = (unsigned char)(0xF0 | (c >> 18));
            buf[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            buf[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            buf[3] = (unsigned char)(0x80 | (c & 0x3F));
            len = 4;
        }
        if (cbMultiByte > 0) {
            // Tests the whole encoded character, so one is never split at the buffer's end.
            if (out + len > cbMultiByte) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            memcpy(lpMultiByteStr + out, buf, (size_t)len);
        }
        out += len;
    }
    return out;
}
