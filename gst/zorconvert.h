// zorconvert: converts raw video between the core's layouts, bit-exactly, as a GstVideoFilter.
#pragma once

#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>

#include "gst/frame_converter.h"

G_BEGIN_DECLS

#define GST_TYPE_ZOR_CONVERT (gst_zor_convert_get_type())
G_DECLARE_FINAL_TYPE(GstZorConvert, gst_zor_convert, GST, ZOR_CONVERT, GstVideoFilter)

GST_ELEMENT_REGISTER_DECLARE(zorconvert);

G_END_DECLS

struct _GstZorConvert {
    GstVideoFilter parent;

    // Set through the n-threads property, under the object lock.
    guint n_threads;
    // Built by the type's instance init; set_info and transform_frame run on the streaming thread.
    CFrameConverter converter;
    // The workers that convert a frame's bands with the streaming thread: started when the element
    // starts, stopped when it stops.
    CWorkerPool pool;
};
