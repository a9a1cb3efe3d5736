// Media records, enumerations and constants of the stream library and the bitmap headers.
// 64-bit members carry alignas(8) because the platform aligns them so on 32-bit x86 too,
// where the native System V rule would place them on 4 bytes and shift what follows.
#pragma once

#include "platform/linux/types.h"

// Only pointers to these interfaces appear below, so the incomplete types are enough and this
// header needs no interface definitions.
struct IUnknown;
struct IBaseFilter;
struct IFilterGraph;

#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // For uncompressed RGB a positive height means the bottom row comes first in memory and a
    // negative one the top row, so take the absolute value before computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* PBITMAPINFOHEADER;
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

// Blue comes first in memory, so an entry read as a little-endian DWORD is 0x00RRGGBB when the
// last byte is 0.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Open-ended tail: sizeof counts one colour, a real table may hold more. 256 colours need 40 +
    // 256 * 4 = 1064 bytes.
    RGBQUAD bmiColors[1];
};

// The formattype GUID tells which structure pbFormat points to, and cbFormat gives its length in
// bytes. Plain assignment copies both pointers, so two records then share one format block and one
// pUnk; an independent copy needs its own block and its own reference.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};
typedef AM_MEDIA_TYPE* PAM_MEDIA_TYPE;

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // Already at offset 40, so alignas does not move it here; it raises the alignment of the whole
    // structure, and of those that embed it, to 8 on 32-bit x86.
    alignas(8) REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    alignas(8) REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    // Two names for one DWORD: writing either changes the other.
    union {
        DWORD dwControlFlags;
        DWORD dwReserved1;
    };
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};

struct MPEG1VIDEOINFO {
    VIDEOINFOHEADER hdr;
    DWORD dwStartTimeCode;
    DWORD cbSequenceHeader;
    // The header bytes run on past the array. They start at offset 96, but sizeof is padded to
    // 104, so compute a block's size from the offset plus cbSequenceHeader, not from sizeof.
    BYTE bSequenceHeader[1];
};

struct MPEG2VIDEOINFO {
    VIDEOINFOHEADER2 hdr;
    DWORD dwStartTimeCode;
    DWORD cbSequenceHeader;
    DWORD dwProfile;
    DWORD dwLevel;
    DWORD dwFlags;
    // Declared in DWORDs, although cbSequenceHeader counts bytes.
    DWORD dwSequenceHeader[1];
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
typedef _FilterState FILTER_STATE;

#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

struct PIN_INFO {
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    // Fixed storage including the terminator, so a name has at most 127 characters and longer ones
    // must be cut.
    WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;
};

enum QualityMessageType { Famine = 0, Flood = 1 };

struct Quality {
    QualityMessageType Type;
    LONG Proportion;
    alignas(8) REFERENCE_TIME Late;
    alignas(8) REFERENCE_TIME TimeStamp;
};

// IMediaSample2 properties and their flags.
enum tagAM_SAMPLE_PROPERTY_FLAGS {
    AM_SAMPLE_SPLICEPOINT = 0x1,
    AM_SAMPLE_PREROLL = 0x2,
    AM_SAMPLE_DATADISCONTINUITY = 0x4,
    AM_SAMPLE_TYPECHANGED = 0x8,
    AM_SAMPLE_TIMEVALID = 0x10,
    AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
    AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
    AM_SAMPLE_STOPVALID = 0x100,
    AM_SAMPLE_ENDOFSTREAM = 0x200,
    // This value and the next belong in dwStreamId, not in the sample flags: AM_STREAM_CONTROL has
    // the same value as AM_SAMPLE_SPLICEPOINT.
    AM_STREAM_MEDIA = 0,
    AM_STREAM_CONTROL = 1
};

struct AM_SAMPLE2_PROPERTIES {
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    LONG lActual;
    // Meaningful only with AM_SAMPLE_TIMEVALID set; tStop likewise depends on AM_SAMPLE_STOPVALID.
    alignas(8) REFERENCE_TIME tStart;
    alignas(8) REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};

// IMemAllocator::GetBuffer flags.
#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
#define AM_GBF_NOWAIT 4
#define AM_GBF_NODDSURFACELOCK 8

// Filter mapper records.
#define MERIT_PREFERRED 0x800000
// Higher merit is tried first, and the wide gaps leave room for values in between, such as
// MERIT_NORMAL + 1.
#define MERIT_NORMAL 0x600000
#define MERIT_UNLIKELY 0x400000
#define MERIT_DO_NOT_USE 0x200000
#define MERIT_SW_COMPRESSOR 0x100000
#define MERIT_HW_COMPRESSOR 0x100050

struct REGFILTER {
    CLSID Clsid;
    LPWSTR Name;
};

// Holds pointers, so the GUIDs must stay alive while the record is in use; ZorPinTypeEntry keeps
// values instead.
struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

struct REGPINMEDIUM {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

struct REGFILTERPINS {
    LPWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const WCHAR* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

// Bits for REGFILTERPINS2::dwFlags, replacing the four BOOLs of REGFILTERPINS: an output pin
// allowing many instances is 0x8 | 0x4 = 0xC.
enum {
    REG_PINFLAG_B_ZERO = 0x1,
    REG_PINFLAG_B_RENDERER = 0x2,
    REG_PINFLAG_B_MANY = 0x4,
    REG_PINFLAG_B_OUTPUT = 0x8
};

// Has no name member, unlike REGFILTERPINS.
struct REGFILTERPINS2 {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
};

// dwVersion 1 uses cPins/rgPins, version 2 cPins2/rgPins2; both views share the storage.
struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    // Count and pointer overlap in both views, but the array elements differ in layout, so check
    // dwVersion before following the pointer.
    union {
        struct {
            ULONG cPins;
            const REGFILTERPINS* rgPins;
        };
        struct {
            ULONG cPins2;
            const REGFILTERPINS2* rgPins2;
        };
    };
};

// IFilterMapper2::EnumMatchingFilters flags.
enum { MERIT_ENUM_FLAG_NONE = 0 };

// Event codes sent through IMediaEventSink::Notify.
#define EC_SYSTEMBASE 0x00
// Codes from here up are left to applications; the system's own stay below.
#define EC_USER 0x8000
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_STREAM_ERROR_STOPPED 0x06
#define EC_STREAM_ERROR_STILLPLAYING 0x07
#define EC_ERROR_STILLPLAYING 0x08
#define EC_PALETTE_CHANGED 0x09
#define EC_VIDEO_SIZE_CHANGED 0x0A
#define EC_QUALITY_CHANGE 0x0B
#define EC_SHUTTING_DOWN 0x0C
#define EC_CLOCK_CHANGED 0x0D
#define EC_PAUSED 0x0E
#define EC_OPENING_FILE 0x10
#define EC_BUFFERING_DATA 0x11
#define EC_FULLSCREEN_LOST 0x12
#define EC_ACTIVATE 0x13
#define EC_NEED_RESTART 0x14
#define EC_WINDOW_DESTROYED 0x15
#define EC_DISPLAY_CHANGED 0x16
#define EC_STARVATION 0x17
#define EC_OLE_EVENT 0x18
#define EC_NOTIFY_WINDOW 0x19
#define EC_STREAM_CONTROL_STOPPED 0x1A
#define EC_STREAM_CONTROL_STARTED 0x1B
// Ends a segment seek in place of EC_COMPLETE.
#define EC_END_OF_SEGMENT 0x1C
#define EC_SEGMENT_STARTED 0x1D
#define EC_LENGTH_CHANGED 0x1E
