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
//
// A frame that fits in the processor's last-level cache is better left on the calling thread: the
// element before this one has just written it there, and converts at cache speed on one core. Bands
// on other cores leave its lines in their caches, so the next frame written into the same buffer has
// to take every line back, which costs the element upstream more than the bands saved. Measured with
// scripts/gst-bench.sh (YUY2 to BGRx from filesrc ! rawvideoparse, a 15-processor machine with a
// 32 MiB last-level cache): at 1920x1080 (12 MB read plus written) and 2560x1440 (22 MB) every count
// from 2 to 8 threads took longer than one, the copy upstream growing from about 0.1 to 0.5 ms a
// frame; at 3840x2160 (50 MB, from memory) 8 threads took 0.8 of one thread's time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame_bands.h"
#include "core/worker_pool.h"
#include "zorconv/planar_convert.h"

// The least a frame must move for the automatic thread count to split it: the last-level cache of
// the machine measured above.
constexpr uint64_t kAutomaticMinFrameBytes = 32 * 1024 * 1024;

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

    // How many bands Convert cuts a frame into with `threads` threads (the caller's included).
    uint32_t Bands(uint32_t threads) const;

    // The least work, in bytes read plus written, a band must carry (kMinBandBytes); tests lower
    // it to split small frames.
    void SetMinBandBytes(uint64_t cbMinBand) { m_cbMinBand = cbMinBand; }
    // Frames moving fewer bytes than this (read plus written) convert on the calling thread whatever
    // the pool: kAutomaticMinFrameBytes for the automatic thread count, 0 (the default) to split any
    // frame whose bands are large enough.
    void SetMinFrameBytes(uint64_t cbMinFrame) { m_cbMinFrame = cbMinFrame; }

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
    uint64_t m_cbMinFrame = 0;
    Edge m_edge = Edge::kNone;
    LayoutGeometry m_inGeometry{}, m_outGeometry{};
    // The two-column frame of the odd edge, in the non-packed side's layout.
    LayoutGeometry m_stripGeometry{};
    std::vector<uint8_t> m_strip;
};
