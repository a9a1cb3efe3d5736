// The planar converters (FindPlanarConverter) side by side with libyuv's functions for the same
// layouts and colour standard, and swscale set to the same standard. A conversion is named
// <in>><out>[:flip].<standard>, the standard as 601f, 601l, 709f or 709l; libyuv's I420/NV12/UYVY
// functions are BT.601 limited range, its J ones BT.601 full range, its H ones BT.709 limited.
#include <functional>

#include "bench/frames.h"

#ifdef ZORCONV_HAVE_LIBYUV
#include <libyuv.h>
#endif
#ifdef ZORCONV_HAVE_SWSCALE
extern "C" {
#include <libswscale/swscale.h>
}
#endif

namespace bench {

namespace {

typedef PixelLayout L;
const ColourStandard k601f = {ColourMatrix::kBt601, ColourRange::kFull}, k601l = {ColourMatrix::kBt601, ColourRange::kLimited},
                     k709l = {ColourMatrix::kBt709, ColourRange::kLimited};

// Anything that isn't BT.709 is written as 601 and anything that isn't limited as f, the same
// fallback ColourStandardIndex uses, so the name and the table index agree. BT.709 with limited
// range gives "709l".
std::string StdName(ColourStandard s) {
    return std::string(s.matrix == ColourMatrix::kBt709 ? "709" : "601") + (s.range == ColourRange::kLimited ? "l" : "f");
}

// Frames of any layout, planes tightly packed in one 64-byte aligned buffer each, at one size.
struct PlanarFrame {
    // The order matters: the geometry gives frameBytes, which sizes the buffer, and PlanesAt then
    // needs the buffer's address to place the plane pointers. The samples are the random bytes
    // Buffer fills in.
    PlanarFrame(L l, const Size& s) {
        GetLayoutGeometry(l, s.width, s.height, &geometry);
        buffer.reset(new Buffer(geometry.frameBytes));
        planes = PlanesAt(geometry, buffer->Data());
    }
    LayoutGeometry geometry;
    // Held by pointer because Buffer has no default constructor and its size is known only once
    // the geometry has been computed in the constructor body. The pointers in planes lead into
    // this buffer, so they are valid only as long as it lives.
    std::unique_ptr<Buffer> buffer;
    ImagePlanes planes;
    // The same planes as read-only pointers, for use as a source. Only three pointers and three
    // strides are copied, never samples, so calling it inside the timed loop costs next to
    // nothing.
    ConstImagePlanes Const() const {
        return {{planes.pData[0], planes.pData[1], planes.pData[2]}, {planes.stride[0], planes.stride[1], planes.stride[2]}};
    }
};

// One conversion as every implementation sees it: source and destination planes, width, height
// (negative: the destination's rows in reverse order, as libyuv takes a flip).
typedef std::function<void(const ConstImagePlanes&, const ImagePlanes&, int, int)> PlanarPeerFn;

// When same is false, the destination stores its rows in the opposite order to the source. Name()
// turns that into ":flip" ahead of the standard, so a flipped BT.601 limited pair ends in
// ":flip.601l".
struct Conversion {
    L in, out;
    bool same;
    ColourStandard standard;
    std::string Name() const {
        return std::string(PixelLayoutName(in)) + ">" + PixelLayoutName(out) + (same ? "" : ":flip") + "." + StdName(standard);
    }
};

// Registers one benchmark per size. The body runs much later, from RunSpecifiedBenchmarks, so it
// captures the conversion, the size and the function by value; references to the loop variables
// would dangle by then.
void Register(const char* impl, const Conversion& c, PlanarPeerFn fn) {
    for (const Size& s : Sizes()) {
        benchmark::RegisterBenchmark(BenchName(impl, c.Name(), s).c_str(),
                                     [c, s, fn](benchmark::State& state) {
                                         // Allocated and filled before the timed loop, so neither
                                         // cost is measured.
                                         PlanarFrame src(c.in, s), dst(c.out, s);
                                         // The sign carries the flip: 640x480 with reversed rows
                                         // is passed as h = -480. Each implementation's wrapper
                                         // has to interpret it.
                                         const int h = c.same ? int(s.height) : -int(s.height);
                                         for (auto _ : state) {
                                             fn(src.Const(), dst.planes, int(s.width), h);
                                             // Makes the compiler treat the written frame as
                                             // observed, so the stores can't be optimised away.
                                             benchmark::ClobberMemory();
                                         }
                                         // Source plus destination bytes, the measure Account
                                         // uses; Account itself takes a Frames with packed rows
                                         // and can't be given planes.
                                         state.SetBytesProcessed(int64_t(state.iterations()) *
                                                                 int64_t(src.geometry.frameBytes + dst.geometry.frameBytes));
                                     })
            ->Apply(Configure);
    }
}

#ifdef ZORCONV_HAVE_LIBYUV
// libyuv's function for the conversion, or none. Its ARGB is our 32-bit order in memory.
PlanarPeerFn LibyuvFor(const Conversion& c) {
    using namespace libyuv;
    typedef const ConstImagePlanes& S;
    typedef const ImagePlanes& D;
    // 0 is BT.601 full, 1 BT.601 limited, 2 BT.709 full and 3 BT.709 limited; the tests below
    // compare against these numbers.
    const uint32_t std = ColourStandardIndex(c.standard);
    const bool to32 = c.out == L::kArgb32 || c.out == L::kRgb32, from32 = c.in == L::kArgb32 || c.in == L::kRgb32;
    if (c.in == L::kI420 && to32) {
        // The three functions share one signature, so a single wrapper serves them all. Index 2,
        // BT.709 full, has no function here and yields none.
        auto f = std == 0 ? J420ToARGB : std == 1 ? I420ToARGB : std == 3 ? H420ToARGB : nullptr;
        if (!f) return nullptr;
        return [f](S s, D d, int w, int h) {
            f(s.pData[0], s.stride[0], s.pData[1], s.stride[1], s.pData[2], s.stride[2], d.pData[0], d.stride[0], w, h);
        };
    }
    // From here on only BT.601 limited passes, with one exception: 32-bit to I420 also exists in
    // full range. NV12 to 32-bit at BT.709 limited, index 3, would therefore stop here instead of
    // being timed with the wrong matrix.
    if (std != 1 && !(std == 0 && from32 && c.out == L::kI420)) return nullptr;
    // NV12 has two planes, luma and interleaved chroma, so only pData[0] and pData[1] are passed.
    if (c.in == L::kNv12 && to32)
        return [](S s, D d, int w, int h) { NV12ToARGB(s.pData[0], s.stride[0], s.pData[1], s.stride[1], d.pData[0], d.stride[0], w, h); };
    if (c.in == L::kUyvy && to32)
        return [](S s, D d, int w, int h) { UYVYToARGB(s.pData[0], s.stride[0], d.pData[0], d.stride[0], w, h); };
    if (c.in == L::kI420 && c.out == L::kRgb24)
        return [](S s, D d, int w, int h) {
            I420ToRGB24(s.pData[0], s.stride[0], s.pData[1], s.stride[1], s.pData[2], s.stride[2], d.pData[0], d.stride[0], w, h);
        };
    if (c.in == L::kI420 && c.out == L::kRgb565)
        return [](S s, D d, int w, int h) {
            I420ToRGB565(s.pData[0], s.stride[0], s.pData[1], s.stride[1], s.pData[2], s.stride[2], d.pData[0], d.stride[0], w, h);
        };
    if (from32 && c.out == L::kI420) {
        // The guard above leaves only 0 and 1 here, so anything but full range is BT.601 limited.
        auto f = std == 0 ? ARGBToJ420 : ARGBToI420;
        return [f](S s, D d, int w, int h) {
            f(s.pData[0], s.stride[0], d.pData[0], d.stride[0], d.pData[1], d.stride[1], d.pData[2], d.stride[2], w, h);
        };
    }
    if (from32 && c.out == L::kNv12)
        return [](S s, D d, int w, int h) { ARGBToNV12(s.pData[0], s.stride[0], d.pData[0], d.stride[0], d.pData[1], d.stride[1], w, h); };
    if (from32 && c.out == L::kUyvy)
        return [](S s, D d, int w, int h) { ARGBToUYVY(s.pData[0], s.stride[0], d.pData[0], d.stride[0], w, h); };
    if (c.in == L::kRgb24 && c.out == L::kI420)
        return [](S s, D d, int w, int h) {
            RGB24ToI420(s.pData[0], s.stride[0], d.pData[0], d.stride[0], d.pData[1], d.stride[1], d.pData[2], d.stride[2], w, h);
        };
    // Pairs without a branch, such as those with YV12 or RGB555, get no libyuv benchmark, because
    // RegisterPlanar tests the result before registering.
    return nullptr;
}

// Between YUV layouts libyuv has no standard to choose; these are its functions for our pairs.
PlanarPeerFn LibyuvYuvFor(L in, L out) {
    using namespace libyuv;
    typedef const ConstImagePlanes& S;
    typedef const ImagePlanes& D;
    if (in == L::kYuy2 && out == L::kI420)
        return [](S s, D d, int w, int h) { YUY2ToI420(s.pData[0], s.stride[0], d.pData[0], d.stride[0], d.pData[1], d.stride[1], d.pData[2], d.stride[2], w, h); };
    if (in == L::kUyvy && out == L::kI420)
        return [](S s, D d, int w, int h) { UYVYToI420(s.pData[0], s.stride[0], d.pData[0], d.stride[0], d.pData[1], d.stride[1], d.pData[2], d.stride[2], w, h); };
    if (in == L::kI420 && out == L::kYuy2)
        return [](S s, D d, int w, int h) { I420ToYUY2(s.pData[0], s.stride[0], s.pData[1], s.stride[1], s.pData[2], s.stride[2], d.pData[0], d.stride[0], w, h); };
    if (in == L::kI420 && out == L::kUyvy)
        return [](S s, D d, int w, int h) { I420ToUYVY(s.pData[0], s.stride[0], s.pData[1], s.stride[1], s.pData[2], s.stride[2], d.pData[0], d.stride[0], w, h); };
    if (in == L::kNv12 && out == L::kI420)
        return [](S s, D d, int w, int h) { NV12ToI420(s.pData[0], s.stride[0], s.pData[1], s.stride[1], d.pData[0], d.stride[0], d.pData[1], d.stride[1], d.pData[2], d.stride[2], w, h); };
    if (in == L::kI420 && out == L::kNv12)
        return [](S s, D d, int w, int h) { I420ToNV12(s.pData[0], s.stride[0], s.pData[1], s.stride[1], s.pData[2], s.stride[2], d.pData[0], d.stride[0], d.pData[1], d.stride[1], w, h); };
    if (in == L::kYuy2 && out == L::kNv12)
        return [](S s, D d, int w, int h) { YUY2ToNV12(s.pData[0], s.stride[0], d.pData[0], d.stride[0], d.pData[1], d.stride[1], w, h); };
    // Pairs not listed, among them every one with YV12, are left without a libyuv benchmark.
    return nullptr;
}
#endif

#ifdef ZORCONV_HAVE_SWSCALE
AVPixelFormat AvFormat(L l) {
    switch (l) {
    case L::kYuy2: return AV_PIX_FMT_YUYV422;
    case L::kUyvy: return AV_PIX_FMT_UYVY422;
    case L::kNv12: return AV_PIX_FMT_NV12;
    case L::kI420:
    case L::kYv12: return AV_PIX_FMT_YUV420P;  // YV12 is I420 with the chroma planes exchanged
    case L::kRgb24: return AV_PIX_FMT_BGR24;
    case L::kRgb555: return AV_PIX_FMT_RGB555LE;
    case L::kRgb565: return AV_PIX_FMT_RGB565LE;
    // Serves both 32-bit layouts, whose bytes lie in memory as B, G, R, A. A layout added later
    // needs its own case, or it would be treated as 32-bit.
    default: return AV_PIX_FMT_BGRA;
    }
}

PlanarPeerFn SwscaleFor(const Conversion& c) {
    const AVPixelFormat fin = AvFormat(c.in), fout = AvFormat(c.out);
    // swscale knows only YUV420P, so a YV12 frame is described to it by exchanging planes 1 and 2
    // in the pointer and stride arrays below.
    const bool yv12In = c.in == L::kYv12, yv12Out = c.out == L::kYv12;
    const int cs = c.standard.matrix == ColourMatrix::kBt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int full = c.standard.range == ColourRange::kFull ? 1 : 0;
    return [=](const ConstImagePlanes& s, const ImagePlanes& d, int w, int h) {
        // One context per size, made outside the timing after the first frame.
        static thread_local SwsContext* ctx = nullptr;
        // These statics belong to the lambda's code, not to each closure, so all conversions on a
        // thread share one context. That is why the key holds formats, matrix and range besides
        // the size; without them a benchmark could run with the previous one's context.
        static thread_local int cw = 0, ch = 0, cin = -1, cout = -1, ccs = -1, cfull = -1;
        const int rows = h < 0 ? -h : h;
        if (!ctx || cw != w || ch != rows || cin != fin || cout != fout || ccs != cs || cfull != full) {
            // Freeing a null context does nothing, so the first call needs no special case.
            sws_freeContext(ctx);
            ctx = sws_getContext(w, rows, fin, w, rows, fout, SWS_POINT, nullptr, nullptr, nullptr);
            const int* coef = sws_getCoefficients(cs);
            // A new context starts with swscale's default colour settings, so this must follow
            // each creation. Source and destination get the same matrix and range; brightness 0
            // with contrast and saturation at 1 << 16, which is 1.0 in 16.16, leaves the picture
            // unadjusted.
            sws_setColorspaceDetails(ctx, coef, full, coef, full, 0, 1 << 16, 1 << 16);
            cw = w, ch = rows, cin = fin, cout = fout, ccs = cs, cfull = full;
        }
        // swscale expects Y, U, V order, so for YV12 index 2 is taken before index 1; the strides
        // must be exchanged in step with the pointers.
        const uint8_t* src[4] = {s.pData[0], s.pData[yv12In ? 2 : 1], s.pData[yv12In ? 1 : 2], nullptr};
        const int srcStride[4] = {s.stride[0], s.stride[yv12In ? 2 : 1], s.stride[yv12In ? 1 : 2], 0};
        uint8_t* dst[4] = {d.pData[0], d.pData[yv12Out ? 2 : 1], d.pData[yv12Out ? 1 : 2], nullptr};
        int dstStride[4] = {d.stride[0], d.stride[yv12Out ? 2 : 1], d.stride[yv12Out ? 1 : 2], 0};
        if (h < 0) {
            dst[0] += ptrdiff_t(rows - 1) * d.stride[0];
            dstStride[0] = -d.stride[0];
        }
        sws_scale(ctx, src, srcStride, 0, rows, dst, dstStride);
    };
}
#endif

// Gives 53 conversions: 4 listed singly, 23 from YUV to RGB, 24 from RGB to YUV and 2 with YUY2. A
// pair added here must have a converter of ours, since RegisterPlanar calls what
// FindPlanarConverter returns without testing it.
std::vector<Conversion> Conversions() {
    std::vector<Conversion> all;
    const L kYuv[] = {L::kUyvy, L::kNv12, L::kI420, L::kYv12};
    const L kRgbOut[] = {L::kArgb32, L::kRgb24, L::kRgb565};
    const L kRgbIn[] = {L::kArgb32, L::kRgb24, L::kRgb555};
    // Every standard for the pairs libyuv has in several; the rest at BT.601 limited, libyuv's own.
    for (ColourStandard s : {k601f, k601l, k709l}) all.push_back({L::kI420, L::kArgb32, true, s});
    all.push_back({L::kArgb32, L::kI420, true, k601f});
    for (L y : kYuv) {
        // I420 to ARGB32 in the same orientation at BT.601 limited was already added above; the
        // condition below keeps it from being registered twice under one name.
        for (L o : kRgbOut)
            for (bool same : {true, false})
                if (!(y == L::kI420 && o == L::kArgb32 && same)) all.push_back({y, o, same, k601l});
        for (L i : kRgbIn)
            for (bool same : {true, false}) all.push_back({i, y, same, k601l});
    }
    // YUY2 is not in kYuv, so it appears here only with these two pairs. LibyuvFor has no function
    // for them at BT.709, which leaves our converter and swscale to compare.
    all.push_back({L::kYuy2, L::kArgb32, true, k709l});
    all.push_back({L::kArgb32, L::kYuy2, true, k709l});
    return all;
}

}  // namespace

void RegisterPlanar() {
    for (const Conversion& c : Conversions()) {
        // Looked up once, outside the timing; the captured function is all that the benchmark
        // calls.
        const PlanarConvertFn fn = FindPlanarConverter(c.in, c.out, c.same, c.standard);
        Register("zorconv", c, [fn](const ConstImagePlanes& s, const ImagePlanes& d, int w, int h) {
            // The orientation was already settled in the lookup through c.same, so the sign of h
            // is dropped and only the row count is passed.
            fn(s, d, uint32_t(w), uint32_t(h < 0 ? -h : h));
        });
#ifdef ZORCONV_HAVE_LIBYUV
        if (PlanarPeerFn peer = LibyuvFor(c)) Register("libyuv", c, peer);
#endif
#ifdef ZORCONV_HAVE_SWSCALE
        Register("swscale", c, SwscaleFor(c));
#endif
    }
    // Between YUV layouts: samples only, no standard.
    const L kYuvAll[] = {L::kYuy2, L::kUyvy, L::kNv12, L::kI420, L::kYv12};
    // Five layouts paired with each other, less the five identical pairs, give 20 conversions.
    for (L in : kYuvAll)
        for (L out : kYuvAll) {
            if (in == out) continue;
            // The standard here only fills the field: names end in ".601f" and swscale is set to
            // it on both sides, while LibyuvYuvFor goes by the layouts alone.
            const Conversion c = {in, out, true, k601f};
            const PlanarConvertFn fn = FindPlanarConverter(in, out, true);
            Register("zorconv", c, [fn](const ConstImagePlanes& s, const ImagePlanes& d, int w, int h) {
                // These pairs are all registered with same true, so h is positive and can be
                // converted directly.
                fn(s, d, uint32_t(w), uint32_t(h));
            });
#ifdef ZORCONV_HAVE_LIBYUV
            if (PlanarPeerFn peer = LibyuvYuvFor(in, out)) Register("libyuv", c, peer);
#endif
#ifdef ZORCONV_HAVE_SWSCALE
            Register("swscale", c, SwscaleFor(c));
#endif
        }
}

}  // namespace bench
