#include <cstring>

#include "filter/bitmap_header.h"
#include "filter/conv_filter.h"

namespace {

// The output types on offer, in order of preference: YUY2, then the RGB layouts top-down, then the
// same bottom-up. YUY2 is always top-down, whatever the sign of its height.
struct ProposedType {
    const GUID* pSubtype;
    WORD biBitCount;
    bool bTopDown;
    DWORD biCompression;
};
const ProposedType kProposedTypes[] = {
    {&MEDIASUBTYPE_YUY2, 16, false, MAKEFOURCC('Y', 'U', 'Y', '2')},
    {&MEDIASUBTYPE_RGB32, 32, true, BI_RGB},
    {&MEDIASUBTYPE_ARGB32, 32, true, BI_RGB},
    {&MEDIASUBTYPE_RGB24, 24, true, BI_RGB},
    {&MEDIASUBTYPE_RGB32, 32, false, BI_RGB},
    {&MEDIASUBTYPE_ARGB32, 32, false, BI_RGB},
    {&MEDIASUBTYPE_RGB24, 24, false, BI_RGB},
};
const int kProposedTypeCount = int(sizeof(kProposedTypes) / sizeof(kProposedTypes[0]));

} // namespace

HRESULT CConvFilter::CheckInputType(const CMediaType* pmtIn)
{
    if (!pmtIn || pmtIn->majortype != MEDIATYPE_Video || pmtIn->formattype != FORMAT_VideoInfo)
        return E_INVALIDARG;
    const GUID& subtype = pmtIn->subtype;
    if (subtype != MEDIASUBTYPE_RGB24 && subtype != MEDIASUBTYPE_RGB32 && subtype != MEDIASUBTYPE_ARGB32 &&
        subtype != MEDIASUBTYPE_YUY2 && subtype != MEDIASUBTYPE_RGB555)
        return E_INVALIDARG;

    // Everything downstream reads the block as a whole video info header and divides by the height:
    // a block that cannot carry a real frame is refused here, before any of that can happen.
    if (!pmtIn->pbFormat || pmtIn->cbFormat < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, pmtIn->pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof(bih));
    if (bih.biWidth <= 0 || bih.biHeight == 0)
        return E_INVALIDARG;
    // 32 bits per pixel is the widest layout on either side.
    if (BitmapFrameBytes(bih.biWidth, bih.biHeight, 32) > kMaxFrameBytes)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CConvFilter::CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut)
{
    // Any pair connects; a pair no converter serves is refused when streaming starts.
    return S_OK;
}

HRESULT CConvFilter::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (!pMediaType)
        return E_POINTER;

    BITMAPINFOHEADER bihIn = {};
    GetBitmapInfoHeader(&m_pInput->CurrentMediaType(), &bihIn);
    const LONG lWidth = bihIn.biWidth;
    const LONG lAbsHeight = bihIn.biHeight < 0 ? -bihIn.biHeight : bihIn.biHeight;

    auto* pvi = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!pvi)
        return E_OUTOFMEMORY;
    std::memset(pvi, 0, sizeof(VIDEOINFOHEADER));
    BITMAPINFOHEADER& bih = pvi->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biPlanes = 1;

    if (iPosition < 0 || iPosition >= kProposedTypeCount)
        return VFW_S_NO_MORE_ITEMS;
    const ProposedType& proposed = kProposedTypes[iPosition];
    bih.biWidth = lWidth;
    bih.biHeight = proposed.bTopDown ? -lAbsHeight : lAbsHeight;
    bih.biBitCount = proposed.biBitCount;
    bih.biCompression = proposed.biCompression;
    bih.biSizeImage = GetBitmapSize(&bih);

    pMediaType->SetSubtype(proposed.pSubtype);
    pMediaType->SetSampleSize(bih.biSizeImage);
    SetRectEmpty(&pvi->rcSource);
    SetRectEmpty(&pvi->rcTarget);
    pMediaType->SetType(&MEDIATYPE_Video);
    pMediaType->SetFormatType(&FORMAT_VideoInfo);
    pMediaType->SetTemporalCompression(FALSE);
    return S_OK;
}
