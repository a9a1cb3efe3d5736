// Every input value of the planar converters on every path, against the closed forms, for each of
// the four standards: every (Y, Cb, Cr) from each YUV layout, every 24-bit colour from RGB32 and
// RGB24 and every RGB555 word into 4:2:0 and 4:2:2. Sanitizer builds stride the sweeps
// (ZORCONV_SWEEP_STEP > 1), still visiting both ends of every range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/planar_reference.h"

#ifndef ZORCONV_SWEEP_STEP
#define ZORCONV_SWEEP_STEP 1
#endif

namespace {

using namespace planarref;
typedef PixelLayout L;

constexpr uint32_t kStep = ZORCONV_SWEEP_STEP;

std::vector<uint32_t> Sweep(uint32_t last, uint32_t step) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i <= last; i += step) v.push_back(i);
    if (v.back() != last) v.push_back(last);
    return v;
}

// Reports the first difference once; a broken path would otherwise fail millions of times.
bool Same(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const std::string& what) {
    if (got == want) return true;
    size_t i = 0;
    while (got[i] == want[i]) ++i;
    ADD_FAILURE() << what << ": byte " << i << " is " << int(got[i]) << ", expected " << int(want[i]);
    return false;
}

// One frame per Cb value: 512 x 128 pixels in which Cr is the pair's (or block's) column index and the
// luma values of each column run through 0 ... 255 downwards, so every (Y, Cr) meets that Cb once.
// Each column starts its run where the one before it left off by one row (pair of rows for 4:2:0),
// so that neighbours never share their luma and a kernel that takes another pair's luma shows.
constexpr uint32_t kW = 512, kH = 128;

// The luma of pixel x of row r: 4:2:2 (pairs of one row) and 4:2:0 (blocks of two rows).
uint8_t Luma422(uint32_t x, uint32_t r) { return uint8_t(2 * ((r + x / 2) % kH) + x % 2); }
uint8_t Luma420(uint32_t x, uint32_t r) { return uint8_t(4 * ((r / 2 + x / 2) % (kH / 2)) + 2 * (r % 2) + x % 2); }

struct YuvSources {
    std::vector<uint8_t> packed[2], y, uv, u, v;  // YUY2 and UYVY; NV12's and I420's planes
};

void BuildYuv(uint32_t cb, YuvSources& s) {
    for (auto& p : s.packed) p.assign(kW * 2 * kH, 0);
    s.y.assign(kW * kH, 0), s.uv.assign(kW * kH / 2, 0), s.u.assign(kW * kH / 4, 0), s.v.assign(kW * kH / 4, 0);
    for (uint32_t r = 0; r < kH; ++r)
        for (uint32_t p = 0; p < kW / 2; ++p) {
            uint8_t* a = &s.packed[0][r * kW * 2 + 4 * p];
            uint8_t* b = &s.packed[1][r * kW * 2 + 4 * p];
            a[0] = Luma422(2 * p, r), a[1] = uint8_t(cb), a[2] = Luma422(2 * p + 1, r), a[3] = uint8_t(p);
            b[1] = Luma422(2 * p, r), b[0] = uint8_t(cb), b[3] = Luma422(2 * p + 1, r), b[2] = uint8_t(p);
            s.y[r * kW + 2 * p] = Luma420(2 * p, r);
            s.y[r * kW + 2 * p + 1] = Luma420(2 * p + 1, r);
        }
    for (uint32_t r = 0; r < kH / 2; ++r)
        for (uint32_t p = 0; p < kW / 2; ++p) {
            s.uv[r * kW + 2 * p] = uint8_t(cb), s.uv[r * kW + 2 * p + 1] = uint8_t(p);
            s.u[r * kW / 2 + p] = uint8_t(cb), s.v[r * kW / 2 + p] = uint8_t(p);
        }
}

TEST(PlanarExhaustive, EveryYuvTripleOnEveryPath) {
    const std::vector<Path> paths = Paths();
    YuvSources src;
    std::vector<uint8_t> got;
    std::vector<uint8_t> want420(kW * kH * 4), want422(kW * kH * 4), want24(kW * kH * 3), want565(kW * kH * 2);
    std::vector<Bgr> lut(256 * 256);
    for (ColourStandard s : Standards()) {
        const Coefficients k = CoefficientsOf(s);
        bool ok = true;
        for (uint32_t cb : Sweep(255, kStep)) {
            for (uint32_t y = 0; y < 256; ++y)
                for (uint32_t cr = 0; cr < 256; ++cr) lut[y * 256 + cr] = YuvToBgr(k, int(y), int(cb), int(cr));
            for (uint32_t r = 0; r < kH; ++r)
                for (uint32_t x = 0; x < kW; ++x) {
                    const uint32_t i = r * kW + x, cr = x / 2;
                    const Bgr a = lut[Luma420(x, r) * 256 + cr];
                    const Bgr b = lut[Luma422(x, r) * 256 + cr];
                    want420[4 * i] = a.b, want420[4 * i + 1] = a.g, want420[4 * i + 2] = a.r, want420[4 * i + 3] = 255;
                    want422[4 * i] = b.b, want422[4 * i + 1] = b.g, want422[4 * i + 2] = b.r, want422[4 * i + 3] = 255;
                    want24[3 * i] = a.b, want24[3 * i + 1] = a.g, want24[3 * i + 2] = a.r;
                    const uint32_t w565 = ((a.r >> 3) << 11) | ((a.g >> 2) << 5) | (a.b >> 3);
                    want565[2 * i] = uint8_t(w565), want565[2 * i + 1] = uint8_t(w565 >> 8);
                }
            BuildYuv(cb, src);
            const struct { L in; ConstImagePlanes planes; const std::vector<uint8_t>* want; L out; } kRuns[] = {
                {L::kYuy2, {{src.packed[0].data()}, {int32_t(kW * 2)}}, &want422, L::kRgb32},
                {L::kUyvy, {{src.packed[1].data()}, {int32_t(kW * 2)}}, &want422, L::kRgb32},
                {L::kNv12, {{src.y.data(), src.uv.data()}, {int32_t(kW), int32_t(kW)}}, &want420, L::kRgb32},
                {L::kI420, {{src.y.data(), src.u.data(), src.v.data()}, {int32_t(kW), int32_t(kW / 2), int32_t(kW / 2)}}, &want420, L::kRgb32},
                {L::kYv12, {{src.y.data(), src.v.data(), src.u.data()}, {int32_t(kW), int32_t(kW / 2), int32_t(kW / 2)}}, &want420, L::kRgb32},
                {L::kI420, {{src.y.data(), src.u.data(), src.v.data()}, {int32_t(kW), int32_t(kW / 2), int32_t(kW / 2)}}, &want24, L::kRgb24},
                {L::kNv12, {{src.y.data(), src.uv.data()}, {int32_t(kW), int32_t(kW)}}, &want565, L::kRgb565},
            };
            for (const Path& p : paths) {
                UsePath(p);
                for (const auto& run : kRuns) {
                    const uint32_t bpp = RgbBytes(run.out);
                    got.assign(size_t(kW) * kH * bpp, 0);
                    FindPlanarConverter(run.in, run.out, true, s)(run.planes, {{got.data()}, {int32_t(kW * bpp)}}, kW, kH);
                    ok = Same(got, *run.want,
                              std::string(p.name) + ' ' + StandardName(s) + ' ' + PixelLayoutName(run.in) + " > " +
                                  PixelLayoutName(run.out) + " Cb " + std::to_string(cb));
                    if (!ok) break;
                }
                if (!ok) break;
            }
            if (!ok) break;
        }
    }
    UseDefaultPath();
}

// Every 24-bit colour once, 8192 to a frame of 4096 x 2 (so four to a 4:2:0 block, two to a 4:2:2
// pair); a multiplicative scramble puts unrelated colours next to each other.
TEST(PlanarExhaustive, EveryRgbColourOnEveryPath) {
    constexpr uint32_t kCw = 4096, kPx = 2 * kCw;
    const std::vector<Path> paths = Paths();
    std::vector<uint8_t> s32(kPx * 4), s24(kPx * 3), got, want420(kPx * 3 / 2), wantNv12(kPx * 3 / 2), want422(kPx * 2);
    std::vector<int> ycc(kPx * 3);
    for (ColourStandard s : Standards()) {
        const Coefficients k = CoefficientsOf(s);
        bool ok = true;
        for (uint32_t first = 0; ok && first < (1u << 24); first += kPx * kStep) {
            for (uint32_t i = 0; i < kPx; ++i) {
                const uint32_t c = ((first + i) * 0x6F4F3Du) & 0xFFFFFF;
                const uint32_t b = i / 4, q = i % 4, x = 2 * b + q % 2, r = q / 2;  // block b, pixel q
                const uint32_t at = r * kCw + x;
                const Bgr px{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
                s24[3 * at] = px.b, s24[3 * at + 1] = px.g, s24[3 * at + 2] = px.r;
                s32[4 * at] = px.b, s32[4 * at + 1] = px.g, s32[4 * at + 2] = px.r, s32[4 * at + 3] = uint8_t(c * 7);
                ycc[3 * at] = LumaOf(k, px), ycc[3 * at + 1] = CbOf(k, px), ycc[3 * at + 2] = CrOf(k, px);
            }
            // I420 as one buffer: Y rows, then the U row, then the V row. UYVY: U Y0 V Y1.
            for (uint32_t at = 0; at < kPx; ++at) want420[at] = uint8_t(ycc[3 * at]);
            for (uint32_t b = 0; b < kCw / 2; ++b)
                for (int c = 1; c <= 2; ++c) {
                    int sum = 0;
                    for (uint32_t at : {2 * b, 2 * b + 1, kCw + 2 * b, kCw + 2 * b + 1}) sum += ycc[3 * at + c];
                    want420[kPx + (c - 1) * kCw / 2 + b] = uint8_t(sum / 4);
                }
            // NV12: the same luma, then U and V of each block side by side.
            std::copy(want420.begin(), want420.begin() + kPx, wantNv12.begin());
            for (uint32_t b = 0; b < kCw / 2; ++b) {
                wantNv12[kPx + 2 * b] = want420[kPx + b];
                wantNv12[kPx + 2 * b + 1] = want420[kPx + kCw / 2 + b];
            }
            for (uint32_t at = 0; at < kPx; at += 2) {
                want422[2 * at] = uint8_t((ycc[3 * at + 1] + ycc[3 * at + 4]) / 2);
                want422[2 * at + 1] = uint8_t(ycc[3 * at]);
                want422[2 * at + 2] = uint8_t((ycc[3 * at + 2] + ycc[3 * at + 5]) / 2);
                want422[2 * at + 3] = uint8_t(ycc[3 * at + 3]);
            }
            for (const Path& p : paths) {
                UsePath(p);
                const struct {
                    L in;
                    const std::vector<uint8_t>* src;
                    L out;
                    const std::vector<uint8_t>* want;
                } kRuns[] = {{L::kRgb32, &s32, L::kI420, &want420}, {L::kRgb32, &s32, L::kNv12, &wantNv12},
                             {L::kRgb24, &s24, L::kI420, &want420}, {L::kRgb32, &s32, L::kUyvy, &want422}};
                for (const auto& run : kRuns) {
                    const int32_t stride = int32_t(kCw * RgbBytes(run.in));
                    const ConstImagePlanes in = {{run.src->data()}, {stride}};
                    got.assign(run.want->size(), 0);
                    uint8_t* const g = got.data();
                    const int32_t w = int32_t(kCw);
                    const ImagePlanes out =
                        run.out == L::kI420   ? ImagePlanes{{g, g + kPx, g + kPx + kCw / 2}, {w, w / 2, w / 2}}
                        : run.out == L::kNv12 ? ImagePlanes{{g, g + kPx}, {w, w}}
                                              : ImagePlanes{{g}, {2 * w}};
                    FindPlanarConverter(run.in, run.out, true, s)(in, out, kCw, 2);
                    ok = Same(got, *run.want,
                              std::string(p.name) + ' ' + StandardName(s) + ' ' + PixelLayoutName(run.in) + " > " +
                                  PixelLayoutName(run.out) + " from colour " + std::to_string(first));
                    if (!ok) break;
                }
                if (!ok) break;
            }
        }
    }
    UseDefaultPath();
}

TEST(PlanarExhaustive, EveryRgb555WordOnEveryPath) {
    // 65536 words, bit 15 included, in one 32768 x 2 frame: a word's block and pair partners are
    // its scrambled neighbours.
    constexpr uint32_t kCw = 32768, kPx = 2 * kCw;
    std::vector<uint8_t> src(kPx * 2);
    std::vector<Bgr> px(kPx);
    for (uint32_t i = 0; i < kPx; ++i) {
        const uint32_t w = (i * 40503u + 12345u) & 0xFFFF;
        const uint32_t b = i / 4, q = i % 4, at = (q / 2) * kCw + 2 * b + q % 2;
        src[2 * at] = uint8_t(w), src[2 * at + 1] = uint8_t(w >> 8);
        px[at] = Bgr{uint8_t((w & 0x1F) << 3), uint8_t(((w >> 5) & 0x1F) << 3), uint8_t(((w >> 10) & 0x1F) << 3)};
    }
    for (ColourStandard s : Standards()) {
        const Coefficients k = CoefficientsOf(s);
        std::vector<uint8_t> want420(kPx * 3 / 2), want422(kPx * 2), got;
        for (uint32_t at = 0; at < kPx; ++at) want420[at] = uint8_t(LumaOf(k, px[at]));
        for (uint32_t b = 0; b < kCw / 2; ++b) {
            int cb = 0, cr = 0;
            for (uint32_t at : {2 * b, 2 * b + 1, kCw + 2 * b, kCw + 2 * b + 1}) cb += CbOf(k, px[at]), cr += CrOf(k, px[at]);
            want420[kPx + b] = uint8_t(cb / 4), want420[kPx + kCw / 2 + b] = uint8_t(cr / 4);
        }
        for (uint32_t at = 0; at < kPx; at += 2) {
            want422[2 * at] = uint8_t((CbOf(k, px[at]) + CbOf(k, px[at + 1])) / 2);
            want422[2 * at + 1] = uint8_t(LumaOf(k, px[at]));
            want422[2 * at + 2] = uint8_t((CrOf(k, px[at]) + CrOf(k, px[at + 1])) / 2);
            want422[2 * at + 3] = uint8_t(LumaOf(k, px[at + 1]));
        }
        for (const Path& p : Paths()) {
            UsePath(p);
            const std::string what = std::string(p.name) + ' ' + StandardName(s);
            got.assign(want420.size(), 0);
            FindPlanarConverter(L::kRgb555, L::kI420, true, s)(
                {{src.data()}, {int32_t(kCw * 2)}},
                {{got.data(), got.data() + kPx, got.data() + kPx + kCw / 2}, {int32_t(kCw), int32_t(kCw / 2), int32_t(kCw / 2)}}, kCw, 2);
            Same(got, want420, what + " rgb555 > i420");
            got.assign(want422.size(), 0);
            FindPlanarConverter(L::kRgb555, L::kUyvy, true, s)({{src.data()}, {int32_t(kCw * 2)}}, {{got.data()}, {int32_t(kCw * 2)}}, kCw, 2);
            Same(got, want422, what + " rgb555 > uyvy");
        }
    }
    UseDefaultPath();
}

}  // namespace
