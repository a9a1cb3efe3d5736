// Frame walkers and the lookup of the planar converters. A walker finds each row's plane rows,
// hands the leading run to the current vector kernel and the rest to the scalar row; 4:2:0 output is
// written a pair of rows (one chroma row) at a time, 4:2:0 input reads chroma row r / 2 for row r.
#include "core/planar_convert.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "core/copy_repack.h"
#include "core/fast_paths.h"
#include "core/planar_rows.h"

namespace {

// The order is fixed from two sides: KindOf casts a PixelLayout's number straight to a Kind, and
// the walkers use the Kind's number as a kernel table index. Moving or inserting a value here
// means changing both.
enum class Kind { kYuy2, kUyvy, kNv12, kI420, kYv12 };

constexpr bool IsPacked(Kind k) { return k == Kind::kYuy2 || k == Kind::kUyvy; }
// Kernel tables list YV12 under I420: the walkers hand both their planes as Y, U, V.
constexpr uint32_t KernelKind(Kind k) { return k == Kind::kYv12 ? kYuvKindI420 : uint32_t(k); }

// Byte positions inside a row: kY, kU and kV are where the first sample of each sort lies in its
// plane row, kYStep the distance between luma samples, kCStep that between chroma samples. For
// YUY2, pixels 2 and 3 have luma at bytes 4 and 6, U at 1 + 4 = 5 and V at 3 + 4 = 7.
template <Kind K> struct Shape;
template <> struct Shape<Kind::kYuy2> { static constexpr int kY = 0, kU = 1, kV = 3, kYStep = 2, kCStep = 4; };
template <> struct Shape<Kind::kUyvy> { static constexpr int kY = 1, kU = 0, kV = 2, kYStep = 2, kCStep = 4; };
template <> struct Shape<Kind::kNv12> { static constexpr int kY = 0, kU = 0, kV = 1, kYStep = 1, kCStep = 2; };
template <> struct Shape<Kind::kI420> { static constexpr int kY = 0, kU = 0, kV = 0, kYStep = 1, kCStep = 1; };
// Only the plane order differs from I420, and Rows deals with that, so the offsets and steps are
// shared.
template <> struct Shape<Kind::kYv12> : Shape<Kind::kI420> {};

// The row number is made signed before multiplying, so a negative stride steps back through memory
// instead of turning into a large unsigned offset.
template <class P> inline P* RowOf(P* p, int32_t stride, uint32_t r) { return p + ptrdiff_t(r) * stride; }

// The plane rows of row r in kernel order (for YV12 U before V), and the samples' own pointers.
template <Kind K, class P, class Planes> struct Rows {
    // Plain row starts, without the offsets of Shape. The vector kernels take these; the scalar
    // rows take Y(), U() and V(), which add the offsets.
    P* p[3];
    Rows(const Planes& f, uint32_t r) {
        p[0] = RowOf(f.pData[0], f.stride[0], r);
        // Planes the layout lacks stay null and are passed to the kernels that way: both for a
        // packed kind, the third for NV12.
        p[1] = p[2] = nullptr;
        if constexpr (K == Kind::kNv12) {
            p[1] = RowOf(f.pData[1], f.stride[1], r / 2);
        } else if constexpr (K == Kind::kI420) {
            p[1] = RowOf(f.pData[1], f.stride[1], r / 2);
            p[2] = RowOf(f.pData[2], f.stride[2], r / 2);
        } else if constexpr (K == Kind::kYv12) {
            // A YV12 frame holds V in plane 1 and U in plane 2. The swap here is what lets the
            // rest of a walker treat it as I420.
            p[1] = RowOf(f.pData[2], f.stride[2], r / 2);
            p[2] = RowOf(f.pData[1], f.stride[1], r / 2);
        }
    }
    P* Y() const { return p[0] + Shape<K>::kY; }
    P* U() const { return IsPacked(K) ? p[0] + Shape<K>::kU : p[1] + Shape<K>::kU; }
    // V shares the only plane of a packed kind, shares plane 1 with U in NV12 (one byte further
    // on), and has the third entry to itself otherwise.
    P* V() const { return p[IsPacked(K) ? 0 : K == Kind::kNv12 ? 1 : 2] + Shape<K>::kV; }
};
template <Kind K> using SrcRows = Rows<K, const uint8_t, ConstImagePlanes>;
template <Kind K> using DstRows = Rows<K, uint8_t, ImagePlanes>;

// ---- YUV to RGB ----

template <Kind K, RgbOut O, bool Flip, uint32_t S>
void YuvToRgbFrame(const ConstImagePlanes& s, const ImagePlanes& d, uint32_t w, uint32_t h) {
    // An empty frame returns before any plane pointer is used, so the planes may then be null.
    if (w == 0 || h == 0)
        return;
    typedef Shape<K> Sh;
    // S picks both these tables and the last index of the kernel tables, so the vector run and the
    // scalar rest of a row follow the same colour standard.
    const StandardTables& t = GetStandardTables(S);
    // Null when there is no vector set; each kernel pointer then becomes null too and the scalar
    // rows do the whole frame.
    const PlanarKernels* k = CurrentPlanarKernels();
    // Finishes a row from pixel `done` on. `done` has to be even, because done / 2 counts whole
    // chroma samples: with w = 35 and done = 32 a YUY2 row resumes at byte 64 for luma and chroma
    // pair 16, with 3 pixels to go.
    auto tail = [&](const SrcRows<K>& in, uint8_t* out, uint32_t done) {
        if (done < w)
            YuvRowToRgb_C<O, Sh::kYStep, Sh::kCStep, !IsPacked(K)>(
                in.Y() + done * Sh::kYStep, in.U() + done / 2 * Sh::kCStep, in.V() + done / 2 * Sh::kCStep,
                out + done * kRgbOutBytes<O>, w - done, t);
    };
    // The flip is made on the output side here: with h = 4, source row 0 lands in row 3 and source
    // row 3 in row 0.
    auto outRow = [&](uint32_t r) { return RowOf(d.pData[0], d.stride[0], Flip ? h - 1 - r : r); };
    if constexpr (!IsPacked(K)) {
        // Two rows a call: they share their chroma row, whose sums the kernel forms once.
        const Yuv420ToRgb2BulkFn bulk2 = k ? k->toRgb2[KernelKind(K) - kYuvKindNv12][uint32_t(O)][S] : nullptr;
        // Without a two-row kernel for this combination, control falls through to the row-by-row
        // loop below, which also serves the packed kinds.
        if (bulk2) {
            for (uint32_t r = 0; r < h; r += 2) {
                // With an odd height the last row has no partner. It is paired with itself for
                // source and destination, so the kernel writes the same row twice rather than
                // going past the end of either frame.
                const bool bLast = r + 1 == h;
                const SrcRows<K> a(s, r), b(s, bLast ? r : r + 1);
                uint8_t* d0 = outRow(r);
                uint8_t* d1 = bLast ? d0 : outRow(r + 1);
                const uint32_t done = bulk2(a.p[0], b.p[0], a.p[1], a.p[2], d0, d1, w);
                tail(a, d0, done);
                // When the last row was paired with itself, the first tail call has already
                // finished it.
                if (!bLast)
                    tail(b, d1, done);
            }
            return;
        }
    }
    const YuvToRgbBulkFn bulk = k ? k->toRgb[KernelKind(K)][uint32_t(O)][S] : nullptr;
    for (uint32_t r = 0; r < h; ++r) {
        const SrcRows<K> in(s, r);
        uint8_t* out = outRow(r);
        // The kernel returns how many leading pixels it converted; 0 stands in when there is none,
        // and the tail then starts at the first pixel.
        tail(in, out, bulk ? bulk(in.p[0], in.p[1], in.p[2], out, w) : 0);
    }
}

// ---- RGB to YUV ----

// The source is walked upwards for a flip, as the filter's RGB to YUY2 converters do.
template <RgbIn I, Kind K, bool Flip, uint32_t S>
void RgbToPackedFrame(const ConstImagePlanes& s, const ImagePlanes& d, uint32_t w, uint32_t h) {
    if (w == 0 || h == 0)
        return;
    const StandardTables& t = GetStandardTables(S);
    const PlanarKernels* k = CurrentPlanarKernels();
    // K itself can be the index, since FromRgb uses this walker for the two packed kinds alone,
    // and they come first in Kind.
    const BulkRowFn bulk = k ? k->toPacked[uint32_t(K)][uint32_t(I)][S] : nullptr;
    constexpr bool kUyvy = K == Kind::kUyvy;
    for (uint32_t r = 0; r < h; ++r) {
        const uint8_t* in = RowOf(s.pData[0], s.stride[0], Flip ? h - 1 - r : r);
        uint8_t* out = RowOf(d.pData[0], d.stride[0], r);
        const uint32_t done = bulk ? bulk(in, out, w) : 0;
        // The four numbers are the byte places of Y0, U, Y1 and V in a four-byte pair: 0, 1, 2, 3
        // for YUY2 and 1, 0, 3, 2 for UYVY.
        if (done < w)
            RgbRowToPacked_C<I, kUyvy ? 1 : 0, kUyvy ? 0 : 1, kUyvy ? 3 : 2, kUyvy ? 2 : 3>(
                in + done * kRgbInBytes<I>, out + done * 2, w - done, t);
    }
}

template <RgbIn I, Kind K, bool Flip, uint32_t S>
void RgbTo420Frame(const ConstImagePlanes& s, const ImagePlanes& d, uint32_t w, uint32_t h) {
    if (w == 0 || h == 0)
        return;
    constexpr int kCStep = Shape<K>::kCStep;
    const StandardTables& t = GetStandardTables(S);
    const PlanarKernels* k = CurrentPlanarKernels();
    // The 4:2:0 tables begin at NV12, hence the subtraction. It would wrap for a packed kind, so
    // this walker must not be instantiated for one.
    const RgbTo420BulkFn bulk = k ? k->to420[KernelKind(K) - kYuvKindNv12][uint32_t(I)][S] : nullptr;
    // r stays even, so DstRows' r / 2 moves on by exactly one chroma row a step.
    for (uint32_t r = 0; r < h; r += 2) {
        const bool bLast = r + 1 == h;
        const uint8_t* s0 = RowOf(s.pData[0], s.stride[0], Flip ? h - 1 - r : r);
        // Flipped with h = 4, the pairs are source rows 3 and 2, then 1 and 0. With h = 5 the last
        // step has r = 4, where h - 2 - r would wrap below zero; reusing s0 avoids that and,
        // unflipped, a read of row h.
        const uint8_t* s1 = bLast ? s0 : RowOf(s.pData[0], s.stride[0], Flip ? h - 2 - r : r + 1);
        const DstRows<K> out(d, r);
        uint8_t* y0 = out.p[0];
        // For an unpaired last row both luma pointers name the same row, which is written twice
        // from the same source.
        uint8_t* y1 = bLast ? y0 : y0 + d.stride[0];
        const uint32_t done = bulk ? bulk(s0, s1, y0, y1, out.p[1], out.p[2], w) : 0;
        if (done < w) {
            // `in` is a byte offset into the RGB rows and c one into the chroma rows. After 32
            // pixels of RGB24, in is 96, and c is 32 for NV12 but 16 for I420, whose U and V lie
            // in separate planes.
            const size_t in = size_t(done) * kRgbInBytes<I>, c = size_t(done / 2) * kCStep;
            RgbRowsTo420_C<I, kCStep>(s0 + in, s1 + in, y0 + done, y1 + done, out.U() + c, out.V() + c, w - done, t);
        }
    }
}

// ---- Between YUV layouts ----

// Planes or rows that pass unchanged go through the vector set's row copy (string moves where the
// processor makes them fast: they fill whole lines without first reading them), a plane without
// padding on both sides as one run.
template <class P> inline void CopyRowsOf(const P* pSrc, int32_t srcStride, uint8_t* pDst, int32_t dstStride,
                                          uint32_t rows, size_t bytes) {
    const BulkKernels* k = CurrentFastKernels();
    const RowCopyFn copy = k ? k->pfnCopyRow : nullptr;
    // The row copy takes a 32-bit length, so longer rows go through memcpy, as they do when there
    // is no vector set.
    if (!copy || bytes > UINT32_MAX) {
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(RowOf(pDst, dstStride, r), RowOf(pSrc, srcStride, r), bytes);
        return;
    }
    // Both strides must equal the row length, or the single run would read or overwrite padding.
    // The product is formed in 64 bits to test that it fits the copy's length: a 1920 by 1080 luma
    // plane without padding goes as one run of 2,073,600 bytes.
    if (size_t(srcStride) == bytes && size_t(dstStride) == bytes && uint64_t(bytes) * rows <= UINT32_MAX) {
        copy(pDst, pSrc, uint32_t(bytes * rows));
        return;
    }
    for (uint32_t r = 0; r < rows; ++r)
        copy(RowOf(pDst, dstStride, r), RowOf(pSrc, srcStride, r), uint32_t(bytes));
}

template <Kind In, Kind Out>
void YuvToYuvFrame(const ConstImagePlanes& s, const ImagePlanes& d, uint32_t w, uint32_t h) {
    if (w == 0 || h == 0)
        return;
    typedef Shape<In> A;
    typedef Shape<Out> B;
    // A packed side has whole pairs only; between planar layouts every column exists.
    constexpr bool kAnyPacked = IsPacked(In) || IsPacked(Out);
    // With w = 5, a packed side gives luma = 4 and chroma = 2, leaving the fifth column out;
    // between planar layouts they are 5 and 3, the third chroma sample belonging to the lone last
    // column.
    const uint32_t luma = kAnyPacked ? w / 2 * 2 : w, chroma = kAnyPacked ? w / 2 : (w + 1) / 2;
    const PlanarKernels* k = CurrentPlanarKernels();
    if constexpr (IsPacked(In) && IsPacked(Out)) {
        if constexpr (In == Out) {
            CopyRowsOf(s.pData[0], s.stride[0], d.pData[0], d.stride[0], h, size_t(chroma) * 4);
        } else {
            // One kernel serves both directions, because YUY2 and UYVY differ by a swap of the two
            // bytes in each 16-bit word, and that swap undoes itself.
            const BulkRowFn bulk = k ? k->pfnSwapPacked : nullptr;
            for (uint32_t r = 0; r < h; ++r) {
                const SrcRows<In> a(s, r);
                const DstRows<Out> b(d, r);
                const uint32_t done = bulk ? bulk(a.p[0], b.p[0], luma) : 0;
                // Both layouts take two bytes a pixel, so for an even `done` the same offset of 2
                // * done fits luma and chroma on either side.
                YuvRowCopy_C<2, 4, 2, 4>(a.Y() + 2 * done, a.U() + 2 * done, a.V() + 2 * done, b.Y() + 2 * done,
                                         b.U() + 2 * done, b.V() + 2 * done, luma - done, chroma - done / 2);
            }
        }
    } else if constexpr (IsPacked(In)) {
        const RgbTo420BulkFn bulk = k ? k->packedTo420[KernelKind(In)][KernelKind(Out) - kYuvKindNv12] : nullptr;
        for (uint32_t r = 0; r < h; r += 2) {
            const bool bLast = r + 1 == h;
            // An unpaired last row stands in for its missing partner, so the chroma mean is taken
            // over that row twice.
            const SrcRows<In> a0(s, r), a1(s, bLast ? r : r + 1);
            const DstRows<Out> b(d, r);
            uint8_t* y1 = bLast ? b.Y() : b.Y() + d.stride[0];
            const uint32_t done = bulk ? bulk(a0.p[0], a1.p[0], b.Y(), y1, b.p[1], b.p[2], luma) : 0;
            const size_t c = done / 2;
            // The scalar calls are made even when the kernel did the whole row; their counts are
            // then 0.
            LumaRowCopy_C<A::kYStep, B::kYStep>(a0.Y() + 2 * done, b.Y() + done, luma - done);
            LumaRowCopy_C<A::kYStep, B::kYStep>(a1.Y() + 2 * done, y1 + done, luma - done);
            ChromaRowsMean_C<A::kCStep, B::kCStep>(a0.U() + c * A::kCStep, a0.V() + c * A::kCStep, a1.U() + c * A::kCStep,
                                                   a1.V() + c * A::kCStep, b.U() + c * B::kCStep, b.V() + c * B::kCStep,
                                                   chroma - uint32_t(c));
        }
    } else if constexpr (IsPacked(Out)) {
        // Two rows a call: they share their chroma row, which the kernel reads and merges once.
        const Yuv420ToRgb2BulkFn bulk = k ? k->planarToPacked[KernelKind(In) - kYuvKindNv12][KernelKind(Out)] : nullptr;
        // The planar side advances one byte of luma a pixel and the packed side two, while chroma
        // moves by whole samples on both.
        auto tail = [&](const SrcRows<In>& a, const DstRows<Out>& b, uint32_t done) {
            const size_t c = done / 2;
            YuvRowCopy_C<A::kYStep, A::kCStep, B::kYStep, B::kCStep>(
                a.Y() + done, a.U() + c * A::kCStep, a.V() + c * A::kCStep, b.Y() + 2 * done, b.U() + c * B::kCStep,
                b.V() + c * B::kCStep, luma - done, chroma - uint32_t(c));
        };
        for (uint32_t r = 0; r < h; r += 2) {
            const bool bLast = r + 1 == h;
            const SrcRows<In> a0(s, r), a1(s, bLast ? r : r + 1);
            // For an odd last row b1 is b0, so the kernel's second output falls on the same row
            // and not beyond the frame.
            const DstRows<Out> b0(d, r), b1(d, bLast ? r : r + 1);
            const uint32_t done = bulk ? bulk(a0.p[0], a1.p[0], a0.p[1], a0.p[2], b0.p[0], b1.p[0], luma) : 0;
            tail(a0, b0, done);
            if (!bLast)
                tail(a1, b1, done);
        }
    } else {
        // Luma plane as it is; chroma rows copied, split or merged.
        CopyRowsOf(s.pData[0], s.stride[0], d.pData[0], d.stride[0], h, w);
        // Rounded up, so an odd last pixel row keeps its chroma row: h = 5 has 3.
        const uint32_t rows = (h + 1) / 2;
        if constexpr (In == Kind::kNv12 && Out == Kind::kNv12) {
            CopyRowsOf(s.pData[1], s.stride[1], d.pData[1], d.stride[1], rows, size_t(chroma) * 2);
        } else if constexpr (In != Kind::kNv12 && Out != Kind::kNv12) {
            // Plane by plane, YV12's U plane being its third.
            constexpr int kUIn = In == Kind::kYv12 ? 2 : 1, kUOut = Out == Kind::kYv12 ? 2 : 1;
            // The U and V planes are numbers 1 and 2 in either order, so 3 minus U's number gives
            // V's. I420 to YV12 thus copies plane 1 to plane 2 and plane 2 to plane 1.
            CopyRowsOf(s.pData[kUIn], s.stride[kUIn], d.pData[kUOut], d.stride[kUOut], rows, chroma);
            CopyRowsOf(s.pData[3 - kUIn], s.stride[3 - kUIn], d.pData[3 - kUOut], d.stride[3 - kUOut], rows, chroma);
        } else {
            const ChromaSplitFn split = k ? k->pfnSplitChroma : nullptr;
            const ChromaMergeFn merge = k ? k->pfnMergeChroma : nullptr;
            // Chroma rows from pixel row r on, `pairs` U V pairs.
            auto rowsFrom = [&](uint32_t r, uint32_t pairs) {
                // r counts pixel rows because Rows halves it for chroma: r = 4 reaches chroma row
                // 2.
                const SrcRows<In> a(s, r);
                const DstRows<Out> b(d, r);
                uint32_t done = 0;
                // b.U() and b.V(), or a.U() and a.V() when merging, already name the right planes
                // for YV12, so one split and one merge kernel serve both planar orders.
                if constexpr (In == Kind::kNv12)
                    done = split ? split(a.p[1], b.U(), b.V(), pairs) : 0;
                else
                    done = merge ? merge(a.U(), a.V(), b.p[1], pairs) : 0;
                // Chroma alone is moved here: the luma pointers are null and must go with a luma
                // count of 0.
                YuvRowCopy_C<A::kYStep, A::kCStep, B::kYStep, B::kCStep>(
                    nullptr, a.U() + done * A::kCStep, a.V() + done * A::kCStep, nullptr, b.U() + done * B::kCStep,
                    b.V() + done * B::kCStep, 0, pairs - done);
            };
            // Planes without padding between their rows go as one long row.
            const ptrdiff_t uv = In == Kind::kNv12 ? s.stride[1] : d.stride[1];
            const ptrdiff_t u = In == Kind::kNv12 ? d.stride[1] : s.stride[1];
            const ptrdiff_t v = In == Kind::kNv12 ? d.stride[2] : s.stride[2];
            // U and V strides are tested against the same value, so their plane order does not
            // matter here. The 64-bit product keeps the pair count within the 32-bit argument:
            // 1920 by 1080 gives 960 * 540 = 518,400 pairs in one call.
            if (uv == 2 * ptrdiff_t(chroma) && u == ptrdiff_t(chroma) && v == ptrdiff_t(chroma) &&
                uint64_t(chroma) * rows <= UINT32_MAX) {
                rowsFrom(0, chroma * rows);
            } else {
                // Steps of two pixel rows make one chroma row each; h = 5 visits r = 0, 2 and 4.
                for (uint32_t r = 0; r < rows * 2; r += 2)
                    rowsFrom(r, chroma);
            }
        }
    }
}

// ---- Between RGB layouts: the filter's repacking converters, and a copy of the pixels alone ----

template <ConvertFn F> void RgbFrame(const ConstImagePlanes& s, const ImagePlanes& d, uint32_t w, uint32_t h) {
    // Fits a single-plane converter to the planar signature. Whether it flips depends on which F
    // was chosen, and an empty frame is left to F.
    F(s.pData[0], w, h, s.stride[0], d.pData[0], d.stride[0]);
}

// Copies width times Bpp bytes a row and leaves any padding alone. It also serves between RGB32
// and ARGB32, where the fourth byte passes through unchanged.
template <uint32_t Bpp, bool Flip> void CopyPixels(const ConstImagePlanes& s, const ImagePlanes& d, uint32_t w, uint32_t h) {
    if (w == 0)
        return;
    for (uint32_t r = 0; r < h; ++r)
        std::memcpy(RowOf(d.pData[0], d.stride[0], Flip ? h - 1 - r : r), RowOf(s.pData[0], s.stride[0], r),
                    size_t(w) * Bpp);
}

// ---- Lookup ----

bool IsKind(PixelLayout l) { return uint32_t(l) <= uint32_t(PixelLayout::kYv12); }
// Valid only for a layout that IsKind accepts; any other number would give a Kind with no meaning.
Kind KindOf(PixelLayout l) { return Kind(uint32_t(l)); }

// Turns the run-time orientation into a template argument, so the row loops carry no test for it.
// Not the same orientation means Flip.
template <Kind K, RgbOut O, uint32_t S> PlanarConvertFn ToRgb(bool same) {
    return same ? YuvToRgbFrame<K, O, false, S> : YuvToRgbFrame<K, O, true, S>;
}
template <Kind K, uint32_t S> PlanarConvertFn ToRgb(PixelLayout out, bool same) {
    switch (out) {
    case PixelLayout::kRgb24: return ToRgb<K, RgbOut::kRgb24, S>(same);
    case PixelLayout::kRgb32:
    case PixelLayout::kArgb32: return ToRgb<K, RgbOut::kRgb32, S>(same);
    case PixelLayout::kRgb565: return ToRgb<K, RgbOut::kRgb565, S>(same);
    default: return nullptr;
    }
}

// The choice must be made with if constexpr: a plain if would instantiate the 4:2:0 walker for
// packed kinds as well, and its kernel index does not exist for them.
template <RgbIn I, Kind K, uint32_t S> PlanarConvertFn FromRgb(bool same) {
    if constexpr (IsPacked(K))
        return same ? RgbToPackedFrame<I, K, false, S> : RgbToPackedFrame<I, K, true, S>;
    else
        return same ? RgbTo420Frame<I, K, false, S> : RgbTo420Frame<I, K, true, S>;
}
template <Kind K, uint32_t S> PlanarConvertFn FromRgb(PixelLayout in, bool same) {
    switch (in) {
    case PixelLayout::kRgb24: return FromRgb<RgbIn::kRgb24, K, S>(same);
    case PixelLayout::kRgb32:
    case PixelLayout::kArgb32: return FromRgb<RgbIn::kRgb32, K, S>(same);
    case PixelLayout::kRgb555: return FromRgb<RgbIn::kRgb555, K, S>(same);
    default: return nullptr;
    }
}

// Expects exactly one of the two layouts to be YUV, which FindPlanarConverter has made sure of
// before calling.
template <uint32_t S> PlanarConvertFn YuvRgb(PixelLayout in, PixelLayout out, bool same) {
    if (IsKind(in)) {
        switch (KindOf(in)) {
        case Kind::kYuy2: return ToRgb<Kind::kYuy2, S>(out, same);
        case Kind::kUyvy: return ToRgb<Kind::kUyvy, S>(out, same);
        case Kind::kNv12: return ToRgb<Kind::kNv12, S>(out, same);
        case Kind::kI420: return ToRgb<Kind::kI420, S>(out, same);
        case Kind::kYv12: return ToRgb<Kind::kYv12, S>(out, same);
        }
    }
    // The input is RGB at this point, so the output has to be the YUV side and KindOf is valid for
    // it.
    switch (KindOf(out)) {
    case Kind::kYuy2: return FromRgb<Kind::kYuy2, S>(in, same);
    case Kind::kUyvy: return FromRgb<Kind::kUyvy, S>(in, same);
    case Kind::kNv12: return FromRgb<Kind::kNv12, S>(in, same);
    case Kind::kI420: return FromRgb<Kind::kI420, S>(in, same);
    case Kind::kYv12: return FromRgb<Kind::kYv12, S>(in, same);
    }
    return nullptr;
}

template <Kind In> PlanarConvertFn YuvYuv(Kind out) {
    switch (out) {
    case Kind::kYuy2: return YuvToYuvFrame<In, Kind::kYuy2>;
    case Kind::kUyvy: return YuvToYuvFrame<In, Kind::kUyvy>;
    case Kind::kNv12: return YuvToYuvFrame<In, Kind::kNv12>;
    case Kind::kI420: return YuvToYuvFrame<In, Kind::kI420>;
    case Kind::kYv12: return YuvToYuvFrame<In, Kind::kYv12>;
    }
    return nullptr;
}

// Covers each pairing of RGB24, 32-bit and RGB555 input with RGB24, 32-bit and RGB565 output. The
// final null is for RGB565 input or RGB555 output, which the caller has already turned away.
PlanarConvertFn RgbRgb(PixelLayout in, PixelLayout out, bool same) {
    typedef PixelLayout L;
    const bool in32 = in == L::kArgb32 || in == L::kRgb32, out32 = out == L::kArgb32 || out == L::kRgb32;
// Pastes Flip onto the converter's name, so each converter listed below needs a twin named that
// way.
#define PICK(fn) (same ? RgbFrame<fn> : RgbFrame<fn##Flip>)
    if (in == L::kRgb24) {
        if (out == L::kRgb24) return same ? CopyPixels<3, false> : CopyPixels<3, true>;
        if (out32) return PICK(Rgb24ToRgb32);
        if (out == L::kRgb565) return PICK(Rgb24ToRgb565);
    } else if (in32) {
        if (out32) return same ? CopyPixels<4, false> : CopyPixels<4, true>;
        if (out == L::kRgb24) return PICK(Rgb32ToRgb24);
        if (out == L::kRgb565) return PICK(Rgb32ToRgb565);
    } else if (in == L::kRgb555) {
        if (out == L::kRgb24) return PICK(Rgb555ToRgb24);
        if (out32) return PICK(Rgb555ToRgb32);
        if (out == L::kRgb565) return PICK(Rgb555ToRgb565);
    }
#undef PICK
    return nullptr;
}

}  // namespace

bool IsYuvLayout(PixelLayout layout) { return IsKind(layout); }

const char* PixelLayoutName(PixelLayout layout) {
    // Indexed by the layout's number, so the order must follow PixelLayout. A layout added to the
    // count without a name here would yield null.
    static const char* const kNames[kPixelLayoutCount] = {"yuy2",  "uyvy",  "nv12",   "i420",   "yv12",
                                                          "rgb24", "rgb32", "argb32", "rgb555", "rgb565"};
    return uint32_t(layout) < kPixelLayoutCount ? kNames[uint32_t(layout)] : nullptr;
}

// Null means there is no such conversion. The result fixes layouts, orientation and colour
// standard, but not the processor's kernels: the walkers ask for those on each call.
PlanarConvertFn FindPlanarConverter(PixelLayout in, PixelLayout out, bool bSameOrientation, ColourStandard standard) {
    if (uint32_t(in) >= kPixelLayoutCount || uint32_t(out) >= kPixelLayoutCount || in == PixelLayout::kRgb565 ||
        out == PixelLayout::kRgb555)
        return nullptr;
    // A standard outside the enumerations is refused rather than read as some other one.
    if (uint32_t(standard.matrix) > uint32_t(ColourMatrix::kBt709) || uint32_t(standard.range) > uint32_t(ColourRange::kLimited))
        return nullptr;
    // Samples pass between YUV layouts without a colour matrix, so the standard is checked above
    // but has no effect here. These walkers have no flipped form, hence the refusal.
    if (IsKind(in) && IsKind(out)) {
        if (!bSameOrientation)
            return nullptr;
        switch (KindOf(in)) {
        case Kind::kYuy2: return YuvYuv<Kind::kYuy2>(KindOf(out));
        case Kind::kUyvy: return YuvYuv<Kind::kUyvy>(KindOf(out));
        case Kind::kNv12: return YuvYuv<Kind::kNv12>(KindOf(out));
        case Kind::kI420: return YuvYuv<Kind::kI420>(KindOf(out));
        case Kind::kYv12: return YuvYuv<Kind::kYv12>(KindOf(out));
        }
        return nullptr;
    }
    if (!IsKind(in) && !IsKind(out))
        return RgbRgb(in, out, bSameOrientation);
    // The index becomes a template argument here; default stands for index 3 and gives the switch
    // a return on every path.
    switch (ColourStandardIndex(standard)) {
    case 0: return YuvRgb<0>(in, out, bSameOrientation);
    case 1: return YuvRgb<1>(in, out, bSameOrientation);
    case 2: return YuvRgb<2>(in, out, bSameOrientation);
    default: return YuvRgb<3>(in, out, bSameOrientation);
    }
}

bool GetLayoutGeometry(PixelLayout layout, uint32_t width, uint32_t height, LayoutGeometry* pGeometry) {
    if (!pGeometry)
        return false;
    // Cleared before the checks, so a refused call leaves planes and frameBytes at 0, even if a
    // later plane fails after earlier ones were filled in.
    std::memset(pGeometry, 0, sizeof *pGeometry);
    if (uint32_t(layout) >= kPixelLayoutCount)
        return false;
    // Widened before adding 1, so a width of 4,294,967,295 gives 2,147,483,648 instead of wrapping
    // to 0.
    const uint64_t cw = (uint64_t(width) + 1) / 2, ch = (uint64_t(height) + 1) / 2;
    uint64_t rowBytes[3] = {0, 0, 0}, rows[3] = {height, 0, 0};
    uint32_t planes = 1;
    switch (layout) {
    case PixelLayout::kYuy2:
    // An odd width is rounded up to a whole pair: width 5 takes 4 * 3 = 12 bytes.
    case PixelLayout::kUyvy: rowBytes[0] = 4 * cw; break;
    case PixelLayout::kNv12:
        planes = 2;
        // A 5 by 5 NV12 frame has 25 bytes of luma and 3 rows of 6 bytes of chroma, 43 in all;
        // I420 reaches the same 43 as 25 + 9 + 9.
        rowBytes[0] = width, rowBytes[1] = 2 * cw, rows[1] = ch;
        break;
    case PixelLayout::kI420:
    case PixelLayout::kYv12:
        planes = 3;
        rowBytes[0] = width, rowBytes[1] = rowBytes[2] = cw, rows[1] = rows[2] = ch;
        break;
    case PixelLayout::kRgb24: rowBytes[0] = 3 * uint64_t(width); break;
    case PixelLayout::kRgb32:
    case PixelLayout::kArgb32: rowBytes[0] = 4 * uint64_t(width); break;
    // RGB555 and RGB565 are what remains, as numbers outside the enumeration were refused above.
    default: rowBytes[0] = 2 * uint64_t(width); break;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < planes; ++i) {
        // Strides are int32_t, and PlanesAt casts rowBytes to one. RGB32 therefore stops at width
        // 536,870,911, since one pixel more makes 2^31 bytes.
        if (rowBytes[i] > uint64_t(std::numeric_limits<int32_t>::max()))
            return false;
        const uint64_t bytes = rowBytes[i] * rows[i];  // < 2^31 · 2^32: no overflow
        // Compares with the room left rather than adding first, so the test itself cannot wrap; it
        // matters most where size_t has 32 bits.
        if (bytes > uint64_t(std::numeric_limits<size_t>::max()) - total)
            return false;
        pGeometry->offset[i] = size_t(total);
        pGeometry->rowBytes[i] = uint32_t(rowBytes[i]);
        pGeometry->rows[i] = uint32_t(rows[i]);
        total += bytes;
    }
    // Set only once each plane has passed, so PlanesAt on a refused geometry gives null planes.
    pGeometry->planes = planes;
    pGeometry->frameBytes = size_t(total);
    return true;
}

// Lays the planes end to end with no padding and positive strides, the form the single-run copies
// look for. Planes beyond g.planes stay null with stride 0.
ImagePlanes PlanesAt(const LayoutGeometry& g, uint8_t* pBase) {
    ImagePlanes p = {{nullptr, nullptr, nullptr}, {0, 0, 0}};
    for (uint32_t i = 0; i < g.planes && i < 3; ++i) {
        p.pData[i] = pBase + g.offset[i];
        p.stride[i] = int32_t(g.rowBytes[i]);
    }
    return p;
}

ConstImagePlanes PlanesAt(const LayoutGeometry& g, const uint8_t* pBase) {
    // The const is dropped only to share the address arithmetic; nothing is written, and the
    // pointers go back as const.
    const ImagePlanes p = PlanesAt(g, const_cast<uint8_t*>(pBase));
    return {{p.pData[0], p.pData[1], p.pData[2]}, {p.stride[0], p.stride[1], p.stride[2]}};
}
