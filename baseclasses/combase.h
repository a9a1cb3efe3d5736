// Object basics of the base-class library: the live-object count, the non-delegating unknown with
// aggregation, the interface helper and the synchronisation wrappers every other class uses.
#pragma once

#include "platform/win32.h"

// Object names are narrow strings in every build.
#ifndef _WIN32
typedef char TCHAR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
#endif

// Trace hook with printf-style arguments. This build keeps no log, so it does nothing; callers
// may leave their messages in place.
inline void DbgTrace(const char* pFormat, ...) { (void)pFormat; }

class CUnknown;

// Creation function of a factory template and its optional load/unload hook.
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// The inner unknown of an aggregatable object: the IUnknown methods that never delegate.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts the objects of this module that are alive, so the module can tell when it may unload.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    virtual ~CBaseObject();

    // Number of objects constructed and not yet destroyed.
    static LONG ObjectsActive();

    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

protected:
    LPCTSTR m_pName;

private:
    static LONG volatile m_cObjects;
};

// Reference-counted COM object that can be aggregated: the IUnknown methods of its interfaces go
// to the owner (the outer unknown when aggregated, its own non-delegating unknown otherwise).
class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CUnknown() override;

    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
    LONG volatile m_cRef;

private:
    // The IUnknown a non-aggregated object delegates to and hands out for IID_IUnknown: its calls
    // go straight to the non-delegating methods.
    class CInnerUnknown : public IUnknown {
    public:
        explicit CInnerUnknown(CUnknown* pObject) : m_pObject(pObject) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            return m_pObject->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_pObject->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_pObject->NonDelegatingRelease(); }

    private:
        CUnknown* const m_pObject;
    };

    CInnerUnknown m_innerUnknown;
    const LPUNKNOWN m_pUnknown;
};

// Hands out an interface: stores it and adds a reference through it. E_POINTER for a null out
// pointer.
HRESULT WINAPI GetInterface(LPUNKNOWN pUnk, void** ppv);

// The IUnknown methods of every interface a CUnknown-derived class implements: all go to the owner.
#define DECLARE_IUNKNOWN                                                                    \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {                         \
        return GetOwner()->QueryInterface(riid, ppv);                                       \
    }                                                                                       \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                 \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

// Recursive lock around a critical section.
class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_cs); }
    ~CCritSec() { DeleteCriticalSection(&m_cs); }
    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }

    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

private:
    CRITICAL_SECTION m_cs;
};

// Holds a CCritSec for the lifetime of the scope.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* pLock) : m_pLock(pLock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }

    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_pLock;
};

// Win32 event, auto-reset unless asked otherwise. A creation failure is reported through *phr
// (E_OUTOFMEMORY) and leaves an event whose Set/Wait fail.
class CAMEvent {
public:
    explicit CAMEvent(BOOL fManualReset = FALSE, HRESULT* phr = nullptr);
    ~CAMEvent();

    operator HANDLE() const { return m_hEvent; }
    void Set();
    void Reset();
    // TRUE when the event was signalled within the timeout.
    BOOL Wait(DWORD dwTimeout = INFINITE);
    BOOL Check() { return Wait(0); }

    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

protected:
    HANDLE m_hEvent;
};
