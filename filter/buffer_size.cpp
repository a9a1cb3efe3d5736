#include "filter/bitmap_header.h"
#include "filter/conv_filter.h"
#include "filter/frame_rows.h"

HRESULT CConvFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (!m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (!pAlloc || !pProps)
        return E_POINTER;

    // Without a readable header there is no frame size to ask for, and such a type could never
    // stream anyway.
    // While streaming the buffers are for the frames as they are now, which a format change may
    // have made larger than the connection's.
    const bool bStreaming = m_pfnConvert != nullptr;
    BITMAPINFOHEADER bihOut;
    const CMediaType& mtOut = bStreaming ? m_mtOut : m_pOutput->CurrentMediaType();
    if (!TryGetBitmapInfoHeader(&mtOut, &bihOut))
        return E_FAIL;
    // biSizeImage may legally be 0 for uncompressed RGB, and a peer may state it too small: never ask
    // for less than the frame the converter writes, the input's width and height in the output's
    // layout with rows padded as the platform pads bitmap rows.
    uint64_t cbFrame = bihOut.biSizeImage;
    BITMAPINFOHEADER bihIn = {};
    GetBitmapInfoHeader(bStreaming ? &m_mtIn : &m_pInput->CurrentMediaType(), &bihIn);
    // Bits per pixel the converters write for the output layout; the header's own count for a
    // layout they do not know.
    const uint32_t cbPixel = SubtypeBytesPerPixel(ToSubtypeId(mtOut.subtype));
    const uint32_t bitCount = cbPixel ? cbPixel * 8 : bihOut.biBitCount;
    const uint64_t cbConverted = BitmapFrameBytes(bihIn.biWidth, bihIn.biHeight, bitCount);
    if (cbFrame < cbConverted)
        cbFrame = cbConverted;
    if (cbFrame == 0 || cbFrame > kMaxFrameBytes)
        return E_FAIL;

    pProps->cBuffers = 1;
    pProps->cbAlign = 1;
    pProps->cbPrefix = 0;
    pProps->cbBuffer = LONG(cbFrame);

    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(pProps, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < pProps->cBuffers || actual.cbBuffer < pProps->cbBuffer)
        return E_FAIL;
    return S_OK;
}
