// What readers, writers and engines share: the description of a video stream, the frame buffer
// convention and the error every layer raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "zorconv/colour_standard.h"
#include "tools/zorconv/pixel_format.h"

// Exit codes of the tool.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// A failure with the one line the user sees ("FILE: cause") and the exit code it ends with.
struct ToolError : std::runtime_error {
    int exitCode;
    ToolError(int code, const std::string& message) : std::runtime_error(message), exitCode(code) {}
};

[[noreturn]] inline void Fail(const std::string& file, const std::string& cause, int code = kExitFailed) {
    throw ToolError(code, file.empty() ? cause : file + ": " + cause);
}

struct VideoFormat {
    PixFmt fmt = PixFmt::Rgb32;
    uint32_t width = 0, height = 0;
    // Row order of the stored frames: true when the first row in memory is the top of the picture.
    bool bTopDown = true;
    // Frame rate as a fraction; 25/1 when the source says nothing.
    uint32_t rateNum = 25, rateDen = 1;
    // Frame count when the source knows it in advance.
    bool bCountKnown = false;
    uint64_t frameCount = 0;
    // The colour standard of YUV frames, which converting them to or from RGB follows; files do
    // not store it, the command line says it.
    ColourStandard colour = kDefaultColourStandard;
};

// Frame buffers hold the rows of each plane in the order the file stores them, laid out as
// LayoutOf says: one-plane layouts with each row padded to 4 bytes (DibStride), the layout a video
// sample of the filter has; the 4:2:0 layouts as their files hold them.
inline FrameLayout LayoutOf(const VideoFormat& s) { return LayoutOf(s.fmt, s.width, s.height); }
inline uint32_t FrameStride(const VideoFormat& s) { return LayoutOf(s).plane[0].stride; }
inline size_t FrameBytes(const VideoFormat& s) { return LayoutOf(s).bytes; }

// Reverses the order of the rows of a one-plane frame buffer in place.
void FlipRows(uint8_t* pFrame, uint32_t stride, uint32_t height);

class IFrameReader {
  public:
    virtual ~IFrameReader() = default;
    virtual const VideoFormat& Format() const = 0;
    // Fills one frame buffer (FrameBytes(Format())); false at the end of the stream.
    virtual bool ReadFrame(uint8_t* pFrame) = 0;
};

class IFrameWriter {
  public:
    virtual ~IFrameWriter() = default;
    virtual void WriteFrame(const uint8_t* pFrame) = 0;
    // Completes the output. A writer destroyed without Finish removes what it wrote.
    virtual void Finish() = 0;
};
