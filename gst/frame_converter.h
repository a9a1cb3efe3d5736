// One negotiated conversion of the element: the core's converter for the pair and frame size, and
// what the element adds around it.
//
// Odd widths: a packed 4:2:2 row holds whole pairs, the last one half used; GStreamer keeps that
// pair in memory. The core converts whole pairs only and leaves the other frame's last column alone,
// which in a buffer pool's memory is whatever the buffer last held. So a frame with an odd width and
// a packed side is converted as the frame one column wider: the packed side's last pair whole (its
// padding sample included), the other side's last column repeated. Every byte the core writes for
// the odd frame stays as the core writes it.
//
// BGRx to BGRA: the core copies the fourth byte between 32-bit layouts; an opaque source gets
// alpha 255 instead.
//
// Threads: a large frame converts in bands of whole rows (whole 2-row blocks with a 4:2:0 side) on
// a worker pool, every band with the same converter; the narrow odd edge follows on the calling
// thread once the bands are joined.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame_bands.h"
#include "core/worker_pool.h"
#include "zorconv/planar_convert.h"

class CFrameConverter {
public:
    // Picks the converter for frames of width x height; false when the core has none for the pair.
    // Allocates what the odd edge needs; the frames that follow allocate nothing.
    bool Prepare(PixelLayout in, PixelLayout out, ColourStandard standard, uint32_t width, uint32_t height);

    // The planes a frame must hold (rows of rowBytes[i] bytes, rows[i] of them); only the strides and
    // plane positions of the caller's frames may differ. Valid after a successful Prepare.
    const LayoutGeometry& InGeometry() const { return m_inGeometry; }
    const LayoutGeometry& OutGeometry() const { return m_outGeometry; }

    // Converts one frame whose planes the caller has checked against the geometries: in bands on
    // the pool's workers and the calling thread when the frame is large enough to gain from them,
    // else on the calling thread alone (also without a pool).
    void Convert(const ConstImagePlanes& src, const ImagePlanes& dst, CWorkerPool* pPool = nullptr);

    // The least work, in bytes read plus written, a band must carry (kMinBandBytes); tests lower
    // it to split small frames.
    void SetMinBandBytes(uint64_t cbMinBand) { m_cbMinBand = cbMinBand; }

private:
    enum class Edge : uint8_t {
        kNone,
        kWiden,       // both sides packed: both hold the whole last pair
        kFromPacked,  // the source's last pair converts into a strip, its first column is copied out
        kToPacked,    // a strip of the source's last column, twice, converts into the last pair
    };

    struct BandJob {
        const CFrameConverter* pThis;
        ConstImagePlanes src;
        ImagePlanes dst;
        uint32_t width;
        uint32_t bands;
    };
    static void ConvertBand(void* pJob, uint32_t index);
    void ConvertRows(const ConstImagePlanes& src, const ImagePlanes& dst, uint32_t width, uint32_t height) const;
    void ConvertEdge(const ConstImagePlanes& src, const ImagePlanes& dst);
    ImagePlanes StripPlanes();

    PlanarConvertFn m_pfnConvert = nullptr;
    PixelLayout m_in = PixelLayout::kYuy2, m_out = PixelLayout::kYuy2;
    uint32_t m_width = 0, m_height = 0;
    bool m_bOpaqueAlpha = false;
    // Bands start on multiples of this many rows: 2 where a side is 4:2:0.
    uint32_t m_block = 1;
    // Bytes read plus written per row, both frames' planes together.
    uint64_t m_rowBytes = 0;
    uint64_t m_cbMinBand = kMinBandBytes;
    Edge m_edge = Edge::kNone;
    LayoutGeometry m_inGeometry{}, m_outGeometry{};
    // The two-column frame of the odd edge, in the non-packed side's layout.
    LayoutGeometry m_stripGeometry{};
    std::vector<uint8_t> m_strip;
};
