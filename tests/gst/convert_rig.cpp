/*
 * Pushes single frames through one converter element between an appsrc and an appsink and hands
 * back what comes out, or the errors posted on the way. The constructor builds the pipeline but
 * leaves it stopped; the first Convert starts it. Errors gather in m_errors as "element: message |
 * debug" and stay there, so Convert and WaitForError both see earlier ones. A probe on the sink's
 * pad can answer the converter's allocation query with a pool of padded buffers.
 */
#include "gst/convert_rig.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

namespace gsttest {

CConvertRig::CConvertRig(const std::string& sinkCaps, int threads, const char* element) {
    GError* error = nullptr;
    m_pipeline = gst_parse_launch(
        ("appsrc name=src format=time ! " + std::string(element) + " name=conv ! appsink name=sink sync=false caps=\"" + sinkCaps + "\"")
            .c_str(),
        &error);
    // The parser can report an error and still return a pipeline, so the error is recorded apart
    // from the null check below.
    if (error) {
        m_errors.push_back(std::string("parse: ") + error->message);
        g_clear_error(&error);
    }
    if (!m_pipeline)
        return;
    m_src = gst_bin_get_by_name(GST_BIN(m_pipeline), "src");
    m_conv = gst_bin_get_by_name(GST_BIN(m_pipeline), "conv");
    m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
    // A negative count leaves the element's own default in place.
    if (threads >= 0 && m_conv)
        g_object_set(m_conv, "n-threads", guint(threads), nullptr);
    GstPad* pad = gst_element_get_static_pad(m_sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &CConvertRig::OnQuery, this, nullptr);
    gst_object_unref(pad);
}

CConvertRig::~CConvertRig() {
    if (!m_pipeline)
        return;
    // Going to NULL stops the streaming threads, so the probe can no longer run with this object's
    // pointer once it is gone.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_src);
    gst_object_unref(m_conv);
    gst_object_unref(m_sink);
    gst_object_unref(m_pipeline);
}

// Returning OK passes the query on to the appsink; HANDLED makes the answer filled in here the
// final one. The flag is read at each query, so it counts from the next negotiation on.
GstPadProbeReturn CConvertRig::OnQuery(GstPad*, GstPadProbeInfo* info, gpointer p) {
    CConvertRig* self = static_cast<CConvertRig*>(p);
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION || !self->m_bPaddedOutput)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gboolean need_pool = FALSE;
    gst_query_parse_allocation(query, &caps, &need_pool);
    GstVideoInfo vi;
    if (!caps || !gst_video_info_from_caps(&vi, caps))
        return GST_PAD_PROBE_OK;
    // Two columns and two rows around the picture, a few columns more on the right.
    GstVideoAlignment align;
    gst_video_alignment_reset(&align);
    align.padding_left = 2;
    align.padding_top = 2;
    align.padding_right = 5;
    align.padding_bottom = 2;
    GstVideoInfo aligned = vi;
    // Recomputes strides, offsets and size for the padded frame. A 16x16 picture of 4-byte pixels
    // gets rows of (2+16+5)*4 = 92 bytes and 20 rows, 1840 bytes in all, with its first pixel at
    // 2*92 + 2*4 = 192.
    if (!gst_video_info_align(&aligned, &align))
        return GST_PAD_PROBE_OK;
    GstBufferPool* pool = gst_video_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, guint(aligned.size), 1, 0);
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_ALIGNMENT);
    gst_buffer_pool_config_set_video_alignment(config, &align);
    // The pool takes ownership of config here, so it is not freed.
    gst_buffer_pool_set_config(pool, config);
    gst_query_add_allocation_pool(query, pool, guint(aligned.size), 1, 0);
    // Tells the converter that strides and offsets given by video meta are understood downstream,
    // which a padded layout depends on.
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    gst_object_unref(pool);
    return GST_PAD_PROBE_HANDLED;
}

void CConvertRig::CollectErrors() {
    GstBus* bus = gst_element_get_bus(m_pipeline);
    // Does not block, and drops messages of other types as it goes.
    while (GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(msg, &error, &debug);
        m_errors.push_back(std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))) + ": " + (error ? error->message : "") +
                           " | " + (debug ? debug : ""));
        g_clear_error(&error);
        g_free(debug);
        gst_message_unref(msg);
    }
    gst_object_unref(bus);
}

// Takes over the caller's reference to buffer on every path, but not the one to caps; the caller
// must unref the returned sample.
GstSample* CConvertRig::Convert(GstCaps* caps, GstBuffer* buffer) {
    if (!m_pipeline) {
        gst_buffer_unref(buffer);
        return nullptr;
    }
    if (!m_bPlaying) {
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            ADD_FAILURE() << "the pipeline does not start";
        m_bPlaying = true;
    }
    GstSample* in = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_app_src_push_sample(GST_APP_SRC(m_src), in);
    gst_sample_unref(in);
    // A bounded wait for liveness only: a sample normally arrives at once.
    for (int i = 0; i < 400; ++i) {
        if (GstSample* out = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), 50 * GST_MSECOND))
            return out;
        CollectErrors();
        if (!m_errors.empty())
            return nullptr;
    }
    ADD_FAILURE() << "no sample and no error after 20 s";
    return nullptr;
}

// An empty from accepts any element; text may occur in the message or the debug part. After a
// timeout, whatever was collected is still searched.
bool CConvertRig::WaitForError(const std::string& text, const std::string& from) {
    // Every failure ends with appsrc's own error, when its streaming thread stops, or with the
    // pipeline's failed link; by then every other error has been posted.
    auto ended = [this] {
        for (const std::string& e : m_errors)
            if (e.rfind("src: ", 0) == 0 || e.rfind("parse: ", 0) == 0)
                return true;
        return false;
    };
    for (int i = 0; i < 400 && !ended(); ++i) {
        g_usleep(i == 0 ? 0 : 50 * 1000);
        if (m_pipeline)
            CollectErrors();
    }
    for (const std::string& e : m_errors)
        if ((from.empty() || e.rfind(from + ": ", 0) == 0) && e.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace gsttest
