/*
 * Implements ownership of media type records, where the format block lives in task memory and pUnk
 * carries a counted reference. The free functions work on plain records, and CMediaType builds on
 * them: copying goes through Set to CopyMediaType, and destruction goes to FreeMediaType. The
 * format buffer methods replace just the block and keep pbFormat and cbFormat in step. The
 * matching functions treat GUID_NULL as "not specified", which the pin code relies on when it
 * looks for a type both sides accept. The bitmap size computation at the end stands apart from the
 * rest.
 */
#include "baseclasses/mtype.h"

#include <cstdint>
#include <cstring>

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt)
{
    // Either field alone is enough to enter, so a record with a length but no block also gets its
    // length reset. CoTaskMemFree accepts null.
    if (mt.cbFormat != 0 || mt.pbFormat) {
        CoTaskMemFree(mt.pbFormat);
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource)
{
    if (!pmtTarget || !pmtSource)
        return E_POINTER;
    if (pmtTarget == pmtSource)
        return S_OK;
    *pmtTarget = *pmtSource;
    // The struct assignment has just copied the source's block pointer. It is cleared before any
    // early return, because a target left sharing that block would free it a second time in
    // FreeMediaType.
    pmtTarget->cbFormat = 0;
    pmtTarget->pbFormat = nullptr;
    // The reference is taken before the failure exits below, so a target whose copy failed at the
    // format block still owns it and must be released. CreateMediaType and Set both do that.
    if (pmtTarget->pUnk)
        pmtTarget->pUnk->AddRef();
    if (pmtSource->cbFormat == 0)
        return S_OK;
    if (!pmtSource->pbFormat)
        return E_POINTER;
    BYTE* pFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
    if (!pFormat)
        return E_OUTOFMEMORY;
    std::memcpy(pFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    pmtTarget->pbFormat = pFormat;
    pmtTarget->cbFormat = pmtSource->cbFormat;
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc)
{
    if (!pSrc)
        return nullptr;
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt)
        return nullptr;
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        DeleteMediaType(pmt);
        return nullptr;
    }
    return pmt;
}

CMediaType::CMediaType()
{
    // The base is a plain struct whose fields start out undefined. InitMediaType frees the block
    // and releases pUnk, so these fields must be cleared before it runs.
    pUnk = nullptr;
    pbFormat = nullptr;
    cbFormat = 0;
    InitMediaType();
}

CMediaType::CMediaType(const GUID* pMajorType) : CMediaType()
{
    if (pMajorType)
        majortype = *pMajorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) : CMediaType()
{
    // On success *phr is left untouched, so an error stored there earlier survives.
    const HRESULT hr = Set(mt);
    if (FAILED(hr) && phr)
        *phr = hr;
}

CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr) : CMediaType()
{
    const HRESULT hr = Set(mt);
    if (FAILED(hr) && phr)
        *phr = hr;
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& mt)
{
    Set(mt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt)
{
    Set(mt);
    return *this;
}

bool CMediaType::operator==(const CMediaType& mt) const
{
    // The sample size, the fixed-size and compression flags and pUnk take no part in equality.
    if (majortype != mt.majortype || subtype != mt.subtype || formattype != mt.formattype ||
        cbFormat != mt.cbFormat)
        return false;
    if (cbFormat == 0)
        return true;
    if (!pbFormat || !mt.pbFormat)
        return pbFormat == mt.pbFormat;
    return std::memcmp(pbFormat, mt.pbFormat, cbFormat) == 0;
}

bool CMediaType::operator!=(const CMediaType& mt) const
{
    return !(*this == mt);
}

HRESULT CMediaType::Set(const CMediaType& mt)
{
    // The cast selects the overload for the plain record; without it this method would call
    // itself.
    return Set(static_cast<const AM_MEDIA_TYPE&>(mt));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt)
{
    if (&mt == static_cast<const AM_MEDIA_TYPE*>(this))
        return S_OK;
    // Copy first: the source may share pUnk with this type, which releasing first could destroy.
    AM_MEDIA_TYPE copy;
    const HRESULT hr = CopyMediaType(&copy, &mt);
    if (FAILED(hr)) {
        // A failed copy may still hold a reference on pUnk, which has to be given back.
        FreeMediaType(copy);
        InitMediaType();
        return hr;
    }
    FreeMediaType(*this);
    // This moves ownership. The local is a plain struct without a destructor, so the block and the
    // reference now belong to this object alone.
    static_cast<AM_MEDIA_TYPE&>(*this) = copy;
    return hr;
}

BOOL CMediaType::IsValid() const
{
    return majortype != GUID_NULL;
}

void CMediaType::SetType(const GUID* pType)
{
    majortype = pType ? *pType : GUID_NULL;
}

void CMediaType::SetSubtype(const GUID* pSubtype)
{
    subtype = pSubtype ? *pSubtype : GUID_NULL;
}

void CMediaType::SetFormatType(const GUID* pFormatType)
{
    formattype = pFormatType ? *pFormatType : GUID_NULL;
}

ULONG CMediaType::GetSampleSize() const
{
    return bFixedSizeSamples ? lSampleSize : 0;
}

void CMediaType::SetSampleSize(ULONG sz)
{
    if (sz == 0) {
        SetVariableSize();
        return;
    }
    bFixedSizeSamples = TRUE;
    lSampleSize = sz;
}

void CMediaType::SetVariableSize()
{
    bFixedSizeSamples = FALSE;
    lSampleSize = 0;
}

void CMediaType::SetTemporalCompression(BOOL bCompressed)
{
    bTemporalCompression = bCompressed;
}

BOOL CMediaType::SetFormat(BYTE* pFormat, ULONG length)
{
    if (length != 0 && !pFormat)
        return FALSE;
    if (length == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    BYTE* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pNew)
        return FALSE;
    // The bytes are copied before the old block is freed, so pFormat may point into the current
    // block.
    std::memcpy(pNew, pFormat, length);
    CoTaskMemFree(pbFormat);
    pbFormat = pNew;
    cbFormat = length;
    return TRUE;
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0)
        return nullptr;
    // A block that already has the right length is returned with its old contents, not cleared.
    if (pbFormat && cbFormat == length)
        return pbFormat;
    BYTE* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pNew)
        return nullptr;
    CoTaskMemFree(pbFormat);
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (length == 0)
        return nullptr;
    if (pbFormat && cbFormat == length)
        return pbFormat;
    BYTE* pNew = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pNew)
        return nullptr;
    if (pbFormat) {
        // Going from 40 to 60 bytes copies 40 and leaves the last 20 undefined; going from 60 to
        // 40 copies the first 40.
        std::memcpy(pNew, pbFormat, cbFormat < length ? cbFormat : length);
        CoTaskMemFree(pbFormat);
    }
    pbFormat = pNew;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::InitMediaType()
{
    ResetFormatBuffer();
    if (pUnk) {
        pUnk->Release();
        pUnk = nullptr;
    }
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
}

BOOL CMediaType::MatchesPartial(const CMediaType* pPartial) const
{
    if (!pPartial)
        return TRUE;
    if (pPartial->majortype != GUID_NULL && majortype != pPartial->majortype)
        return FALSE;
    if (pPartial->subtype != GUID_NULL && subtype != pPartial->subtype)
        return FALSE;
    // The block is compared just when the partial type names a format type; otherwise its block is
    // ignored.
    if (pPartial->formattype != GUID_NULL) {
        if (formattype != pPartial->formattype || cbFormat != pPartial->cbFormat)
            return FALSE;
        if (cbFormat != 0 &&
            (!pbFormat || !pPartial->pbFormat || std::memcmp(pbFormat, pPartial->pbFormat, cbFormat) != 0))
            return FALSE;
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    // A missing subtype does not count, so a type with major and format types but no subtype is
    // tried by AgreeMediaType as it stands.
    return majortype == GUID_NULL || formattype == GUID_NULL;
}

DWORD GetBitmapSize(const BITMAPINFOHEADER* pHeader)
{
    if (!pHeader || pHeader->biWidth < 0)
        return 0;
    // A width of 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3 words, so 12 bytes a row; a height of
    // -2 then gives 24 bytes. The height is widened first so that even the lowest 32-bit value can
    // be negated.
    const uint64_t rowBytes = ((uint64_t(pHeader->biWidth) * pHeader->biBitCount + 31) / 32) * 4;
    const int64_t height = pHeader->biHeight;
    const uint64_t size = rowBytes * uint64_t(height < 0 ? -height : height);
    return size > 0xFFFFFFFFu ? 0 : DWORD(size);
}
