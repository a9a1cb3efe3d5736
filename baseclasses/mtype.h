// Media types: CMediaType owns a deep copy of an AM_MEDIA_TYPE (format block in task memory, a
// reference on pUnk), plus the free functions that create, copy and release plain records.
#pragma once

#include "platform/win32.h"

// Releases what the record owns (format block, pUnk) and leaves it without a format block.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType, then frees the record itself (task memory). A null pointer is ignored.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A new record in task memory holding a deep copy of *pSrc; null when out of memory or pSrc is null.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Deep copy into a record that owns nothing yet. E_OUTOFMEMORY when the format block cannot be
// allocated, E_POINTER for a null record or a source claiming a format block it does not have;
// the target then holds the source's fields without a format block.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* pMajorType);
    CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
    ~CMediaType();

    // A failed copy leaves this type empty (see Set).
    CMediaType& operator=(const CMediaType& mt);
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    // Same major type, subtype, format type and format block.
    bool operator==(const CMediaType& mt) const;
    bool operator!=(const CMediaType& mt) const;

    // Replaces this type with a deep copy; on failure this type is left empty.
    HRESULT Set(const CMediaType& mt);
    HRESULT Set(const AM_MEDIA_TYPE& mt);

    // A type is valid once it has a major type.
    BOOL IsValid() const;

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* pType);
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* pSubtype);
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* pFormatType);

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    // 0 for variable-size samples.
    ULONG GetSampleSize() const;
    void SetSampleSize(ULONG sz);   // 0 makes the samples variable-size
    void SetVariableSize();
    void SetTemporalCompression(BOOL bCompressed);

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Copies the block in; FALSE when out of memory (the old block is kept then).
    BOOL SetFormat(BYTE* pFormat, ULONG length);
    // Frees the format block.
    void ResetFormatBuffer();
    // A block of the given length: the current one when it already has that length, otherwise a
    // new one (contents undefined) replacing it. Null when out of memory, the old block kept then.
    BYTE* AllocFormatBuffer(ULONG length);
    // Resizes the block, keeping the leading bytes both sizes share. Null when out of memory, the
    // old block kept then.
    BYTE* ReallocFormatBuffer(ULONG length);

    // Back to the empty state: no types, fixed-size samples of 1 byte, no format block.
    void InitMediaType();
    // Every field the partial type specifies (not GUID_NULL) matches this type; a specified format
    // type also needs an equal format block.
    BOOL MatchesPartial(const CMediaType* pPartial) const;
    // The major type or the format type is unspecified.
    BOOL IsPartiallySpecified() const;
};

// Bytes of a bitmap with the header's width, height (either sign) and bit count, rows rounded up to
// whole 32-bit words. 0 for a null header, a negative width or a size beyond 32 bits.
DWORD GetBitmapSize(const BITMAPINFOHEADER* pHeader);
