// The two ends of a pipeline as its user supplies them: what fills a frame into the source's
// sample, and what takes a converted frame out of the sink's sample. Both run on the pipeline's
// own threads; either may throw, which ends the stream with that failure (see CStreamStatus).
// A pipeline without the filter module in its middle converts through an IFrameConverter.
#pragma once

#include <cstddef>
#include <cstdint>

class IFrameProducer {
public:
    virtual ~IFrameProducer() = default;
    // Fills the next frame into pBuffer, which holds cbBuffer bytes, and returns the frame's length
    // in bytes; 0 ends the stream.
    virtual size_t ProduceFrame(uint8_t* pBuffer, size_t cbBuffer) = 0;
};

class IFrameConsumer {
public:
    virtual ~IFrameConsumer() = default;
    // Takes one frame of cbData bytes. The buffer is the sink's until this returns, so the consumer
    // may rearrange it in place.
    virtual void ConsumeFrame(uint8_t* pData, size_t cbData) = 0;
};

class IFrameConverter {
public:
    virtual ~IFrameConverter() = default;
    // Converts one frame from pIn into pOut, which hold at least the sizes the converter filter
    // was created with. Runs on the streaming thread; throws nothing.
    virtual void ConvertFrame(const uint8_t* pIn, uint8_t* pOut) = 0;
};
