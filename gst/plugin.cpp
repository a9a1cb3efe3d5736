// The plugin libgstzorconv: one element, zorconvert.
#include <gst/gst.h>

#include "gst/zorconvert.h"

#ifndef ZORCONV_VERSION_STRING
// Used only when the build defines no version.
#define ZORCONV_VERSION_STRING "0"
#endif

// A false result makes GStreamer reject the plugin at load.
static gboolean plugin_init(GstPlugin* plugin) { return GST_ELEMENT_REGISTER(zorconvert, plugin); }

// GST_PLUGIN_DEFINE reads PACKAGE, so it must be defined first.
#define PACKAGE "zorconv"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zorconv,
                  "Bit-exact conversion between YUV and RGB raw video formats", plugin_init, ZORCONV_VERSION_STRING,
                  GST_LICENSE_UNKNOWN, "ZorConv", "https://zorconv.invalid/")
