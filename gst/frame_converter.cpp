/*
 * Prepare fixes the converter, edge handling and band rules for one format pair and frame size,
 * and Convert then applies them frame after frame. Convert asks Bands how far to split:
 * ConvertBand moves the plane pointers to its band's first row and hands them to ConvertRows,
 * which also takes an unsplit frame whole. ConvertEdge finishes an odd last column through the
 * single strip buffer the object owns, so one object converts one frame at a time, and only after
 * Prepare has returned true.
 */
#include "gst/frame_converter.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

bool IsPacked(PixelLayout l) { return l == PixelLayout::kYuy2 || l == PixelLayout::kUyvy; }
bool Is420(PixelLayout l) { return l == PixelLayout::kNv12 || l == PixelLayout::kI420 || l == PixelLayout::kYv12; }

uint32_t RgbPixelBytes(PixelLayout l) {
    switch (l) {
    case PixelLayout::kRgb24: return 3;
    case PixelLayout::kRgb32:
    case PixelLayout::kArgb32: return 4;
    default: return 2;
    }
}

template <class P> P* RowOf(P* p, int32_t stride, uint32_t r) { return p + ptrdiff_t(r) * stride; }

// Copies pixel column `from` of frame a into column `to` of frame b, both of the non-packed layout l:
// the pixel's bytes in an RGB or luma plane, its block's samples in the chroma planes.
void CopyColumn(PixelLayout l, uint32_t height, const ConstImagePlanes& a, uint32_t from, const ImagePlanes& b,
                uint32_t to) {
    const bool yuv = IsYuvLayout(l);
    const uint32_t planes = !yuv ? 1 : l == PixelLayout::kNv12 ? 2 : 3;
    for (uint32_t i = 0; i < planes; ++i) {
        const bool chroma = i > 0;
        const uint32_t unit = !yuv ? RgbPixelBytes(l) : (chroma && l == PixelLayout::kNv12) ? 2 : 1;
        // Chroma rows and columns round up: 5 luma rows have 3 chroma rows, and column 4 of a
        // frame 5 wide takes chroma column 2, which starts at byte 4 of an NV12 chroma row.
        const uint32_t rows = chroma ? (height + 1) / 2 : height;
        const size_t src = size_t(chroma ? from / 2 : from) * unit, dst = size_t(chroma ? to / 2 : to) * unit;
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(RowOf(b.pData[i], b.stride[i], r) + dst, RowOf(a.pData[i], a.stride[i], r) + src, unit);
    }
}

// The planes of a band that starts at row `first` (even for 4:2:0, whose chroma rows move by half).
template <class Planes> Planes BandPlanes(PixelLayout l, Planes p, uint32_t first) {
    p.pData[0] += ptrdiff_t(first) * p.stride[0];
    if (Is420(l))
        for (uint32_t i = 1; i < (l == PixelLayout::kNv12 ? 2u : 3u); ++i)
            p.pData[i] += ptrdiff_t(first / 2) * p.stride[i];
    return p;
}

ConstImagePlanes AsConst(const ImagePlanes& p) {
    return {{p.pData[0], p.pData[1], p.pData[2]}, {p.stride[0], p.stride[1], p.stride[2]}};
}

}  // namespace

bool CFrameConverter::Prepare(PixelLayout in, PixelLayout out, ColourStandard standard, uint32_t width,
                              uint32_t height) {
    // Cleared first and set again only when every check and allocation has succeeded. The
    // geometries may be overwritten before a later check fails, so after false they describe
    // nothing usable.
    m_pfnConvert = nullptr;
    m_edge = Edge::kNone;
    const PlanarConvertFn pfn = FindPlanarConverter(in, out, true, standard);
    if (!pfn || !GetLayoutGeometry(in, width, height, &m_inGeometry) ||
        !GetLayoutGeometry(out, width, height, &m_outGeometry))
        return false;
    Edge edge = Edge::kNone;
    if (width % 2 != 0) {
        if (IsPacked(in) && IsPacked(out))
            edge = Edge::kWiden;
        else if (IsPacked(in))
            edge = Edge::kFromPacked;
        else if (IsPacked(out))
            edge = Edge::kToPacked;
    }
    if (edge == Edge::kFromPacked || edge == Edge::kToPacked) {
        if (!GetLayoutGeometry(edge == Edge::kFromPacked ? out : in, 2, height, &m_stripGeometry))
            return false;
        // Running out of memory becomes one more refusal, so no exception passes into the C code
        // that called the element.
        try {
            m_strip.assign(m_stripGeometry.frameBytes, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    m_pfnConvert = pfn;
    m_in = in;
    m_out = out;
    m_width = width;
    m_height = height;
    m_bOpaqueAlpha = in == PixelLayout::kRgb32 && out == PixelLayout::kArgb32;
    m_edge = edge;
    m_block = Is420(in) || Is420(out) ? 2 : 1;
    // An average over the frame, since 4:2:0 chroma has fewer rows than luma. YUY2 to BGRx at 1920
    // wide gives 3840 + 7680 = 11520.
    m_rowBytes = height ? (uint64_t(m_inGeometry.frameBytes) + m_outGeometry.frameBytes) / height : 0;
    return true;
}

void CFrameConverter::Convert(const ConstImagePlanes& src, const ImagePlanes& dst, CWorkerPool* pPool) {
    const uint32_t width = m_edge == Edge::kWiden ? m_width + 1 : m_width;
    const uint32_t bands = Bands(pPool ? pPool->Workers() + 1 : 1);
    if (bands > 1) {
        BandJob job = {this, src, dst, width, bands};
        pPool->Run(bands, &CFrameConverter::ConvertBand, &job);
    } else {
        ConvertRows(src, dst, width, m_height);
    }
    if (m_edge == Edge::kFromPacked || m_edge == Edge::kToPacked)
        ConvertEdge(src, dst);
}

uint32_t CFrameConverter::Bands(uint32_t threads) const {
    // With the automatic minimum of 33554432 bytes, YUY2 to BGRx at 1920x1080 moves 11520 * 1080 =
    // 12441600 and stays whole; at 3840x2160 it moves 49766400 and goes on to UsefulBands.
    if (threads <= 1 || m_rowBytes * m_height < m_cbMinFrame)
        return 1;
    return UsefulBands(m_height, m_rowBytes, threads, m_block, m_cbMinBand);
}

// Runs on several threads at once with the same job, so it only reads the job and the converter;
// each call writes just the rows of its own band.
void CFrameConverter::ConvertBand(void* pJob, uint32_t index) {
    const BandJob& job = *static_cast<const BandJob*>(pJob);
    const CFrameConverter& c = *job.pThis;
    const RowBand band = FrameBand(c.m_height, job.bands, index, c.m_block);
    if (band.count == 0)
        return;
    c.ConvertRows(BandPlanes(c.m_in, job.src, band.first), BandPlanes(c.m_out, job.dst, band.first), job.width,
                  band.count);
}

void CFrameConverter::ConvertRows(const ConstImagePlanes& src, const ImagePlanes& dst, uint32_t width,
                                  uint32_t height) const {
    m_pfnConvert(src, dst, width, height);
    if (m_bOpaqueAlpha)
        for (uint32_t r = 0; r < height; ++r) {
            uint8_t* p = RowOf(dst.pData[0], dst.stride[0], r);
            for (uint32_t x = 0; x < width; ++x)
                p[4 * x + 3] = 255;
        }
}

ImagePlanes CFrameConverter::StripPlanes() { return PlanesAt(m_stripGeometry, m_strip.data()); }

void CFrameConverter::ConvertEdge(const ConstImagePlanes& src, const ImagePlanes& dst) {
    // For width 5, last is column 4 and pair is byte 8, where the third four-byte pair of a packed
    // row begins.
    const uint32_t last = m_width - 1, pair = 4 * (m_width / 2);
    const ImagePlanes strip = StripPlanes();
    if (m_edge == Edge::kFromPacked) {
        ConstImagePlanes lastPair = src;
        lastPair.pData[0] += pair;
        m_pfnConvert(lastPair, strip, 2, m_height);
        // Only column 0 is a real pixel; column 1 of the strip came from the pair's padding
        // sample.
        CopyColumn(m_out, m_height, AsConst(strip), 0, dst, last);
    } else {
        CopyColumn(m_in, m_height, src, last, strip, 0);
        // The second copy makes both pixels of the pair equal. In a 4:2:0 strip both copies write
        // the same chroma column, 0.
        CopyColumn(m_in, m_height, src, last, strip, 1);
        ImagePlanes lastPair = dst;
        lastPair.pData[0] += pair;
        m_pfnConvert(AsConst(strip), lastPair, 2, m_height);
    }
}
