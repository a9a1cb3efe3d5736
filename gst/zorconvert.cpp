// The element: caps from the format lists, set_info picks the conversion once, transform_frame only
// converts. Sizes never change; colour standards are chosen from the YUV side's colorimetry, and a
// colorimetry the core cannot convert exactly is refused with a message rather than converted
// with the wrong matrix.
#include "gst/zorconvert.h"

#include <cstdint>
#include <new>
#include <string>

#include "gst/formats.h"

GST_DEBUG_CATEGORY_STATIC(gst_zor_convert_debug);
// Has to be defined ahead of the logging macros below, which send their messages to this category.
#define GST_CAT_DEFAULT gst_zor_convert_debug

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_N_THREADS };

constexpr guint kDefaultThreads = 0;
// The property's range ends here, and GObject checks a value against that range before
// set_property sees it.
constexpr guint kMaxThreads = 64;

// Also defines gst_zor_convert_parent_class, which finalize needs to chain up.
G_DEFINE_TYPE(GstZorConvert, gst_zor_convert, GST_TYPE_VIDEO_FILTER)

GST_ELEMENT_REGISTER_DEFINE(zorconvert, "zorconvert", GST_RANK_NONE, GST_TYPE_ZOR_CONVERT)

namespace {

// Caps with the fields that a conversion may change taken out.
GstCaps* WithoutConvertedFields(GstCaps* caps) {
    // The argument stays the caller's; the result is a new reference the caller must release.
    // Width, height and frame rate are kept, which is what stops negotiation from proposing a
    // scaled output.
    GstCaps* res = gst_caps_new_empty();
    const guint n = gst_caps_get_size(caps);
    for (guint i = 0; i < n; ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        GstCapsFeatures* f = gst_caps_get_features(caps, i);
        // Frames in memory the processor cannot read are not ours to convert.
        if (!gst_caps_features_is_any(f) && !gst_caps_features_is_equal(f, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
            continue;
        GstStructure* t = gst_structure_copy(s);
        gst_structure_remove_fields(t, "format", "colorimetry", "chroma-site", nullptr);
        // Takes ownership of both the structure and the copied features, and drops a structure the
        // result already covers: NV12 and I420 entries of the same size become one once their
        // format is gone.
        res = gst_caps_merge_structure_full(res, t, gst_caps_features_copy(f));
    }
    return res;
}

// The plane pointers and strides of a mapped frame, after checking that each plane's rows of the
// negotiated geometry lie inside the memory mapped for that plane and do not overlap: a buffer's
// video meta may place planes anywhere, negative strides included.
template <class Planes>
bool FramePlanes(const GstVideoFrame* frame, const LayoutGeometry& g, Planes* pPlanes) {
    *pPlanes = Planes{{nullptr, nullptr, nullptr}, {0, 0, 0}};
    if (GST_VIDEO_FRAME_N_PLANES(frame) != g.planes)
        return false;
    for (guint i = 0; i < g.planes; ++i) {
        // With video meta each plane has its own mapping; without it the whole buffer is one
        // mapping that all planes share.
        const GstMapInfo& m = frame->meta ? frame->map[i] : frame->map[0];
        const uintptr_t base = uintptr_t(m.data), p = uintptr_t(frame->data[i]);
        const int64_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, i);
        // The order matters: p - base is unsigned, so a plane pointer below the mapping has to be
        // ruled out before the subtraction.
        if (!m.data || !frame->data[i] || p < base || p - base > m.size)
            return false;
        // The span is the distance from the first row's start to the last row's, negative for a
        // bottom-up plane. With stride -3840, 1080 rows of 3840 bytes and the first row at offset
        // 4143360, the span is -4143360, so first is 0 and end is 4147200, exactly the size of a
        // tight mapping.
        const int64_t at = int64_t(p - base), span = stride * int64_t(g.rows[i] - 1);
        const int64_t first = at + (span < 0 ? span : 0), end = at + (span > 0 ? span : 0) + g.rowBytes[i];
        if (first < 0 || end > int64_t(m.size))
            return false;
        // Rows closer together than their own length would overlap, and bands on different threads
        // could then write the same bytes. A single row never uses its stride, so that is left
        // unchecked.
        if (g.rows[i] > 1 && (stride < 0 ? -stride : stride) < int64_t(g.rowBytes[i]))
            return false;
        pPlanes->pData[i] = static_cast<uint8_t*>(frame->data[i]);
        pPlanes->stride[i] = int32_t(stride);
    }
    return true;
}

}  // namespace

// Answers what the other pad could carry, given caps on the pad that direction names. Both
// arguments are borrowed and the result belongs to the caller. RGB15 on the sink side shows why
// two intersections are needed: the source template lacks it, so the first is empty and only the
// stripped caps yield results.
static GstCaps* gst_zor_convert_transform_caps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                                               GstCaps* filter) {
    GstPad* other = direction == GST_PAD_SINK ? GST_BASE_TRANSFORM_SRC_PAD(trans) : GST_BASE_TRANSFORM_SINK_PAD(trans);
    GstCaps* templ = gst_pad_get_pad_template_caps(other);
    // The caps as they are first, so that a peer that takes them gets them unconverted.
    GstCaps* res = gst_caps_intersect_full(caps, templ, GST_CAPS_INTERSECT_FIRST);
    GstCaps* stripped = WithoutConvertedFields(caps);
    // gst_caps_merge consumes both arguments and appends only what the first does not cover, so
    // the unconverted caps keep their place at the front.
    res = gst_caps_merge(res, gst_caps_intersect_full(stripped, templ, GST_CAPS_INTERSECT_FIRST));
    gst_caps_unref(stripped);
    gst_caps_unref(templ);
    if (filter) {
        // The filter goes first so that the result follows its order of preference, not this
        // element's.
        GstCaps* both = gst_caps_intersect_full(filter, res, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(res);
        res = both;
    }
    GST_DEBUG_OBJECT(trans, "%" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT, caps, res);
    return res;
}

// Picks one output among the possible ones: format first, then the colorimetry that follows from
// it. The function owns othercaps and must release it, while caps stays the caller's.
static GstCaps* gst_zor_convert_fixate_caps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                                            GstCaps* othercaps) {
    const GstStructure* from = gst_caps_get_structure(caps, 0);
    const gchar* format = gst_structure_get_string(from, "format");
    // Keep the format where the other side can take it: then nothing needs converting.
    guint pick = 0;
    if (format) {
        // Holds the format alone, so a candidate matches on format whatever its size or other
        // fields.
        GstStructure* want = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, format, nullptr);
        for (guint i = 0; i < gst_caps_get_size(othercaps); ++i)
            if (gst_structure_can_intersect(gst_caps_get_structure(othercaps, i), want)) {
                pick = i;
                break;
            }
        gst_structure_free(want);
    }
    GstCaps* res = gst_caps_copy_nth(othercaps, pick);
    gst_caps_unref(othercaps);
    GstStructure* to = gst_caps_get_structure(res, 0);
    // Takes the input's format when the list has it and otherwise the list's first, so the
    // template's order decides which conversion is preferred.
    if (format)
        gst_structure_fixate_field_string(to, "format", format);
    else
        gst_structure_fixate_field(to, "format");

    GstVideoInfo info;
    const gchar* outFormat = gst_structure_get_string(to, "format");
    // Colorimetry depends on the chosen format and the frame size, so it can only be worked out
    // once the format is a single string.
    if (outFormat && gst_video_info_from_caps(&info, caps)) {
        const GstVideoFormat f = gst_video_format_from_string(outFormat);
        const GstVideoColorimetry c = OutputColorimetry(info, f);
        gchar* text = gst_video_colorimetry_to_string(&c);
        // Left out where it is what caps without colorimetry mean, so that caps without it on both
        // sides stay equal and pass through.
        GstVideoInfo plain;
        // Setting the format fills in GStreamer's default colorimetry for that format and size,
        // the same one a reader of caps without the field would assume.
        const bool isDefault = gst_video_info_set_format(&plain, f, info.width, info.height) &&
                               gst_video_colorimetry_is_equal(&plain.colorimetry, &c);
        // A colorimetry field already there is a constraint from the other side, so the choice
        // stays within it; only an absent field may be added freely. The text can be null, which
        // g_free accepts.
        if (text && gst_structure_has_field(to, "colorimetry"))
            gst_structure_fixate_field_string(to, "colorimetry", text);
        else if (text && !isDefault)
            gst_structure_set(to, "colorimetry", G_TYPE_STRING, text, nullptr);
        g_free(text);
    }
    // Settles whatever is still a range or list. It consumes its argument, hence the reassignment.
    res = gst_caps_fixate(res);
    GST_DEBUG_OBJECT(trans, "fixated to %" GST_PTR_FORMAT, res);
    return res;
}

static gboolean gst_zor_convert_set_info(GstVideoFilter* filter, GstCaps* incaps, GstVideoInfo* in_info,
                                         GstCaps* outcaps, GstVideoInfo* out_info) {
    GstZorConvert* self = GST_ZOR_CONVERT(filter);
    PixelLayout in, out;
    std::string why;
    ColourStandard standard = kDefaultColourStandard;
    // The tests form one chain: the first that fails leaves its reason in why and skips the rest,
    // so an empty why means Prepare ran and succeeded. ChooseColourStandard writes its own reason,
    // which is why its branch is empty.
    if (!LayoutOfFormat(GST_VIDEO_INFO_FORMAT(in_info), &in) || !LayoutOfFormat(GST_VIDEO_INFO_FORMAT(out_info), &out))
        why = std::string("cannot convert ") + GST_VIDEO_INFO_NAME(in_info) + " to " + GST_VIDEO_INFO_NAME(out_info);
    else if (GST_VIDEO_INFO_WIDTH(in_info) != GST_VIDEO_INFO_WIDTH(out_info) ||
             GST_VIDEO_INFO_HEIGHT(in_info) != GST_VIDEO_INFO_HEIGHT(out_info))
        why = "input and output sizes differ: the element does not scale";
    else if (!ChooseColourStandard(*in_info, *out_info, &standard, &why))
        ;
    else if (!self->converter.Prepare(in, out, standard, GST_VIDEO_INFO_WIDTH(in_info), GST_VIDEO_INFO_HEIGHT(in_info)))
        why = std::string("no conversion from ") + GST_VIDEO_INFO_NAME(in_info) + " to " +
              GST_VIDEO_INFO_NAME(out_info) + " at this size";
    if (!why.empty()) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("%s", why.c_str()),
                          ("input %" GST_PTR_FORMAT ", output %" GST_PTR_FORMAT, incaps, outcaps));
        // GstVideoFilter records the refusal as not negotiated, and the transform below then turns
        // buffers away.
        return FALSE;
    }
    GST_DEBUG_OBJECT(self, "%s -> %s, %ux%u, %s %s range, bands a frame: %u", PixelLayoutName(in),
                     PixelLayoutName(out), GST_VIDEO_INFO_WIDTH(in_info), GST_VIDEO_INFO_HEIGHT(in_info),
                     standard.matrix == ColourMatrix::kBt709 ? "BT.709" : "BT.601",
                     standard.range == ColourRange::kLimited ? "limited" : "full",
                     self->converter.Bands(self->pool.Workers() + 1));
    return TRUE;
}

// Expects both frames mapped and set_info to have succeeded. The planes are checked for each frame
// because one buffer's layout may differ from the next; the formats and sizes are not checked
// again.
static GstFlowReturn gst_zor_convert_transform_frame(GstVideoFilter* filter, GstVideoFrame* in_frame,
                                                     GstVideoFrame* out_frame) {
    GstZorConvert* self = GST_ZOR_CONVERT(filter);
    ConstImagePlanes src;
    ImagePlanes dst;
    if (!FramePlanes(in_frame, self->converter.InGeometry(), &src) ||
        !FramePlanes(out_frame, self->converter.OutGeometry(), &dst)) {
        GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("a video buffer's planes lie outside its memory"),
                          ("input %" GST_PTR_FORMAT ", output %" GST_PTR_FORMAT, in_frame->buffer, out_frame->buffer));
        return GST_FLOW_ERROR;
    }
    // With no workers in the pool this converts on the streaming thread alone.
    self->converter.Convert(src, dst, &self->pool);
    return GST_FLOW_OK;
}

// GstVideoFilter's own transform answers a buffer it cannot map as a frame with a warning and sends
// the output buffer on unwritten; here such a buffer stops the stream with an error instead.
static GstFlowReturn gst_zor_convert_transform(GstBaseTransform* trans, GstBuffer* inbuf, GstBuffer* outbuf) {
    GstVideoFilter* filter = GST_VIDEO_FILTER(trans);
    // Tested before mapping, because in_info and out_info describe a frame only after set_info has
    // accepted the caps.
    if (!filter->negotiated) {
        GST_ELEMENT_ERROR(trans, CORE, NEGOTIATION, (nullptr), ("a buffer arrived before the caps"));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GstVideoFrame in, out;
    // The base class holds both buffers for the length of this call, so the mappings need no
    // references of their own.
    if (!gst_video_frame_map(&in, &filter->in_info, inbuf, GstMapFlags(GST_MAP_READ | GST_VIDEO_FRAME_MAP_FLAG_NO_REF))) {
        GST_ELEMENT_ERROR(trans, STREAM, FORMAT, ("an input buffer does not hold a whole frame of its caps"),
                          ("%" GST_PTR_FORMAT, inbuf));
        return GST_FLOW_ERROR;
    }
    if (!gst_video_frame_map(&out, &filter->out_info, outbuf, GstMapFlags(GST_MAP_WRITE | GST_VIDEO_FRAME_MAP_FLAG_NO_REF))) {
        // The input is already mapped here and has to be released on this path too.
        gst_video_frame_unmap(&in);
        GST_ELEMENT_ERROR(trans, STREAM, FORMAT, ("an output buffer does not hold a whole frame of its caps"),
                          ("%" GST_PTR_FORMAT, outbuf));
        return GST_FLOW_ERROR;
    }
    const GstFlowReturn ret = gst_zor_convert_transform_frame(filter, &in, &out);
    // Both frames are unmapped whether or not the conversion succeeded. No worker still touches
    // them, since Convert returns after its bands are joined.
    gst_video_frame_unmap(&out);
    gst_video_frame_unmap(&in);
    return ret;
}

static void gst_zor_convert_set_property(GObject* object, guint prop_id, const GValue* value, GParamSpec* pspec) {
    GstZorConvert* self = GST_ZOR_CONVERT(object);
    switch (prop_id) {
    case PROP_N_THREADS:
        // The application may set this from its own thread while start reads it. Only the number
        // is stored; a running pool keeps its size until the next start.
        GST_OBJECT_LOCK(self);
        self->n_threads = g_value_get_uint(value);
        GST_OBJECT_UNLOCK(self);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
    }
}

static void gst_zor_convert_get_property(GObject* object, guint prop_id, GValue* value, GParamSpec* pspec) {
    GstZorConvert* self = GST_ZOR_CONVERT(object);
    switch (prop_id) {
    case PROP_N_THREADS:
        GST_OBJECT_LOCK(self);
        g_value_set_uint(value, self->n_threads);
        GST_OBJECT_UNLOCK(self);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
    }
}

// The threads the property asks for, or automatically the processors this process may use, up to
// the core's cap; the automatic count also keeps frames that fit in the cache on the streaming
// thread (gst/frame_converter.h).
static gboolean gst_zor_convert_start(GstBaseTransform* trans) {
    GstZorConvert* self = GST_ZOR_CONVERT(trans);
    // The setting is copied out so that the lock is not held while threads are created.
    GST_OBJECT_LOCK(self);
    guint threads = self->n_threads;
    GST_OBJECT_UNLOCK(self);
    const bool bAutomatic = threads == 0;
    if (bAutomatic)
        threads = MIN(guint(g_get_num_processors()), guint(kAutomaticThreadCap));
    // Start comes before the caps, so set_info already logs the band count this limit leads to. An
    // explicit count sets it to 0, and only the minimum band size then limits splitting.
    self->converter.SetMinFrameBytes(bAutomatic ? kAutomaticMinFrameBytes : 0);
    // The pool may run fewer workers than asked. That is not an error: Convert reads the pool's
    // actual count for each frame.
    const uint32_t workers = self->pool.Start(threads - 1);
    GST_DEBUG_OBJECT(self, "%u threads%s, %u workers running", threads, bAutomatic ? " (automatic)" : "", workers);
    return TRUE;
}

// GstBaseTransform calls this after streaming has ended, so no frame is being converted. The
// converter keeps its settings until the next set_info replaces them.
static gboolean gst_zor_convert_stop(GstBaseTransform* trans) {
    GST_ZOR_CONVERT(trans)->pool.Stop();
    return TRUE;
}

static void gst_zor_convert_finalize(GObject* object) {
    // GObject frees the instance without running C++ destructors, so the two members built in init
    // are destroyed by hand, the pool before the converter its bands use. The parent's finalize
    // comes last.
    GST_ZOR_CONVERT(object)->pool.~CWorkerPool();
    GST_ZOR_CONVERT(object)->converter.~CFrameConverter();
    G_OBJECT_CLASS(gst_zor_convert_parent_class)->finalize(object);
}

static void gst_zor_convert_class_init(GstZorConvertClass* klass) {
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);

    // Must come before anything logs to the category.
    GST_DEBUG_CATEGORY_INIT(gst_zor_convert_debug, "zorconvert", 0, "bit-exact video conversion");

    gobject_class->set_property = gst_zor_convert_set_property;
    gobject_class->get_property = gst_zor_convert_get_property;
    gobject_class->finalize = gst_zor_convert_finalize;
    // The flags tell applications that a change is accepted up to the READY state, matching start,
    // which reads the value once.
    g_object_class_install_property(
        gobject_class, PROP_N_THREADS,
        g_param_spec_uint("n-threads", "Threads",
                          "Threads that convert a large frame in bands (0 = automatic: the processors, at most 8); read "
                          "when the element starts",
                          0, kMaxThreads, kDefaultThreads,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));

    GstCaps* sink = MakeFormatCaps(kZorSinkFormats, G_N_ELEMENTS(kZorSinkFormats));
    GstCaps* src = MakeFormatCaps(kZorSrcFormats, G_N_ELEMENTS(kZorSrcFormats));
    // GstBaseTransform looks its pads up by the template names "sink" and "src", so these must
    // stay. A template takes its own reference to the caps, hence the two unrefs.
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src));
    gst_caps_unref(sink);
    gst_caps_unref(src);
    gst_element_class_set_static_metadata(element_class, "Zorvel video converter", "Filter/Converter/Video",
                                          "Converts raw video between YUV and RGB formats, bit-exactly",
                                          "ZorConv Developers <dev@zorconv.invalid>");

    trans_class->transform_caps = gst_zor_convert_transform_caps;
    trans_class->fixate_caps = gst_zor_convert_fixate_caps;
    // Equal caps on both sides let buffers through untouched, without a call to transform. This
    // depends on fixate_caps leaving a default colorimetry out.
    trans_class->passthrough_on_same_caps = TRUE;
    trans_class->transform = gst_zor_convert_transform;
    trans_class->start = gst_zor_convert_start;
    trans_class->stop = gst_zor_convert_stop;
    filter_class->set_info = gst_zor_convert_set_info;
    // Called directly by the transform above, but still registered: without it GstVideoFilter
    // would treat the element as one that works in place.
    filter_class->transform_frame = gst_zor_convert_transform_frame;
}

static void gst_zor_convert_init(GstZorConvert* self) {
    // GObject hands over zeroed memory and runs no constructors. Without these two lines the
    // members' default values, such as the minimum band size, would be zero.
    new (&self->converter) CFrameConverter();
    new (&self->pool) CWorkerPool();
    self->n_threads = kDefaultThreads;
}
