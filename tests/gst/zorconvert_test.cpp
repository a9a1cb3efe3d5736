// zorconvert in pipelines: every caps pair byte for byte against the core at odd sizes and padded
// strides on both sides, colorimetry chosen, passed on and refused, caps refused, buffers whose
// planes do not fit, and the plane order of each format against videoconvert's lossless shuffles.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gst/convert_rig.h"
#include "gst/gst_frames.h"

namespace {

using namespace gsttest;

// Starts GStreamer once for the whole program and loads the plugin from its built path, which
// registers zorconvert so that pipelines can find it by name. A failed assertion in SetUp keeps
// the tests from running. After TearDown no GStreamer call may follow.
class GstEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(ZORCONV_GST_PLUGIN, &error);
        ASSERT_NE(plugin, nullptr) << ZORCONV_GST_PLUGIN << ": " << (error ? error->message : "?");
        // The registry holds its own reference, so dropping this one does not unload the plugin.
        gst_object_unref(plugin);
    }
    void TearDown() override { gst_deinit(); }
};
::testing::Environment* const kGst = ::testing::AddGlobalTestEnvironment(new GstEnvironment);

// The two lists differ in their last entry: RGB15 is tried as an input and RGB16 as an output.
// Each list has nine formats, which makes 81 pairs.
const GstVideoFormat kInputs[] = {GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY, GST_VIDEO_FORMAT_NV12,
                                  GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_BGR,
                                  GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_BGRA, GST_VIDEO_FORMAT_RGB15};
const GstVideoFormat kOutputs[] = {GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY, GST_VIDEO_FORMAT_NV12,
                                   GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_BGR,
                                   GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_BGRA, GST_VIDEO_FORMAT_RGB16};

// CheckPair picks from this by frame index, so the order decides which standard goes with which
// frame size.
const ColourStandard kStandards[] = {{ColourMatrix::kBt601, ColourRange::kFull},
                                     {ColourMatrix::kBt601, ColourRange::kLimited},
                                     {ColourMatrix::kBt709, ColourRange::kFull},
                                     {ColourMatrix::kBt709, ColourRange::kLimited}};

std::string StandardName(ColourStandard s) {
    return std::string(s.matrix == ColourMatrix::kBt709 ? "BT.709" : "BT.601") +
           (s.range == ColourRange::kLimited ? " limited" : " full");
}

bool IsYuv(GstVideoFormat f) { return GST_VIDEO_FORMAT_INFO_IS_YUV(gst_video_format_get_info(f)); }
const char* Name(GstVideoFormat f) { return gst_video_format_to_string(f); }

// The standard fixes matrix and range; transfer and primaries are filled in to match the matrix,
// so that the caps carry a complete colorimetry.
GstVideoColorimetry ColorimetryOf(ColourStandard s) {
    GstVideoColorimetry c;
    c.range = s.range == ColourRange::kFull ? GST_VIDEO_COLOR_RANGE_0_255 : GST_VIDEO_COLOR_RANGE_16_235;
    const bool bt709 = s.matrix == ColourMatrix::kBt709;
    c.matrix = bt709 ? GST_VIDEO_COLOR_MATRIX_BT709 : GST_VIDEO_COLOR_MATRIX_BT601;
    c.transfer = bt709 ? GST_VIDEO_TRANSFER_BT709 : GST_VIDEO_TRANSFER_BT601;
    c.primaries = bt709 ? GST_VIDEO_COLOR_PRIMARIES_BT709 : GST_VIDEO_COLOR_PRIMARIES_SMPTE170M;
    return c;
}
std::string ColorimetryText(const GstVideoColorimetry& c) {
    gchar* s = gst_video_colorimetry_to_string(&c);
    // The text may be null when there is nothing to name; g_free accepts that too.
    std::string text = s ? s : "";
    g_free(s);
    return text;
}

// Maps a buffer as a frame of the caps; unmaps on destruction.
struct MappedFrame {
    // Both are filled in by the constructor, and frame may be used only when ok is true.
    GstVideoInfo info;
    GstVideoFrame frame;
    bool ok = false;
    MappedFrame(GstCaps* caps, GstBuffer* buffer) {
        // The map is tried only after the caps have parsed, because it reads info.
        ok = gst_video_info_from_caps(&info, caps) && gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ);
    }
    // Do not copy a MappedFrame: each copy would unmap the same frame.
    ~MappedFrame() {
        if (ok)
            gst_video_frame_unmap(&frame);
    }
};

// One frame to push: its size, whether the input buffer is padded, and whether the sink offers
// padded output buffers.
struct FrameSpec {
    uint32_t w, h;
    bool padIn, padOut;
};
// Odd and even edges, a single pixel, rows longer than any kernel's block; padded strides and
// spaced planes on either side.
const FrameSpec kFrames[] = {{5, 3, false, false}, {6, 2, true, true}, {33, 7, true, false}, {1, 1, false, true}};

// Pushes each frame of kFrames through one pipeline; YUV inputs cycle through the standards, an
// RGB input to YUV takes `rgbToYuv`, which the sink's caps ask for.
void CheckPair(GstVideoFormat in, GstVideoFormat out, ColourStandard rgbToYuv) {
    const bool yuvIn = IsYuv(in), yuvOut = IsYuv(out);
    std::string sinkCaps = std::string("video/x-raw,format=") + Name(out);
    // RGB caps do not say which YUV matrix to use, so the sink has to ask for one. A YUV input
    // brings its standard in its own caps.
    if (!yuvIn && yuvOut)
        sinkCaps += ",colorimetry=" + ColorimetryText(ColorimetryOf(rgbToYuv));
    // Frames this small convert on the streaming thread whatever the setting; one thread spares
    // starting workers for every pipeline.
    CConvertRig rig(sinkCaps, 1);
    uint32_t seed = 1;
    for (size_t k = 0; k < G_N_ELEMENTS(kFrames); ++k) {
        const FrameSpec& f = kFrames[k];
        // With four frames and four standards, a YUV input meets each standard once: 5x3 in BT.601
        // full, up to 1x1 in BT.709 limited. From RGB to RGB no YUV matrix is involved, and the
        // default merely fills the argument.
        const ColourStandard s = yuvIn ? kStandards[k % 4] : yuvOut ? rgbToYuv : kDefaultColourStandard;
        SCOPED_TRACE(::testing::Message() << Name(in) << " > " << Name(out) << ' ' << f.w << 'x' << f.h
                                          << (f.padIn ? " padded in" : "") << (f.padOut ? " padded out" : "")
                                          << ' ' << StandardName(s));
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_set_format(&info, in, f.w, f.h));
        // Set before the caps are made, since the caps are what tells the element the standard.
        if (yuvIn)
            info.colorimetry = ColorimetryOf(s);
        GstCaps* caps = gst_video_info_to_caps(&info);
        GstBuffer* buffer = MakeFrameBuffer(info, f.padIn, seed++);
        // This has to come before the push. Every frame has another size than the one before, so
        // its caps are new and lead to a new allocation query, which sees the setting.
        rig.SetPaddedOutput(f.padOut);
        // Convert takes one reference; the other keeps the input alive, because the expected bytes
        // are computed from it afterwards.
        GstSample* sample = rig.Convert(caps, gst_buffer_ref(buffer));
        ASSERT_NE(sample, nullptr) << (rig.Errors().empty() ? "" : rig.Errors()[0]);
        {
            // The inner scope unmaps both frames before the sample and the buffer are released.
            MappedFrame src(caps, buffer), dst(gst_sample_get_caps(sample), gst_sample_get_buffer(sample));
            ASSERT_TRUE(src.ok && dst.ok);
            ASSERT_EQ(GST_VIDEO_FRAME_FORMAT(&dst.frame), out);
            const std::string diff = FirstDifference(PixelBytes(dst.frame), ExpectedBytes(src.frame, LayoutOf(out), s));
            EXPECT_EQ(diff, "");
            const bool passthrough = gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(rig.Converter()));
            // Equal formats must go through untouched, and anything else must really be converted.
            // When passing through, the input buffer itself comes out, so the sink's pool is not
            // checked below.
            EXPECT_EQ(passthrough, in == out);
            // The sink's pool was taken: the output planes are not where GStreamer's defaults are.
            if (f.padOut && !passthrough) {
                const GstVideoMeta* meta = gst_buffer_get_video_meta(gst_sample_get_buffer(sample));
                EXPECT_TRUE(meta && meta->offset[0] > 0);
            }
        }
        gst_sample_unref(sample);
        gst_buffer_unref(buffer);
        gst_caps_unref(caps);
    }
}

// RGB to YUV runs once for each standard, because one pipeline's sink caps ask for one
// colorimetry. That is 4 x 5 = 20 pairs four times over and the other 61 once: 141 pipelines of
// four frames each.
TEST(Zorconvert, EveryCapsPairGivesTheCoresBytes) {
    for (GstVideoFormat in : kInputs)
        for (GstVideoFormat out : kOutputs) {
            if (!IsYuv(in) && IsYuv(out))
                for (ColourStandard s : kStandards)
                    CheckPair(in, out, s);
            else
                CheckPair(in, out, kDefaultColourStandard);
        }
}

struct NegotiationCase {
    // Both strings are appended to "video/x-raw,". This one must name width and height, since the
    // test adds nothing but a framerate.
    const char* in;
    const char* sink;
    ColourStandard standard;  // of the bytes
    const char* colorimetry;  // of the output caps
};

// Checks the caps and the bytes separately: the output caps must carry the listed colorimetry, and
// the pixels must match the core's result in the listed standard. An element that announced one
// matrix and computed with another would fail.
TEST(Zorconvert, ColorimetryPicksTheStandardAndPassesTransferAndPrimaries) {
    // A numeric colorimetry reads range:matrix:transfer:primaries. In 1:3:5:1, range 1 is 0 to 255
    // and matrix 3 is BT.709; the RGB output then says 1:1:5:1, where matrix 1 is RGB and the last
    // two fields come from the input.
    static const NegotiationCase kCases[] = {
        // Without colorimetry GStreamer means limited BT.601 up to 576 rows, limited BT.709 beyond.
        {"format=YUY2,width=8,height=576", "format=BGRx", {ColourMatrix::kBt601, ColourRange::kLimited}, "1:1:16:4"},
        {"format=YUY2,width=8,height=578", "format=BGRx", {ColourMatrix::kBt709, ColourRange::kLimited}, "1:1:5:1"},
        {"format=UYVY,width=8,height=4,colorimetry=1:3:5:1", "format=BGR", {ColourMatrix::kBt709, ColourRange::kFull},
         "1:1:5:1"},
        // RGB to YUV: GStreamer's default matrix and range for the output, the input's transfer and
        // primaries; or what the sink asks for.
        {"format=BGRx,width=8,height=4,colorimetry=1:1:16:4", "format=I420", {ColourMatrix::kBt601, ColourRange::kLimited},
         "2:4:16:4"},
        {"format=BGRA,width=8,height=578", "format=NV12", {ColourMatrix::kBt709, ColourRange::kLimited}, "2:3:7:1"},
        {"format=BGR,width=8,height=4", "format=YUY2,colorimetry=1:4:0:0", {ColourMatrix::kBt601, ColourRange::kFull},
         "1:4:0:0"},
        // Between YUV formats the colorimetry stays.
        {"format=I420,width=8,height=4,colorimetry=bt709", "format=NV12", kDefaultColourStandard, "bt709"},
    };
    for (const NegotiationCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.in << " > " << c.sink);
        CConvertRig rig(std::string("video/x-raw,") + c.sink);
        GstCaps* caps = gst_caps_from_string((std::string("video/x-raw,framerate=30/1,") + c.in).c_str());
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
        GstBuffer* buffer = MakeFrameBuffer(info, false, 7);
        GstSample* sample = rig.Convert(caps, gst_buffer_ref(buffer));
        ASSERT_NE(sample, nullptr) << (rig.Errors().empty() ? "" : rig.Errors()[0]);
        GstVideoInfo got;
        ASSERT_TRUE(gst_video_info_from_caps(&got, gst_sample_get_caps(sample)));
        GstVideoColorimetry want;
        // Both sides are compared as parsed values, so a name such as bt709 and its numeric form
        // count as equal.
        ASSERT_TRUE(gst_video_colorimetry_from_string(&want, c.colorimetry));
        EXPECT_TRUE(gst_video_colorimetry_is_equal(&got.colorimetry, &want))
            << "output colorimetry " << ColorimetryText(got.colorimetry);
        {
            MappedFrame src(caps, buffer), dst(gst_sample_get_caps(sample), gst_sample_get_buffer(sample));
            ASSERT_TRUE(src.ok && dst.ok);
            // The layout comes from the output caps, but the standard comes from the table, so a
            // mistake in the negotiated caps cannot hide one in the bytes.
            EXPECT_EQ(FirstDifference(PixelBytes(dst.frame),
                                      ExpectedBytes(src.frame, LayoutOf(GST_VIDEO_FRAME_FORMAT(&dst.frame)), c.standard)),
                      "");
        }
        gst_sample_unref(sample);
        gst_buffer_unref(buffer);
        gst_caps_unref(caps);
    }
}

// No sample may come out for these caps, and the pipeline must report why. Where the element
// itself sees the caps, its message must also name the value it refused.
TEST(Zorconvert, RefusesWhatItCannotConvertExactlyWithAMessage) {
    struct Refusal {
        const char* in;
        const char* sink;
        // Text to look for in the converter's own error, or null when negotiation fails without
        // one to check.
        const char* message;  // in the element's own error; null where the caps never reach it
    };
    static const Refusal kCases[] = {
        {"format=YUY2,colorimetry=bt2020", "format=BGRx", "input colorimetry bt2020"},
        {"format=I420,colorimetry=smpte240m", "format=BGR", "input colorimetry smpte240m"},
        {"format=UYVY,colorimetry=2:2:5:4", "format=BGRA", "matrix fcc"},
        {"format=NV12,colorimetry=0:4:5:4", "format=RGB16", "range unknown"},
        {"format=BGRx", "format=NV12,colorimetry=bt2020", "output colorimetry bt2020"},
        {"format=I420,colorimetry=bt601", "format=NV12,colorimetry=bt709", "differs from output colorimetry bt709"},
        // Outside the pad templates, or a size change: refused before the element is configured.
        {"format=RGB16", "format=BGRx", nullptr},
        {"format=YUY2", "format=RGB15", nullptr},
        {"format=YUY2", "format=BGRx,width=16", nullptr},
    };
    for (const Refusal& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.in << " > " << c.sink);
        CConvertRig rig(std::string("video/x-raw,") + c.sink);
        // Every case is 8x4, which is why width=16 at the sink asks for a size change.
        GstCaps* caps =
            gst_caps_from_string((std::string("video/x-raw,width=8,height=4,framerate=30/1,") + c.in).c_str());
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
        // Convert takes the only reference; nothing is compared afterwards, so the test keeps
        // none.
        EXPECT_EQ(rig.Convert(caps, MakeFrameBuffer(info, false, 3)), nullptr);
        // The sink's caps already refuse the link when no caps of the element's output fit them.
        EXPECT_TRUE(rig.WaitForError("not-negotiated") || rig.WaitForError("could not link"));
        if (c.message) {
            // Limited to the converter, because another element's general negotiation error would
            // not show that the reason was given.
            EXPECT_TRUE(rig.WaitForError(c.message, "conv")) << (rig.Errors().empty() ? "no error" : rig.Errors()[0]);
        }
        gst_caps_unref(caps);
    }
}

// With the same format on both sides the buffer must come out with its memory and caps unchanged.
TEST(Zorconvert, SameCapsPassTheBufferThrough) {
    CConvertRig rig("video/x-raw,format=NV12");
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=NV12,width=6,height=4,framerate=30/1");
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
    // Padded on purpose: the unusual strides must not make the element fall back to copying.
    GstBuffer* buffer = MakeFrameBuffer(info, true, 5);
    GstSample* sample = rig.Convert(caps, gst_buffer_ref(buffer));
    ASSERT_NE(sample, nullptr);
    // appsrc may hand on a shallow copy; the memory is what must not have been copied.
    EXPECT_EQ(gst_buffer_peek_memory(gst_sample_get_buffer(sample), 0), gst_buffer_peek_memory(buffer, 0));
    EXPECT_TRUE(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(rig.Converter())));
    EXPECT_TRUE(gst_caps_is_equal(gst_sample_get_caps(sample), caps));
    gst_sample_unref(sample);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
}

// The element must check a video meta against the real size of the memory before converting, and
// stop with its own error instead of giving a frame.
TEST(Zorconvert, RefusesBuffersWhosePlanesLieOutsideTheirMemory) {
    // An 8x4 I420 frame takes 32 + 8 + 8 bytes; each video meta claims more than the buffer holds.
    struct Lie {
        const char* what;
        gsize size;
        gsize offset[3];
        gint stride[3];
    };
    // The chroma planes have 2 rows of 4 bytes. In the first case the last plane ends at 40 + 8 +
    // 4 = 52, past 48. In the second, luma row 3 starts at 0 - 3 x 8 = -24. In the third, plane 2
    // starts at 52. The fourth stays inside the memory, but its 8 byte luma rows are only 4 apart.
    static const Lie kLies[] = {
        {"the last plane runs past the end", 48, {0, 32, 40}, {8, 4, 8}},
        {"rows before the start", 48, {0, 32, 40}, {-8, 4, 4}},
        {"a plane starts past the end", 48, {0, 32, 52}, {8, 4, 4}},
        {"rows overlap", 48, {0, 32, 40}, {4, 4, 4}},
    };
    for (const Lie& c : kLies) {
        SCOPED_TRACE(c.what);
        CConvertRig rig("video/x-raw,format=BGRx");
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=I420,width=8,height=4,framerate=30/1");
        GstBuffer* buffer = gst_buffer_new_wrapped(g_malloc0(c.size), c.size);
        // Four entries, the length of GStreamer's own plane arrays; the frame has three planes, so
        // the last is unused.
        gsize offset[4] = {c.offset[0], c.offset[1], c.offset[2], 0};
        gint stride[4] = {c.stride[0], c.stride[1], c.stride[2], 0};
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_I420, 8, 4, 3, offset,
                                       stride);
        // The buffer is handed over here and must not be released again below.
        EXPECT_EQ(rig.Convert(caps, buffer), nullptr);
        // An error from another element does not count: the converter has to be the one that
        // refuses.
        EXPECT_TRUE(rig.WaitForError("", "conv")) << (rig.Errors().empty() ? "no error" : rig.Errors()[0]);
        gst_caps_unref(caps);
    }
}

// Shuffles that lose nothing give the same bytes from videoconvert: a check of where each format's
// planes and samples lie that does not go through our own reading of them.
TEST(Zorconvert, LosslessShufflesAgreeWithVideoconvert) {
    // A conversion that just moves samples, without matrix or resampling, so two correct
    // converters cannot differ by rounding.
    struct Shuffle {
        GstVideoFormat in, out;
        uint32_t w, h;
    };
    // The 4:2:0 pairs are also tried at the odd size 7x5. The packed pairs keep the even width 6,
    // so that each row ends with a whole pair and there is no edge to fill. Going to BGR drops the
    // fourth byte, which leaves nothing of it to compare.
    static const Shuffle kShuffles[] = {
        {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, 7, 5}, {GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_NV12, 7, 5},
        {GST_VIDEO_FORMAT_NV12, GST_VIDEO_FORMAT_I420, 7, 5}, {GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_I420, 6, 4},
        {GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY, 6, 3}, {GST_VIDEO_FORMAT_UYVY, GST_VIDEO_FORMAT_YUY2, 6, 3},
        {GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_BGR, 5, 3},  {GST_VIDEO_FORMAT_BGRA, GST_VIDEO_FORMAT_BGR, 5, 3},
    };
    for (const Shuffle& c : kShuffles) {
        SCOPED_TRACE(::testing::Message() << Name(c.in) << " > " << Name(c.out));
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_set_format(&info, c.in, c.w, c.h));
        GstCaps* caps = gst_video_info_to_caps(&info);
        GstBuffer* buffer = MakeFrameBuffer(info, false, 11);
        const std::string sinkCaps = std::string("video/x-raw,format=") + Name(c.out);
        // Holds copies of the pixels, because each rig and its sample are gone before the two
        // results are compared.
        PlaneBytes bytes[2];
        const char* const kElements[2] = {"zorconvert", "videoconvert"};
        for (int e = 0; e < 2; ++e) {
            // The negative thread count leaves the n-threads property of either element as it is.
            CConvertRig rig(sinkCaps, -1, kElements[e]);
            // Both elements get the same input; each round hands over one reference, and the
            // test's own is released after the loop.
            GstSample* sample = rig.Convert(caps, gst_buffer_ref(buffer));
            ASSERT_NE(sample, nullptr) << kElements[e];
            {
                MappedFrame dst(gst_sample_get_caps(sample), gst_sample_get_buffer(sample));
                ASSERT_TRUE(dst.ok);
                // Taking pixels without padding means the two elements may choose different
                // strides.
                bytes[e] = PixelBytes(dst.frame);
            }
            gst_sample_unref(sample);
        }
        EXPECT_EQ(FirstDifference(bytes[0], bytes[1]), "");
        gst_buffer_unref(buffer);
        gst_caps_unref(caps);
    }
}

// Frames large enough to be split into bands: every thread count gives the core's bytes, an odd
// width's edge and an odd height's last 4:2:0 block included.
TEST(Zorconvert, LargeFramesGiveTheCoresBytesWithAnyThreadCount) {
    struct Large {
        GstVideoFormat in, out;
        uint32_t w, h;
    };
    // The second case combines both edges: 1281 columns with a packed input are expected as 1282
    // cut back, and the last of 723 rows has a 4:2:0 chroma row to itself. The third covers the
    // alpha bytes, which must be 255 in every band.
    static const Large kFramesToSplit[] = {{GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_BGRA, 1280, 720},
                                           {GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_NV12, 1281, 723},
                                           {GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_BGRA, 1280, 720}};
    // The caps keep GStreamer's default colorimetry, and above 576 rows that is limited BT.709 for
    // YUV, so the expected bytes use the same.
    const ColourStandard hd = {ColourMatrix::kBt709, ColourRange::kLimited};
    for (int threads : {1, 3, 0})
        for (const Large& c : kFramesToSplit) {
            SCOPED_TRACE(::testing::Message() << Name(c.in) << " > " << Name(c.out) << ' ' << c.w << 'x' << c.h
                                              << ", n-threads " << threads);
            CConvertRig rig(std::string("video/x-raw,format=") + Name(c.out), threads);
            GstVideoInfo info;
            ASSERT_TRUE(gst_video_info_set_format(&info, c.in, c.w, c.h));
            GstCaps* caps = gst_video_info_to_caps(&info);
            // The seed depends on the thread count, so the padding changes as well: plane 0 starts
            // at byte 1, 3 or 7 for 1, 3 or 0 threads.
            GstBuffer* buffer = MakeFrameBuffer(info, true, uint32_t(threads) + 20);
            GstSample* sample = rig.Convert(caps, gst_buffer_ref(buffer));
            ASSERT_NE(sample, nullptr) << (rig.Errors().empty() ? "" : rig.Errors()[0]);
            {
                MappedFrame src(caps, buffer), dst(gst_sample_get_caps(sample), gst_sample_get_buffer(sample));
                ASSERT_TRUE(src.ok && dst.ok);
                EXPECT_EQ(FirstDifference(PixelBytes(dst.frame), ExpectedBytes(src.frame, LayoutOf(c.out), hd)), "");
            }
            // 99 is none of the values tried, so a read that leaves the variable alone is noticed.
            guint set = 99;
            g_object_get(rig.Converter(), "n-threads", &set, nullptr);
            EXPECT_EQ(set, guint(threads));
            gst_sample_unref(sample);
            gst_buffer_unref(buffer);
            gst_caps_unref(caps);
        }
}

// Looks the element up by name, as a pipeline would, and checks that the factory belongs to the
// plugin file of this build rather than to another copy on the system.
TEST(Zorconvert, IsFoundWithItsPadsFromThisBuildTree) {
    GstElementFactory* factory = gst_element_factory_find("zorconvert");
    ASSERT_NE(factory, nullptr);
    GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory));
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(gst_plugin_get_filename(plugin), ZORCONV_GST_PLUGIN);
    // One template for the sink pad and one for the source pad.
    EXPECT_EQ(gst_element_factory_get_num_pad_templates(factory), 2u);
    GstElement* e = gst_element_factory_create(factory, nullptr);
    // Starts from a value other than the expected default of 0, so that the check cannot pass
    // without the property being read.
    guint threads = 99;
    g_object_get(e, "n-threads", &threads, nullptr);
    EXPECT_EQ(threads, 0u);
    gst_object_unref(e);
    gst_object_unref(plugin);
    gst_object_unref(factory);
}

}  // namespace
