/*
 * Makes the input buffers for the converter tests and works out the bytes each conversion must
 * give. MakeFrameBuffer fills one frame's memory with seeded random bytes; once the frames are
 * mapped, PixelBytes takes the output's pixels and ExpectedBytes converts the same input with the
 * core in one call. Both end in Cut, which drops padding, so FirstDifference compares pixels
 * alone. Nothing is kept between calls, but a missing layout or converter is reported as a gtest
 * failure, so call these inside a running test.
 */
#include "gst/gst_frames.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace gsttest {

namespace {

bool IsPacked(PixelLayout l) { return l == PixelLayout::kYuy2 || l == PixelLayout::kUyvy; }

LayoutGeometry GeometryOf(PixelLayout l, uint32_t w, uint32_t h) {
    LayoutGeometry g;
    EXPECT_TRUE(GetLayoutGeometry(l, w, h, &g));
    return g;
}

ConstImagePlanes PlanesOf(const GstVideoFrame& f) {
    ConstImagePlanes p = {{nullptr, nullptr, nullptr}, {0, 0, 0}};
    // Planes keep GStreamer's plane order and the strides of the mapping, video meta included.
    // Entries past the format's last plane stay null with stride 0.
    for (guint i = 0; i < GST_VIDEO_FRAME_N_PLANES(&f) && i < 3; ++i) {
        p.pData[i] = static_cast<const uint8_t*>(f.data[i]);
        p.stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&f, i);
    }
    return p;
}

// A frame of its own tight buffer.
struct Tight {
    LayoutGeometry g;
    std::vector<uint8_t> bytes;
    // g must stay declared before bytes: members are initialised in that order, and the vector's
    // size is read from g.
    Tight(PixelLayout l, uint32_t w, uint32_t h) : g(GeometryOf(l, w, h)), bytes(g.frameBytes + 1, 0) {}
    ImagePlanes Planes() { return PlanesAt(g, bytes.data()); }
    ConstImagePlanes ConstPlanes() const { return PlanesAt(g, bytes.data()); }
};

PlaneBytes Cut(const ConstImagePlanes& p, const LayoutGeometry& g) {
    PlaneBytes out(g.planes);
    for (uint32_t i = 0; i < g.planes; ++i)
        for (uint32_t r = 0; r < g.rows[i]; ++r) {
            // The cast keeps the product signed, since r alone is unsigned.
            const uint8_t* row = p.pData[i] + ptrdiff_t(r) * p.stride[i];
            out[i].insert(out[i].end(), row, row + g.rowBytes[i]);
        }
    return out;
}

uint32_t ColumnBytes(PixelLayout l, uint32_t plane) {
    switch (l) {
    case PixelLayout::kRgb24: return 3;
    case PixelLayout::kRgb32:
    case PixelLayout::kArgb32: return 4;
    case PixelLayout::kRgb555:
    case PixelLayout::kRgb565: return 2;
    // The second NV12 plane interleaves its two chroma samples, so repeating its last column means
    // copying both bytes; one byte would mix them up.
    case PixelLayout::kNv12: return plane == 0 ? 1 : 2;
    default: return 1;
    }
}

}  // namespace

PixelLayout LayoutOf(GstVideoFormat format) {
    switch (format) {
    case GST_VIDEO_FORMAT_YUY2: return PixelLayout::kYuy2;
    case GST_VIDEO_FORMAT_UYVY: return PixelLayout::kUyvy;
    case GST_VIDEO_FORMAT_NV12: return PixelLayout::kNv12;
    case GST_VIDEO_FORMAT_I420: return PixelLayout::kI420;
    case GST_VIDEO_FORMAT_YV12: return PixelLayout::kYv12;
    case GST_VIDEO_FORMAT_BGR: return PixelLayout::kRgb24;
    case GST_VIDEO_FORMAT_BGRx: return PixelLayout::kRgb32;
    case GST_VIDEO_FORMAT_BGRA: return PixelLayout::kArgb32;
    case GST_VIDEO_FORMAT_RGB15: return PixelLayout::kRgb555;
    case GST_VIDEO_FORMAT_RGB16: return PixelLayout::kRgb565;
    // The test is marked as failed, yet a valid layout is returned so that the caller can carry
    // on.
    default: ADD_FAILURE() << "no layout for " << gst_video_format_to_string(format); return PixelLayout::kYuy2;
    }
}

GstBuffer* MakeFrameBuffer(const GstVideoInfo& info, bool bPadded, uint32_t seed) {
    gsize offset[GST_VIDEO_MAX_PLANES] = {0};
    gint stride[GST_VIDEO_MAX_PLANES] = {0};
    const guint planes = GST_VIDEO_INFO_N_PLANES(&info);
    gsize size = info.size;
    if (bPadded) {
        const LayoutGeometry g = GeometryOf(LayoutOf(GST_VIDEO_INFO_FORMAT(&info)), info.width, info.height);
        size = 0;
        for (guint i = 0; i < planes; ++i) {
            // Gaps of 1 to 7 bytes and row padding of 1 to 13, varying by seed and plane. With
            // seed 1, plane 0 starts at 0 + 1 + 1 = 2 with a stride of rowBytes + 2; plane 1
            // starts 5 bytes after plane 0 ends, with rowBytes + 7.
            offset[i] = size + 1 + (seed + 3 * i) % 7;
            stride[i] = int(g.rowBytes[i] + 1 + (seed + 5 * i) % 13);
            // The last row ends where its pixels end.
            size = offset[i] + gsize(stride[i]) * (g.rows[i] - 1) + g.rowBytes[i];
        }
    }
    // The wrapped buffer frees this memory with g_free, so it must come from g_malloc.
    guint8* data = static_cast<guint8*>(g_malloc(size));
    std::mt19937_64 rng(seed);
    for (gsize i = 0; i < size; i += 8) {
        const uint64_t r = rng();
        // The last step copies just what is left: with 45 bytes, the step at 40 copies 5.
        std::memcpy(data + i, &r, size - i < 8 ? size - i : 8);
    }
    GstBuffer* buffer = gst_buffer_new_wrapped(data, size);
    // Mapping takes offsets and strides from this meta instead of computing the defaults from the
    // caps. Without it the padded planes would be read from the wrong places.
    if (bPadded)
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info), info.width,
                                       info.height, planes, offset, stride);
    return buffer;
}

PlaneBytes PixelBytes(const GstVideoFrame& frame) {
    const LayoutGeometry g = GeometryOf(LayoutOf(GST_VIDEO_FRAME_FORMAT(&frame)), GST_VIDEO_FRAME_WIDTH(&frame),
                                        GST_VIDEO_FRAME_HEIGHT(&frame));
    return Cut(PlanesOf(frame), g);
}

PlaneBytes ExpectedBytes(const GstVideoFrame& in, PixelLayout out, ColourStandard standard) {
    const PixelLayout from = LayoutOf(GST_VIDEO_FRAME_FORMAT(&in));
    const uint32_t w = GST_VIDEO_FRAME_WIDTH(&in), h = GST_VIDEO_FRAME_HEIGHT(&in);
    const PlanarConvertFn fn = FindPlanarConverter(from, out, true, standard);
    if (!fn) {
        ADD_FAILURE() << "the core has no converter " << PixelLayoutName(from) << " > " << PixelLayoutName(out);
        return {};
    }
    // Packed 4:2:2 stores columns in pairs, so a 5 pixel wide frame with such a side is converted
    // as 6 wide and cut back at the end.
    const bool widen = w % 2 != 0 && (IsPacked(from) || IsPacked(out));
    const uint32_t cw = widen ? w + 1 : w;
    ConstImagePlanes src = PlanesOf(in);
    // A non-packed source widens by its last column repeated; a packed one already holds its last pair.
    Tight wide(from, cw, h);
    if (widen && !IsPacked(from)) {
        for (uint32_t i = 0; i < wide.g.planes; ++i) {
            // n is the row's length at the true width. For BGRx from 5 to 6 columns, 20 bytes are
            // copied and bytes 16 to 19 are repeated at 20. A plane whose rows do not grow gets no
            // repeat.
            const uint32_t unit = ColumnBytes(from, i), n = GeometryOf(from, w, h).rowBytes[i];
            for (uint32_t r = 0; r < wide.g.rows[i]; ++r) {
                uint8_t* to = wide.bytes.data() + wide.g.offset[i] + size_t(r) * wide.g.rowBytes[i];
                const uint8_t* row = src.pData[i] + ptrdiff_t(r) * src.stride[i];
                std::memcpy(to, row, n);
                if (wide.g.rowBytes[i] > n)
                    std::memcpy(to + n, row + n - unit, unit);
            }
        }
        // src now points into wide, which therefore has to live until the conversion is done.
        src = wide.ConstPlanes();
    }
    Tight dst(out, cw, h);
    fn(src, dst.Planes(), cw, h);
    // The input's fourth byte is random filler, so the expected alpha is set here rather than
    // taken from the core's result.
    if (from == PixelLayout::kRgb32 && out == PixelLayout::kArgb32)
        for (size_t i = 3; i < dst.g.frameBytes; i += 4)
            dst.bytes[i] = 255;
    // The frame's own columns of the wider result.
    LayoutGeometry cut = GeometryOf(out, w, h);
    for (uint32_t i = 0; i < cut.planes; ++i)
        cut.offset[i] = dst.g.offset[i];
    // The strides are those of the wider frame while cut holds the true row lengths: for BGRA at
    // width 5, each row steps 24 bytes and gives 20.
    ConstImagePlanes d = dst.ConstPlanes();
    return Cut(d, cut);
}

std::string FirstDifference(const PlaneBytes& got, const PlaneBytes& want) {
    if (got.size() != want.size())
        return std::to_string(got.size()) + " planes, expected " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i])
            continue;
        // Lengths are compared before bytes, so the loop below can index both planes with the same
        // k.
        if (got[i].size() != want[i].size())
            return "plane " + std::to_string(i) + " has " + std::to_string(got[i].size()) + " bytes, expected " +
                   std::to_string(want[i].size());
        for (size_t k = 0; k < got[i].size(); ++k)
            if (got[i][k] != want[i][k])
                return "plane " + std::to_string(i) + " byte " + std::to_string(k) + ": " + std::to_string(got[i][k]) +
                       ", expected " + std::to_string(want[i][k]);
    }
    return "";
}

}  // namespace gsttest
