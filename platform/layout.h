// Sizes and offsets the records must have on x86-64 and on 32-bit x86. Checked against whichever
// declarations are in use, so our own stand-ins and the platform headers are held to the same facts.
#pragma once

#include <stddef.h>

// Stops the build when a record's size or a field's offset differs from the expected binary
// layout. Each check is a static_assert with its own expression as the message, so nothing remains
// at run time. Where pointers shift a layout, sizeof(void*) picks between the 64-bit and 32-bit
// numbers. None of the records is declared here, so their declarations must come before this
// header is included.
#define ZOR_LAYOUT(expr) static_assert(expr, #expr)

ZOR_LAYOUT(sizeof(GUID) == 16);
ZOR_LAYOUT(sizeof(RECT) == 16);
// On 64-bit Linux a plain long is 8 bytes, so these cannot be declared as long there.
ZOR_LAYOUT(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(DWORD) == 4 && sizeof(BOOL) == 4);
ZOR_LAYOUT(sizeof(HRESULT) == 4 && sizeof(REFERENCE_TIME) == 8 && sizeof(LONGLONG) == 8);
ZOR_LAYOUT(sizeof(WORD) == 2 && sizeof(BYTE) == 1);

ZOR_LAYOUT(sizeof(BITMAPINFOHEADER) == 40);
ZOR_LAYOUT(offsetof(BITMAPINFOHEADER, biWidth) == 4);
ZOR_LAYOUT(offsetof(BITMAPINFOHEADER, biHeight) == 8);
ZOR_LAYOUT(offsetof(BITMAPINFOHEADER, biPlanes) == 12);
ZOR_LAYOUT(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
ZOR_LAYOUT(offsetof(BITMAPINFOHEADER, biCompression) == 16);
ZOR_LAYOUT(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
ZOR_LAYOUT(offsetof(BITMAPINFOHEADER, biClrImportant) == 36);

// Two 16-byte rectangles, two DWORDs and an 8-byte time make 48; the 40-byte bitmap header then
// ends at 88.
ZOR_LAYOUT(sizeof(VIDEOINFOHEADER) == 88);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER, rcTarget) == 16);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER, dwBitRate) == 32);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

// Six more DWORDs sit between the time and the bitmap header: 48 + 24 = 72, and 72 + 40 = 112.
ZOR_LAYOUT(sizeof(VIDEOINFOHEADER2) == 112);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER2, dwReserved2) == 68);
ZOR_LAYOUT(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);

ZOR_LAYOUT(offsetof(MPEG1VIDEOINFO, hdr) == 0);
ZOR_LAYOUT(offsetof(MPEG1VIDEOINFO, dwStartTimeCode) == 88);
ZOR_LAYOUT(offsetof(MPEG1VIDEOINFO, bSequenceHeader) == 96);
// The one-byte array at 96 ends at 97 and is padded to 104. That needs 8-byte alignment of the
// time field on 32-bit x86 too; with 4-byte alignment the size would be 100.
ZOR_LAYOUT(sizeof(MPEG1VIDEOINFO) == 104);
ZOR_LAYOUT(offsetof(MPEG2VIDEOINFO, hdr) == 0);
ZOR_LAYOUT(offsetof(MPEG2VIDEOINFO, dwStartTimeCode) == 112);
ZOR_LAYOUT(offsetof(MPEG2VIDEOINFO, dwFlags) == 128);
ZOR_LAYOUT(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);
ZOR_LAYOUT(sizeof(MPEG2VIDEOINFO) == 136);

ZOR_LAYOUT(sizeof(ALLOCATOR_PROPERTIES) == 16);
ZOR_LAYOUT(offsetof(ALLOCATOR_PROPERTIES, cbPrefix) == 12);

ZOR_LAYOUT(offsetof(AM_MEDIA_TYPE, subtype) == 16);
ZOR_LAYOUT(offsetof(AM_MEDIA_TYPE, bFixedSizeSamples) == 32);
ZOR_LAYOUT(offsetof(AM_MEDIA_TYPE, lSampleSize) == 40);
ZOR_LAYOUT(offsetof(AM_MEDIA_TYPE, formattype) == 44);
// formattype ends at 44 + 16 = 60. A 4-byte pointer fits there, while an 8-byte one is aligned up
// to 64.
ZOR_LAYOUT(offsetof(AM_MEDIA_TYPE, pUnk) == (sizeof(void*) == 8 ? 64 : 60));
ZOR_LAYOUT(offsetof(AM_MEDIA_TYPE, cbFormat) == (sizeof(void*) == 8 ? 72 : 64));
ZOR_LAYOUT(offsetof(AM_MEDIA_TYPE, pbFormat) == (sizeof(void*) == 8 ? 80 : 68));
ZOR_LAYOUT(sizeof(AM_MEDIA_TYPE) == (sizeof(void*) == 8 ? 88 : 72));

ZOR_LAYOUT(sizeof(REGPINTYPES) == 2 * sizeof(void*));
ZOR_LAYOUT(sizeof(REGPINMEDIUM) == 24);
ZOR_LAYOUT(offsetof(REGFILTERPINS, clsConnectsToFilter) == (sizeof(void*) == 8 ? 24 : 20));
ZOR_LAYOUT(sizeof(REGFILTERPINS) == (sizeof(void*) == 8 ? 56 : 36));
ZOR_LAYOUT(sizeof(REGFILTERPINS2) == (sizeof(void*) == 8 ? 48 : 28));
ZOR_LAYOUT(offsetof(REGFILTER2, cPins) == 8);
ZOR_LAYOUT(offsetof(REGFILTER2, rgPins) == (sizeof(void*) == 8 ? 16 : 12));
// The two share a union, so they must start at the same offset.
ZOR_LAYOUT(offsetof(REGFILTER2, rgPins2) == offsetof(REGFILTER2, rgPins));
ZOR_LAYOUT(sizeof(REGFILTER2) == (sizeof(void*) == 8 ? 24 : 16));
ZOR_LAYOUT(sizeof(AMOVIESETUP_FILTER) == (sizeof(void*) == 8 ? 32 : 20));

ZOR_LAYOUT(sizeof(Quality) == 24 && offsetof(Quality, Late) == 8);
ZOR_LAYOUT(offsetof(AM_SAMPLE2_PROPERTIES, tStart) == 16);
// dwStreamId ends at 36, so an 8-byte pointer moves up to 40.
ZOR_LAYOUT(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) == (sizeof(void*) == 8 ? 40 : 36));
ZOR_LAYOUT(sizeof(AM_SAMPLE2_PROPERTIES) == (sizeof(void*) == 8 ? 64 : 48));
ZOR_LAYOUT(sizeof(OSVERSIONINFOA) == 148);
// The second pointer's worth is the 4-byte direction plus, on x86-64, padding that comes after the
// name.
ZOR_LAYOUT(sizeof(PIN_INFO) == 2 * sizeof(void*) + MAX_PIN_NAME * sizeof(WCHAR));

#undef ZOR_LAYOUT
