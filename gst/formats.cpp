/*
 * Turns GStreamer's format and colorimetry descriptions into the core's layouts and colour
 * standards, keeping no state of its own. The format lists become pad caps through MakeFormatCaps,
 * and their entries map to core layouts through LayoutOfFormat. While caps are being fixated,
 * OutputColorimetry proposes the output side's colorimetry. Once both sides are fixed,
 * ChooseColourStandard accepts or refuses the pair, so a proposal is still subject to its check.
 */
#include "gst/formats.h"

#include <glib.h>

// Order matters: fixating a string list takes its first entry, so YUY2 comes first when nothing
// else decides the format. A format added here also needs a case in LayoutOfFormat, or negotiation
// would offer what set_info then refuses.
const GstVideoFormat kZorSinkFormats[9] = {
    GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY, GST_VIDEO_FORMAT_NV12, GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12,
    GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_BGRA, GST_VIDEO_FORMAT_BGR,  GST_VIDEO_FORMAT_RGB15,
};
const GstVideoFormat kZorSrcFormats[9] = {
    GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY, GST_VIDEO_FORMAT_NV12, GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12,
    GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_BGRA, GST_VIDEO_FORMAT_BGR,  GST_VIDEO_FORMAT_RGB16,
};

// Serves both pads, so RGB15 and RGB16 map in either direction; the pad caps are what keep each to
// its side. On false, *pLayout is left unwritten and must not be read.
bool LayoutOfFormat(GstVideoFormat format, PixelLayout* pLayout) {
    // RGB15 and RGB16 are native-endian 16-bit words: the core's layouts are the little-endian ones.
    static_assert(G_BYTE_ORDER == G_LITTLE_ENDIAN, "RGB15 and RGB16 differ from the core's layouts");
    switch (format) {
    case GST_VIDEO_FORMAT_YUY2: *pLayout = PixelLayout::kYuy2; return true;
    case GST_VIDEO_FORMAT_UYVY: *pLayout = PixelLayout::kUyvy; return true;
    case GST_VIDEO_FORMAT_NV12: *pLayout = PixelLayout::kNv12; return true;
    case GST_VIDEO_FORMAT_I420: *pLayout = PixelLayout::kI420; return true;
    case GST_VIDEO_FORMAT_YV12: *pLayout = PixelLayout::kYv12; return true;
    // GStreamer names these by byte order in memory, blue first, while the core's names put red
    // first; the names look reversed but the bytes agree.
    case GST_VIDEO_FORMAT_BGR: *pLayout = PixelLayout::kRgb24; return true;
    case GST_VIDEO_FORMAT_BGRx: *pLayout = PixelLayout::kRgb32; return true;
    case GST_VIDEO_FORMAT_BGRA: *pLayout = PixelLayout::kArgb32; return true;
    case GST_VIDEO_FORMAT_RGB15: *pLayout = PixelLayout::kRgb555; return true;
    case GST_VIDEO_FORMAT_RGB16: *pLayout = PixelLayout::kRgb565; return true;
    default: return false;
    }
}

// The caller owns the returned caps and must unref them.
GstCaps* MakeFormatCaps(const GstVideoFormat* pFormats, size_t count) {
    GValue list = G_VALUE_INIT, item = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    g_value_init(&item, G_TYPE_STRING);
    for (size_t i = 0; i < count; ++i) {
        g_value_set_string(&item, gst_video_format_to_string(pFormats[i]));
        gst_value_list_append_value(&list, &item);
    }
    // Appending copies the item, so one string value is reused for the whole loop and released
    // once here.
    g_value_unset(&item);
    GstStructure* s = gst_structure_new_empty("video/x-raw");
    // The structure takes over the list's contents, so the list must not be unset afterwards.
    gst_structure_take_value(s, "format", &list);
    // The frame rate range starts at 0/1, which GStreamer uses for a variable rate.
    gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height", GST_TYPE_INT_RANGE, 1, G_MAXINT,
                      "framerate", GST_TYPE_FRACTION_RANGE, 0, 1, G_MAXINT, 1, nullptr);
    GstCaps* caps = gst_caps_new_empty();
    // The caps take ownership of the structure, so it is not freed here.
    gst_caps_append_structure(caps, s);
    return caps;
}

namespace {

const char* MatrixName(GstVideoColorMatrix m) {
    switch (m) {
    case GST_VIDEO_COLOR_MATRIX_RGB: return "rgb";
    case GST_VIDEO_COLOR_MATRIX_FCC: return "fcc";
    case GST_VIDEO_COLOR_MATRIX_BT709: return "bt709";
    case GST_VIDEO_COLOR_MATRIX_BT601: return "bt601";
    case GST_VIDEO_COLOR_MATRIX_SMPTE240M: return "smpte240m";
    case GST_VIDEO_COLOR_MATRIX_BT2020: return "bt2020";
    default: return "unknown";
    }
}

const char* RangeName(GstVideoColorRange r) {
    switch (r) {
    case GST_VIDEO_COLOR_RANGE_0_255: return "full";
    case GST_VIDEO_COLOR_RANGE_16_235: return "limited";
    default: return "unknown";
    }
}

std::string ColorimetryText(const GstVideoColorimetry& c) {
    // The text may come back null for colorimetry GStreamer cannot describe; g_free accepts null.
    // BT.709 video reads "bt709 (matrix bt709, range limited)".
    gchar* s = gst_video_colorimetry_to_string(&c);
    std::string text = s ? s : "unknown";
    g_free(s);
    return text + " (matrix " + MatrixName(c.matrix) + ", range " + RangeName(c.range) + ")";
}

bool IsYuv(const GstVideoInfo& info) { return GST_VIDEO_INFO_IS_YUV(&info); }

}  // namespace

bool ChooseColourStandard(const GstVideoInfo& in, const GstVideoInfo& out, ColourStandard* pStandard,
                          std::string* pWhy) {
    *pStandard = kDefaultColourStandard;
    if (IsYuv(in) && IsYuv(out)) {
        // Equality covers transfer function and primaries as well as matrix and range, so two YUV
        // sides that differ in primaries alone are refused too.
        if (gst_video_colorimetry_is_equal(&in.colorimetry, &out.colorimetry))
            return true;
        *pWhy = "input colorimetry " + ColorimetryText(in.colorimetry) + " differs from output colorimetry " +
                ColorimetryText(out.colorimetry) + ": YUV samples pass unchanged between YUV formats";
        return false;
    }
    // Two RGB sides involve no matrix, so the default standard set above stands and their
    // colorimetry is not compared.
    if (!IsYuv(in) && !IsYuv(out))
        return true;
    const GstVideoColorimetry& c = IsYuv(in) ? in.colorimetry : out.colorimetry;
    ColourStandard s;
    // Either switch can clear this flag: BT.2020 in limited range fails on the matrix, BT.709 with
    // an unknown range fails on the range. *pStandard then keeps the default.
    bool known = true;
    switch (c.matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT601: s.matrix = ColourMatrix::kBt601; break;
    case GST_VIDEO_COLOR_MATRIX_BT709: s.matrix = ColourMatrix::kBt709; break;
    default: known = false; break;
    }
    switch (c.range) {
    case GST_VIDEO_COLOR_RANGE_0_255: s.range = ColourRange::kFull; break;
    case GST_VIDEO_COLOR_RANGE_16_235: s.range = ColourRange::kLimited; break;
    default: known = false; break;
    }
    if (!known) {
        *pWhy = std::string(IsYuv(in) ? "input" : "output") + " colorimetry " + ColorimetryText(c) +
                " cannot be converted exactly: only BT.601 and BT.709, in full or limited range";
        return false;
    }
    *pStandard = s;
    return true;
}

GstVideoColorimetry OutputColorimetry(const GstVideoInfo& in, GstVideoFormat outFormat) {
    const GstVideoFormatInfo* f = gst_video_format_get_info(outFormat);
    // A format without an info counts as not YUV, so the null pointer is never read.
    const bool outYuv = f && GST_VIDEO_FORMAT_INFO_IS_YUV(f);
    GstVideoColorimetry c = in.colorimetry;
    if (outYuv && !IsYuv(in)) {
        GstVideoInfo dflt;
        // The size is passed because GStreamer's default depends on it: 640x480 gives BT.601,
        // 1920x1080 gives BT.709.
        gst_video_info_set_format(&dflt, outFormat, GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
        c.matrix = dflt.colorimetry.matrix;
        c.range = dflt.colorimetry.range;
    } else if (!outYuv && IsYuv(in)) {
        c.matrix = GST_VIDEO_COLOR_MATRIX_RGB;
        c.range = GST_VIDEO_COLOR_RANGE_0_255;
    }
    return c;
}
