/*
 * Decides whether the filter can do a conversion, and runs conversions on a core function chosen
 * once, at construction. The constructor turns each format into plane offsets and signed strides,
 * then looks up the function by layout pair, row order and colour standard. Convert only adds the
 * caller's buffer addresses and calls it. Bottom-up YUV is expressed by negative strides,
 * bottom-up RGB by the choice of function.
 */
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
    // Compares the orders after SideOf has turned YUV round, not the stored ones: bottom-up NV12
    // to bottom-up RGB32 differs here and gets a "Flip" converter.
    const bool same = SeenTopDown(in) == SeenTopDown(out);
    const ColourStandard standard = ConversionStandard(in, out);
    m_pfn = FindPlanarConverter(Info(in.fmt).layout, Info(out.fmt).layout, same, standard);
    if (!m_pfn)
        Fail("", std::string("unsupported conversion: ") + ::Name(in.fmt) + " to " + ::Name(out.fmt), kExitUsage);
    m_name = Capitalised(::Name(in.fmt)) + "To" + Capitalised(::Name(out.fmt)) + (same ? "" : "Flip");
}

void CPlanarConversion::Convert(const uint8_t* pIn, uint8_t* pOut) const {
    ConstImagePlanes src = {{nullptr, nullptr, nullptr}, {0, 0, 0}};
    ImagePlanes dst = {{nullptr, nullptr, nullptr}, {0, 0, 0}};
    for (uint32_t i = 0; i < m_in.planes; ++i) {
        src.pData[i] = pIn + m_in.offset[i];
        src.stride[i] = m_in.stride[i];
    }
    for (uint32_t i = 0; i < m_out.planes; ++i) {
        dst.pData[i] = pOut + m_out.offset[i];
        dst.stride[i] = m_out.stride[i];
    }
    m_pfn(src, dst, m_width, m_height);
}
