#include "tools/zorconv/planar_conversion.h"

namespace {

// "nv12" -> "Nv12"
std::string Capitalised(const char* name) {
    std::string s(name);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return s;
}

// A YUV side is handed to the converters top-down; an RGB side keeps its order.
bool SeenTopDown(const VideoFormat& vf) { return IsYuv(vf.fmt) || vf.bTopDown; }

}  // namespace

bool ConvertsColour(const VideoFormat& in, const VideoFormat& out) { return IsYuv(in.fmt) != IsYuv(out.fmt); }

ColourStandard ConversionStandard(const VideoFormat& in, const VideoFormat& out) {
    // Two RGB sides also give the input's standard, although no colour is computed then.
    return IsYuv(in.fmt) || !IsYuv(out.fmt) ? in.colour : out.colour;
}

bool FilterConverts(const VideoFormat& in, const VideoFormat& out) {
    if (!IsFilterLayout(in.fmt) || !IsFilterLayout(out.fmt))
        return false;
    return !ConvertsColour(in, out) || ConversionStandard(in, out) == kDefaultColourStandard;
}

std::string StandardName(ColourStandard s) {
    return std::string(s.matrix == ColourMatrix::kBt709 ? "bt709" : "bt601") +
           (s.range == ColourRange::kLimited ? " limited" : " full");
}

CPlanarConversion::Side CPlanarConversion::SideOf(const VideoFormat& vf) {
    const FrameLayout l = LayoutOf(vf);
    // Bottom-up YUV: each plane from its last row up, so the converter sees the picture's top first.
    const bool up = IsYuv(vf.fmt) && !vf.bTopDown;
    Side s = {l.planes, {0, 0, 0}, {0, 0, 0}};
    for (uint32_t i = 0; i < l.planes; ++i) {
        const FramePlane& p = l.plane[i];
        // Bottom-up NV12 at 4 x 4: Y starts at 3 * 4 = 12, chroma at 16 + 1 * 4 = 20, both
        // stepping by -4. The test on p.rows keeps the unsigned p.rows - 1 from wrapping.
        s.offset[i] = p.offset + (up && p.rows ? size_t(p.rows - 1) * p.stride : 0);
        s.stride[i] = up ? -int32_t(p.stride) : int32_t(p.stride);
    }
    return s;
}

CPlanarConversion::CPlanarConversion(const VideoFormat& in, const VideoFormat& out)
    : m_in(SideOf(in)), m_out(SideOf(out)), m_width(in.width), m_height(in.height) {
    const bool same = SeenTopDown(in) == SeenTopDown(out);
    m_bFlip = !same;
    m_block = IsPlanar420(in.fmt) || IsPlanar420(out.fmt) ? 2 : 1;
    // Bands are cut on a 4:2:0 output's rows, else on the input's: a flip mirrors them on the other
    // side, where they need not fall on whole blocks (two YUV sides never flip).
    m_bBlocksOut = IsPlanar420(out.fmt);
    m_rowBytes = in.height ? (uint64_t(LayoutOf(in).packedBytes) + LayoutOf(out).packedBytes) / in.height : 0;
    const ColourStandard standard = ConversionStandard(in, out);
    m_pfn = FindPlanarConverter(Info(in.fmt).layout, Info(out.fmt).layout, same, standard);
    if (!m_pfn)
        Fail("", std::string("unsupported conversion: ") + ::Name(in.fmt) + " to " + ::Name(out.fmt), kExitUsage);
    m_name = Capitalised(::Name(in.fmt)) + "To" + Capitalised(::Name(out.fmt)) + (same ? "" : "Flip");
}

void CPlanarConversion::Convert(const uint8_t* pIn, uint8_t* pOut, CWorkerPool* pPool) const {
    const uint32_t threads = pPool ? pPool->Workers() + 1 : 1;
    const uint32_t bands = threads > 1 ? UsefulBands(m_height, m_rowBytes, threads, m_block, m_cbMinBand) : 1;
    if (bands <= 1) {
        ConvertBand(pIn, pOut, {0, m_height});
        return;
    }
    BandRun run = {this, pIn, pOut, bands};
    pPool->Run(bands, &CPlanarConversion::RunBand, &run);
}

void CPlanarConversion::RunBand(void* pRun, uint32_t index) {
    const BandRun& run = *static_cast<const BandRun*>(pRun);
    const CPlanarConversion& c = *run.pThis;
    const RowBand band = FrameBand(c.m_height, run.bands, index, c.m_block);
    if (band.count != 0)
        c.ConvertBand(run.pIn, run.pOut, band);
}

void CPlanarConversion::ConvertBand(const uint8_t* pIn, uint8_t* pOut, RowBand band) const {
    // A converter that flips sends source row r to destination row height - 1 - r: over a band it
    // is the same converter's flip of the sub-frame, whose rows on the other side are mirrored.
    const uint32_t mirrored = m_height - band.first - band.count;
    const uint32_t inFirst = m_bFlip && m_bBlocksOut ? mirrored : band.first;
    const uint32_t outFirst = m_bFlip && !m_bBlocksOut ? mirrored : band.first;
    // The step to row `first` of plane i: planes past the first are a 4:2:0 side's chroma, one row
    // per block, and the bands are cut on that side's rows, so `first` is even there.
    auto rowsTo = [](const Side& s, uint32_t i, uint32_t first) {
        return ptrdiff_t(i > 0 ? first / 2 : first) * s.stride[i];
    };
    ConstImagePlanes src = {{nullptr, nullptr, nullptr}, {0, 0, 0}};
    ImagePlanes dst = {{nullptr, nullptr, nullptr}, {0, 0, 0}};
    for (uint32_t i = 0; i < m_in.planes; ++i) {
        src.pData[i] = pIn + m_in.offset[i] + rowsTo(m_in, i, inFirst);
        src.stride[i] = m_in.stride[i];
    }
    for (uint32_t i = 0; i < m_out.planes; ++i) {
        dst.pData[i] = pOut + m_out.offset[i] + rowsTo(m_out, i, outFirst);
        dst.stride[i] = m_out.stride[i];
    }
    m_pfn(src, dst, m_width, band.count);
}
