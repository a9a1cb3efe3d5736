// COM and stream-library interfaces as abstract classes. The method order is the vtable slot
// order of the platform, so objects built against these declarations and objects built against
// the platform's own headers lay out their vtables alike.
#pragma once

#include "platform/linux/media.h"

// Declares the contracts through which filters, pins, clocks, allocators, graphs and the filter
// mapper call each other without knowing the classes behind them. Every interface defined here
// derives from IUnknown, directly or through a parent, so its first three slots are the reference
// counting and lookup calls. Streaming builds on several of them in order: IPin agrees a
// connection, IMemInputPin and IMemAllocator settle the buffers, and IMediaSample objects then
// travel downstream. No interface declares a virtual destructor: that would add vtable entries,
// and objects end through Release, not through delete on an interface pointer.
struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

// A non-null pUnkOuter asks for aggregation, where the new object hands its identity to the outer
// one; riid must then be IID_IUnknown. LockServer calls have to be balanced, one FALSE for each
// TRUE.
struct IClassFactory : public IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
    STDMETHOD(LockServer)(BOOL fLock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;

// Parent of two separate chains, monikers through IPersistStream and filters through IMediaFilter.
// A method added here would shift the slots of both.
struct IPersist : public IUnknown {
    STDMETHOD(GetClassID)(CLSID* pClassID) PURE;
};

// Opaque to this layer: only passed through, never called.
struct IStream;
struct IBindCtx;

struct IPersistStream : public IPersist {
    // Answers S_OK for changed and S_FALSE for unchanged. Both are success codes, so callers
    // compare with S_OK instead of using SUCCEEDED.
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(Load)(IStream* pStm) PURE;
    STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) PURE;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pcbSize) PURE;
};

// Declared ahead because the two types refer to each other: IMoniker::Enum hands out an
// IEnumMoniker, whose Next hands out IMoniker pointers.
struct IEnumMoniker;

// Slots add up along the chain: three from IUnknown, one from IPersist and four from
// IPersistStream, so BindToObject sits in slot 8 counting from zero.
struct IMoniker : public IPersistStream {
    STDMETHOD(BindToObject)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) PURE;
    STDMETHOD(BindToStorage)(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) PURE;
    STDMETHOD(Reduce)(IBindCtx* pbc, DWORD dwReduceHowFar, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) PURE;
    STDMETHOD(ComposeWith)(IMoniker* pmkRight, BOOL fOnlyIfNotGeneric, IMoniker** ppmkComposite) PURE;
    STDMETHOD(Enum)(BOOL fForward, IEnumMoniker** ppenumMoniker) PURE;
    // S_OK means equal and S_FALSE means different, so SUCCEEDED cannot tell them apart.
    STDMETHOD(IsEqual)(IMoniker* pmkOtherMoniker) PURE;
    STDMETHOD(Hash)(DWORD* pdwHash) PURE;
    STDMETHOD(IsRunning)(IBindCtx* pbc, IMoniker* pmkToLeft, IMoniker* pmkNewlyRunning) PURE;
    STDMETHOD(GetTimeOfLastChange)(IBindCtx* pbc, IMoniker* pmkToLeft, FILETIME* pFileTime) PURE;
    STDMETHOD(Inverse)(IMoniker** ppmk) PURE;
    STDMETHOD(CommonPrefixWith)(IMoniker* pmkOther, IMoniker** ppmkPrefix) PURE;
    STDMETHOD(RelativePathTo)(IMoniker* pmkOther, IMoniker** ppmkRelPath) PURE;
    STDMETHOD(GetDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR* ppszDisplayName) PURE;
    STDMETHOD(ParseDisplayName)(IBindCtx* pbc, IMoniker* pmkToLeft, LPOLESTR pszDisplayName,
                                ULONG* pchEaten, IMoniker** ppmkOut) PURE;
    STDMETHOD(IsSystemMoniker)(DWORD* pdwMksys) PURE;
};

struct IEnumMoniker : public IUnknown {
    // Returns S_OK when celt items were delivered and S_FALSE when fewer were left: asking for 5
    // with 3 remaining gives S_FALSE and a fetched count of 3. The caller owns a reference on each
    // moniker received and must release it. pceltFetched may be null only when celt is 1.
    STDMETHOD(Next)(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) PURE;
    STDMETHOD(Skip)(ULONG celt) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMoniker** ppenum) PURE;
};

// The streaming interfaces name each other in their signatures, for example IBaseFilter takes IPin
// and IFilterGraph, so the names have to exist before the first definition.
struct IPin;
struct IEnumPins;
struct IEnumFilters;
struct IEnumMediaTypes;
struct IMediaSample;
struct IMemAllocator;
struct IReferenceClock;
struct IFilterGraph;

struct IReferenceClock : public IUnknown {
    STDMETHOD(GetTime)(REFERENCE_TIME* pTime) PURE;
    // One-shot: the event is signalled when the clock reaches baseTime plus streamTime. The cookie
    // identifies the request for Unadvise.
    STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                          DWORD_PTR* pdwAdviseCookie) PURE;
    // The semaphore is released once per period until Unadvise is called with the cookie, so a
    // caller that drops the cookie cannot end the series.
    STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                              HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) PURE;
    STDMETHOD(Unadvise)(DWORD_PTR dwAdviseCookie) PURE;
};

struct IMediaFilter : public IPersist {
    STDMETHOD(Stop)() PURE;
    STDMETHOD(Pause)() PURE;
    // tStart is the clock time that corresponds to stream time zero. With tStart 10,000,000 a
    // sample stamped 5,000,000 is due when the clock shows 15,000,000, half a second after the
    // start.
    STDMETHOD(Run)(REFERENCE_TIME tStart) PURE;
    // State changes may finish after Stop, Pause or Run has returned. This call waits up to the
    // timeout for the change to complete and can return a success code other than S_OK while it is
    // still under way.
    STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) PURE;
    STDMETHOD(SetSyncSource)(IReferenceClock* pClock) PURE;
    STDMETHOD(GetSyncSource)(IReferenceClock** pClock) PURE;
};

struct IBaseFilter : public IMediaFilter {
    STDMETHOD(EnumPins)(IEnumPins** ppEnum) PURE;
    STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) PURE;
    // The graph pointer inside FILTER_INFO carries a reference when it is not null, which the
    // caller has to release.
    STDMETHOD(QueryFilterInfo)(FILTER_INFO* pInfo) PURE;
    // A null pGraph tells the filter that it is leaving. The filter keeps the graph pointer
    // without a reference: the graph holds references on its filters, and a count in the other
    // direction would keep both alive forever.
    STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) PURE;
    STDMETHOD(QueryVendorInfo)(LPWSTR* pVendorInfo) PURE;
};

struct IPin : public IUnknown {
    // Called on the output pin, which picks a type and then calls ReceiveConnection on the input
    // pin. pmt may be null or only partly filled in, leaving the rest to negotiation.
    STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(Disconnect)() PURE;
    STDMETHOD(ConnectedTo)(IPin** pPin) PURE;
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) PURE;
    // PIN_INFO carries a reference on the owning filter; a caller that ignores the pointer still
    // has to release it.
    STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) PURE;
    STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) PURE;
    // The string comes from the task allocator and the caller frees it. IBaseFilter::FindPin turns
    // the same identifier back into the pin.
    STDMETHOD(QueryId)(LPWSTR* Id) PURE;
    // A refusal is S_FALSE, which is a success code, so test for S_OK.
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** ppEnum) PURE;
    STDMETHOD(QueryInternalConnections)(IPin** apPin, ULONG* nPin) PURE;
    // Belongs in sequence with the samples: it follows the last Receive, otherwise the end would
    // overtake data still on its way.
    STDMETHOD(EndOfStream)() PURE;
    // Starts discarding data and must free a streaming thread blocked downstream, so it cannot
    // wait for that thread. Samples are refused until EndFlush.
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;
    STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) PURE;
};

struct IEnumPins : public IUnknown {
    STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cPins) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumPins** ppEnum) PURE;
};

struct IEnumMediaTypes : public IUnknown {
    // Delivers allocated records, not counted objects: the caller frees the format block inside
    // each one and then the record itself.
    STDMETHOD(Next)(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cMediaTypes) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMediaTypes** ppEnum) PURE;
};

struct IEnumFilters : public IUnknown {
    STDMETHOD(Next)(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cFilters) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFilters** ppEnum) PURE;
};

struct IFilterGraph : public IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) PURE;
    STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) PURE;
    STDMETHOD(EnumFilters)(IEnumFilters** ppEnum) PURE;
    STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) PURE;
    // Joins exactly these two pins, without placing other filters between them.
    STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(Reconnect)(IPin* ppin) PURE;
    STDMETHOD(Disconnect)(IPin* ppin) PURE;
    STDMETHOD(SetDefaultSyncSource)() PURE;
};

// Samples belong to an allocator. The last Release hands the buffer back to it for reuse instead
// of freeing the memory, so a sample that is held too long can starve GetBuffer.
struct IMediaSample : public IUnknown {
    STDMETHOD(GetPointer)(BYTE** ppBuffer) PURE;
    // Returns the capacity itself, not a result code. GetActualDataLength tells how much of it
    // holds valid data and must not exceed it.
    STDMETHOD_(LONG, GetSize)() PURE;
    STDMETHOD(GetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
    STDMETHOD(SetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
    STDMETHOD(IsSyncPoint)() PURE;
    STDMETHOD(SetSyncPoint)(BOOL bIsSyncPoint) PURE;
    STDMETHOD(IsPreroll)() PURE;
    STDMETHOD(SetPreroll)(BOOL bIsPreroll) PURE;
    STDMETHOD_(LONG, GetActualDataLength)() PURE;
    STDMETHOD(SetActualDataLength)(LONG lLen) PURE;
    // S_FALSE with a null pointer means the type has not changed since the previous sample. With
    // S_OK the caller owns the record and frees it.
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppMediaType) PURE;
    STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* pMediaType) PURE;
    STDMETHOD(IsDiscontinuity)() PURE;
    STDMETHOD(SetDiscontinuity)(BOOL bDiscontinuity) PURE;
    STDMETHOD(GetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) PURE;
    STDMETHOD(SetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) PURE;
};

struct IMediaSample2 : public IMediaSample {
    // cbProperties limits how many bytes are copied, so a caller may ask for just the leading part
    // of the property record.
    STDMETHOD(GetProperties)(DWORD cbProperties, BYTE* pbProperties) PURE;
    STDMETHOD(SetProperties)(DWORD cbProperties, const BYTE* pbProperties) PURE;
};

// Order matters: SetProperties while decommitted, then Commit, then GetBuffer. Decommit makes a
// GetBuffer call that is waiting for a free sample return with a failure, which is how a streaming
// thread gets released on stop.
struct IMemAllocator : public IUnknown {
    // pActual reports what was granted, which can differ from the request; callers have to check
    // it before relying on the sizes.
    STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) PURE;
    STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* pProps) PURE;
    STDMETHOD(Commit)() PURE;
    STDMETHOD(Decommit)() PURE;
    STDMETHOD(GetBuffer)(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                         REFERENCE_TIME* pEndTime, DWORD dwFlags) PURE;
    STDMETHOD(ReleaseBuffer)(IMediaSample* pBuffer) PURE;
};

struct IMemInputPin : public IUnknown {
    STDMETHOD(GetAllocator)(IMemAllocator** ppAllocator) PURE;
    STDMETHOD(NotifyAllocator)(IMemAllocator* pAllocator, BOOL bReadOnly) PURE;
    STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* pProps) PURE;
    // S_OK asks for more data, while S_FALSE tells the sender to stop although it is not a
    // failure. A receiver that needs the sample after returning must add its own reference.
    STDMETHOD(Receive)(IMediaSample* pSample) PURE;
    STDMETHOD(ReceiveMultiple)(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) PURE;
    STDMETHOD(ReceiveCanBlock)() PURE;
};

struct IMediaEventSink : public IUnknown {
    STDMETHOD(Notify)(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) PURE;
};

struct IQualityControl : public IUnknown {
    STDMETHOD(Notify)(IBaseFilter* pSelf, Quality q) PURE;
    STDMETHOD(SetSink)(IQualityControl* piqc) PURE;
};

struct IAMovieSetup : public IUnknown {
    STDMETHOD(Register)() PURE;
    STDMETHOD(Unregister)() PURE;
};

struct IEnumRegFilters : public IUnknown {
    STDMETHOD(Next)(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cFilters) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumRegFilters** ppEnum) PURE;
};

// Registers piece by piece: the filter first, then its pins, then the types of each pin, since a
// later call refers by class id and pin name to what an earlier one created.
struct IFilterMapper : public IUnknown {
    STDMETHOD(RegisterFilter)(CLSID clsid, LPCWSTR Name, DWORD dwMerit) PURE;
    STDMETHOD(RegisterFilterInstance)(CLSID clsid, LPCWSTR Name, CLSID* MRId) PURE;
    STDMETHOD(RegisterPin)(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero,
                           BOOL bMany, CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) PURE;
    STDMETHOD(RegisterPinType)(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType,
                               CLSID clsSubType) PURE;
    STDMETHOD(UnregisterFilter)(CLSID Filter) PURE;
    STDMETHOD(UnregisterFilterInstance)(CLSID MRId) PURE;
    STDMETHOD(UnregisterPin)(CLSID Filter, LPCWSTR Name) PURE;
    STDMETHOD(EnumMatchingFilters)(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded,
                                   CLSID clsInMaj, CLSID clsInSub, BOOL bRender,
                                   BOOL bOututNeeded, CLSID clsOutMaj, CLSID clsOutSub) PURE;
};

struct IFilterMapper2 : public IUnknown {
    STDMETHOD(CreateCategory)(REFCLSID clsidCategory, DWORD dwCategoryMerit,
                              LPCWSTR Description) PURE;
    STDMETHOD(UnregisterFilter)(const CLSID* pclsidCategory, LPCOLESTR szInstance,
                                REFCLSID Filter) PURE;
    STDMETHOD(RegisterFilter)(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                              const CLSID* pclsidCategory, LPCOLESTR szInstance,
                              const REGFILTER2* prf2) PURE;
    // The type arrays hold pairs of major type and subtype and the counts are in pairs:
    // cInputTypes of 2 means four GUIDs at pInputTypes.
    STDMETHOD(EnumMatchingFilters)(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch,
                                   DWORD dwMerit, BOOL bInputNeeded, DWORD cInputTypes,
                                   const GUID* pInputTypes, const REGPINMEDIUM* pMedIn,
                                   const CLSID* pPinCategoryIn, BOOL bRender, BOOL bOutputNeeded,
                                   DWORD cOutputTypes, const GUID* pOutputTypes,
                                   const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) PURE;
};

// Seeking and position control. Times are in the time format in use, 100 ns units for
// TIME_FORMAT_MEDIA_TIME; IMediaPosition speaks in seconds (REFTIME).
enum AM_SEEKING_SeekingCapabilities {
    AM_SEEKING_CanSeekAbsolute = 0x1,
    AM_SEEKING_CanSeekForwards = 0x2,
    AM_SEEKING_CanSeekBackwards = 0x4,
    AM_SEEKING_CanGetCurrentPos = 0x8,
    AM_SEEKING_CanGetStopPos = 0x10,
    AM_SEEKING_CanGetDuration = 0x20,
    AM_SEEKING_CanPlayBackwards = 0x40,
    AM_SEEKING_CanDoSegments = 0x80,
    AM_SEEKING_Source = 0x100
};

// The low two bits are one number, not two flags: 0x3 is a mode of its own and not absolute plus
// relative. Mask first, then compare: 0x5 & 0x3 gives 0x1, absolute positioning, with 0x4 left
// over as the key frame request.
enum AM_SEEKING_SeekingFlags {
    AM_SEEKING_NoPositioning = 0x0,
    AM_SEEKING_AbsolutePositioning = 0x1,
    AM_SEEKING_RelativePositioning = 0x2,
    AM_SEEKING_IncrementalPositioning = 0x3,
    AM_SEEKING_PositioningBitsMask = 0x3,
    AM_SEEKING_SeekToKeyFrame = 0x4,
    AM_SEEKING_ReturnTime = 0x8,
    AM_SEEKING_Segment = 0x10,
    AM_SEEKING_NoFlush = 0x20
};

struct IMediaSeeking : public IUnknown {
    STDMETHOD(GetCapabilities)(DWORD* pCapabilities) PURE;
    // In and out: the caller passes the bits it wants and gets back those present. S_OK means all
    // of them, S_FALSE only some.
    STDMETHOD(CheckCapabilities)(DWORD* pCapabilities) PURE;
    STDMETHOD(IsFormatSupported)(const GUID* pFormat) PURE;
    STDMETHOD(QueryPreferredFormat)(GUID* pFormat) PURE;
    STDMETHOD(GetTimeFormat)(GUID* pFormat) PURE;
    STDMETHOD(IsUsingTimeFormat)(const GUID* pFormat) PURE;
    STDMETHOD(SetTimeFormat)(const GUID* pFormat) PURE;
    STDMETHOD(GetDuration)(LONGLONG* pDuration) PURE;
    STDMETHOD(GetStopPosition)(LONGLONG* pStop) PURE;
    STDMETHOD(GetCurrentPosition)(LONGLONG* pCurrent) PURE;
    STDMETHOD(ConvertTimeFormat)(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) PURE;
    // Each position has its own mode. A relative stop is added to the old stop, an incremental one
    // to the current position: with the current position at 20, an incremental stop of 5 ends at
    // 25.
    STDMETHOD(SetPositions)(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) PURE;
    STDMETHOD(GetPositions)(LONGLONG* pCurrent, LONGLONG* pStop) PURE;
    STDMETHOD(GetAvailable)(LONGLONG* pEarliest, LONGLONG* pLatest) PURE;
    STDMETHOD(SetRate)(double dRate) PURE;
    STDMETHOD(GetRate)(double* pdRate) PURE;
    STDMETHOD(GetPreroll)(LONGLONG* pllPreroll) PURE;
};

// Automation dispatch, declared for the interfaces that derive from it; the records it passes are
// opaque to this layer.
typedef DWORD LCID;
typedef LONG DISPID;
struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct VARIANT;

struct IDispatch : public IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
    STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};

// Seconds, as a double.
typedef double REFTIME;

// The four IDispatch methods come between IUnknown and these, so get_Duration sits in slot 7. A
// value of 1.5 here equals 15,000,000 in 100 ns units.
struct IMediaPosition : public IDispatch {
    STDMETHOD(get_Duration)(REFTIME* plength) PURE;
    STDMETHOD(put_CurrentPosition)(REFTIME llTime) PURE;
    STDMETHOD(get_CurrentPosition)(REFTIME* pllTime) PURE;
    STDMETHOD(get_StopTime)(REFTIME* pllTime) PURE;
    STDMETHOD(put_StopTime)(REFTIME llTime) PURE;
    STDMETHOD(get_PrerollTime)(REFTIME* pllTime) PURE;
    STDMETHOD(put_PrerollTime)(REFTIME llTime) PURE;
    STDMETHOD(put_Rate)(double dRate) PURE;
    STDMETHOD(get_Rate)(double* pdRate) PURE;
    STDMETHOD(CanSeekForward)(LONG* pCanSeekForward) PURE;
    STDMETHOD(CanSeekBackward)(LONG* pCanSeekBackward) PURE;
};

// Automation strings and variants, as far as property bags need them. A BSTR points at its
// characters; the byte length sits in the four bytes before them, a terminator after them.
typedef OLECHAR* BSTR;
typedef unsigned short VARTYPE;
// The tag stored in VARIANT::vt; it decides which union member may be read, for example lVal for
// VT_I4 and bstrVal for VT_BSTR.
enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23
};
// Four 16-bit fields fill eight bytes, which aligns the union. The two pointers of brecVal make
// the union 16 bytes in a 64-bit build, so the record takes 24 bytes; without brecVal it would
// shrink and no longer fit callers that use the full layout.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        SHORT iVal;
        INT intVal;
        UINT uintVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        struct {
            PVOID pvRecord;
            IUnknown* pRecInfo;
        } brecVal;
    };
};
typedef VARIANT VARIANTARG;

struct IErrorLog;

struct IPropertyBag : public IUnknown {
    // vt is read on entry as the type the caller wants, so the variant must be initialised before
    // the call. The caller clears whatever comes back.
    STDMETHOD(Read)(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) PURE;
    STDMETHOD(Write)(LPCOLESTR pszPropName, VARIANT* pVar) PURE;
};
