// appsrc ! zorconvert ! appsink, fed one buffer at a time: each buffer may come with new caps, and
// the sink's allocation answer can offer buffers with padded strides.
#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

namespace gsttest {

class CConvertRig {
public:
    // sinkCaps: the appsink's caps ("video/x-raw,format=BGRx"); threads: the n-threads property,
    // or a negative value to leave it alone; element: the converter between them.
    explicit CConvertRig(const std::string& sinkCaps, int threads = -1, const char* element = "zorconvert");
    ~CConvertRig();
    CConvertRig(const CConvertRig&) = delete;
    CConvertRig& operator=(const CConvertRig&) = delete;

    // Pushes the buffer (taking it) with caps; the sample that comes out, or null once the pipeline
    // reports an error (or nothing arrives for a long while). The caller unrefs the sample.
    GstSample* Convert(GstCaps* caps, GstBuffer* buffer);
    // From the next allocation query on, offer a pool whose buffers have padded strides and a
    // video meta.
    void SetPaddedOutput(bool bPadded) { m_bPaddedOutput = bPadded; }

    // The error messages so far: "ELEMENT: message | debug".
    const std::vector<std::string>& Errors() const { return m_errors; }
    // Waits (boundedly) until an error message containing `text` has arrived from the element
    // named `from` (any element when empty). A pipeline that could not be linked has its error
    // from "parse".
    bool WaitForError(const std::string& text, const std::string& from = "");
    GstElement* Converter() const { return m_conv; }

private:
    static GstPadProbeReturn OnQuery(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void CollectErrors();

    GstElement* m_pipeline = nullptr;
    GstElement* m_src = nullptr;
    GstElement* m_conv = nullptr;
    GstElement* m_sink = nullptr;
    bool m_bPlaying = false;
    bool m_bPaddedOutput = false;
    std::vector<std::string> m_errors;
};

}  // namespace gsttest
