// The pipeline's own transform filter, for the conversions the filter module does not take: one
// input type and one output type fixed at creation, each frame converted by an IFrameConverter
// from the source's sample straight into the sink's, on the streaming thread, as the module's
// filter would convert it.
#pragma once

#include "baseclasses/baseclasses.h"
#include "pipeline/frame_ports.h"

// {0C6F4E7B-2D7A-4E8B-9A57-5F1C3A9D2E64}
inline const GUID CLSID_PipelineConverter = {
    0x0C6F4E7B, 0x2D7A, 0x4E8B, {0x9A, 0x57, 0x5F, 0x1C, 0x3A, 0x9D, 0x2E, 0x64}};

class CConverterFilter : public CTransformFilter {
public:
    // A new filter holding one reference for the caller. Each type's sample size is the frame's
    // size on that side; the converter must outlive the filter's streaming.
    static HRESULT Create(const CMediaType& mtIn, const CMediaType& mtOut, IFrameConverter* pConverter,
                          CConverterFilter** ppFilter);

    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // A sample shorter than the input frame, or an output buffer smaller than the output frame, is
    // refused before either is touched.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

private:
    CConverterFilter(const CMediaType& mtIn, const CMediaType& mtOut, IFrameConverter* pConverter);

    CMediaType m_mtIn, m_mtOut;
    IFrameConverter* const m_pConverter;
};
