// The peers on the same work: libyuv's matching packed-format functions, swscale between the same
// pixel formats (nearest-neighbour, no scaling), and memcpy of the destination frame. A flip is done
// the peers' own way: libyuv with a negative height, swscale with a negative destination stride.
// The peers' colour math differs from ours (their defaults, limited-range for libyuv); the layouts
// and the amount of work are the same.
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

typedef std::function<void(const uint8_t*, int, uint8_t*, int, int, int)> PeerFn;

void RegisterPeer(const char* impl, const ConversionEntry& e, PeerFn fn) {
    for (const Size& s : Sizes()) {
        benchmark::RegisterBenchmark(
            BenchName(impl, ConversionName(e.subtypeIn, e.subtypeOut, e.bSameOrientation), s).c_str(),
            [e, s, fn](benchmark::State& state) {
                Frames f(e.subtypeIn, e.subtypeOut, s);
                const int h = e.bSameOrientation ? int(s.height) : -int(s.height);
                for (auto _ : state) {
                    fn(f.src.Data(), f.srcStride, f.dst.Data(), f.dstStride, int(s.width), h);
                    benchmark::ClobberMemory();
                }
                Account(state, f);
            })
            ->Apply(Configure);
    }
}

bool Is32(const SubtypeId& s) { return s == kSubtypeRgb32 || s == kSubtypeArgb32; }

#ifdef ZORCONV_HAVE_LIBYUV
// The libyuv function for the same layouts (its ARGB is our 32-bit order in memory, its ARGB1555
// our RGB555), or none.
PeerFn LibyuvFor(const SubtypeId& in, const SubtypeId& out) {
    using namespace libyuv;
    if (in == kSubtypeYuy2 && Is32(out)) return YUY2ToARGB;
    if (Is32(in) && out == kSubtypeYuy2) return ARGBToYUY2;
    if (in == kSubtypeRgb24 && Is32(out)) return RGB24ToARGB;
    if (Is32(in) && out == kSubtypeRgb24) return ARGBToRGB24;
    if (Is32(in) && out == kSubtypeRgb565) return ARGBToRGB565;
    if (Is32(in) && Is32(out)) return ARGBCopy;
    if (in == kSubtypeRgb555 && Is32(out)) return ARGB1555ToARGB;
    if (in == out && (in == kSubtypeYuy2 || in == kSubtypeRgb24)) {
        const int bpp = int(SubtypeBytesPerPixel(in));
        return [bpp](const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h) { CopyPlane(s, ss, d, ds, w * bpp, h); };
    }
    return nullptr;
}
#endif

#ifdef ZORCONV_HAVE_SWSCALE
AVPixelFormat AvFormat(const SubtypeId& s) {
    if (s == kSubtypeYuy2) return AV_PIX_FMT_YUYV422;
    if (s == kSubtypeRgb24) return AV_PIX_FMT_BGR24;
    if (Is32(s)) return AV_PIX_FMT_BGRA;
    if (s == kSubtypeRgb555) return AV_PIX_FMT_RGB555LE;
    return AV_PIX_FMT_RGB565LE;
}

PeerFn SwscaleFor(const SubtypeId& in, const SubtypeId& out) {
    const AVPixelFormat fin = AvFormat(in), fout = AvFormat(out);
    return [fin, fout](const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h) {
        // One context per size, made outside the timing after the first frame.
        static thread_local SwsContext* ctx = nullptr;
        static thread_local int cw = 0, ch = 0, cin = -1, cout = -1;
        const int rows = h < 0 ? -h : h;
        if (!ctx || cw != w || ch != rows || cin != fin || cout != fout) {
            sws_freeContext(ctx);
            ctx = sws_getContext(w, rows, fin, w, rows, fout, SWS_POINT, nullptr, nullptr, nullptr);
            cw = w, ch = rows, cin = fin, cout = fout;
        }
        const uint8_t* src[4] = {s, nullptr, nullptr, nullptr};
        const int srcStride[4] = {ss, 0, 0, 0};
        uint8_t* dst[4] = {h < 0 ? d + size_t(rows - 1) * ds : d, nullptr, nullptr, nullptr};
        const int dstStride[4] = {h < 0 ? -ds : ds, 0, 0, 0};
        sws_scale(ctx, src, srcStride, 0, rows, dst, dstStride);
    };
}
#endif

}  // namespace

void RegisterPeers() {
    size_t count = 0;
    const ConversionEntry* table = GetConversionTable(&count);
    for (size_t i = 0; i < count; ++i) {
        const ConversionEntry& e = table[i];
#ifdef ZORCONV_HAVE_LIBYUV
        if (PeerFn fn = LibyuvFor(e.subtypeIn, e.subtypeOut)) RegisterPeer("libyuv", e, fn);
#endif
#ifdef ZORCONV_HAVE_SWSCALE
        RegisterPeer("swscale", e, SwscaleFor(e.subtypeIn, e.subtypeOut));
#endif
        // The floor: copying as many bytes as the destination frame holds, from a frame as large.
        for (const Size& sz : Sizes()) {
            benchmark::RegisterBenchmark(
                BenchName("memcpy", ConversionName(e.subtypeIn, e.subtypeOut, e.bSameOrientation), sz).c_str(),
                [e, sz](benchmark::State& state) {
                    Frames f(e.subtypeOut, e.subtypeOut, sz);
                    for (auto _ : state) {
                        std::memcpy(f.dst.Data(), f.src.Data(), f.dst.Size());
                        benchmark::ClobberMemory();
                    }
                    Account(state, f);
                })
                ->Apply(Configure);
        }
    }
}

}  // namespace bench
