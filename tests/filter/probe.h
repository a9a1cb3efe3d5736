// Test helpers shared by the filter tests: a filter subclass that lets a test see the streaming
// state and count the calls the base makes, and small data helpers. Video media types come from
// the test kit (testkit/kit_types.h).
#pragma once

#include <cstdint>
#include <vector>

#include "filter/conv_filter.h"

class CConvProbe : public CConvFilter {
public:
    explicit CConvProbe(HRESULT* phr) : CConvFilter(nullptr, phr) {}

    HRESULT StartStreaming() override
    {
        ++m_cStartStreaming;
        return CConvFilter::StartStreaming();
    }
    HRESULT StopStreaming() override
    {
        ++m_cStopStreaming;
        return CConvFilter::StopStreaming();
    }

    CTransformInputPin* InputPin() const { return m_pInput; }
    CTransformOutputPin* OutputPin() const { return m_pOutput; }
    ConvertFn Converter() const { return m_pfnConvert; }
    void SetConverter(ConvertFn pfn) { m_pfnConvert = pfn; }
    LONG Width() const { return m_lWidth; }
    LONG AbsHeight() const { return m_lAbsHeight; }
    const BITMAPINFOHEADER& HeaderIn() const { return m_bihIn; }
    const BITMAPINFOHEADER& HeaderOut() const { return m_bihOut; }
    // Worker threads running for the frames (none while stopped).
    uint32_t Workers() const { return m_threads.Workers(); }
    // Splits every frame of two rows or more into bands, however small it is.
    void SplitEveryFrame() { m_threads.SetMinBandBytes(1); }

    int m_cStartStreaming = 0;
    int m_cStopStreaming = 0;
};

// The subtype as the platform names it, from core's byte form.
GUID GuidOf(const SubtypeId& id);

// Bytes whose values vary, for frames a converter will read.
std::vector<BYTE> PatternBytes(size_t size, uint32_t seed);
