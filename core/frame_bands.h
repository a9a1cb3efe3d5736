// Frames in bands of whole rows, so that several threads can convert one frame with its own
// converter. A band is a sub-frame: source and destination pointers moved by whole rows, the band's
// height, the frame's width and strides. Row r of the source always lands in the destination row
// the whole-frame call would put it in, so the bands together write exactly the bytes of one call.
//
// The splitter knows rows only; a layout whose chroma rows serve two picture rows asks for bands of
// whole 2-row blocks and moves its plane pointers itself.
#pragma once

#include <cstdint>

#include "core/convert_fn.h"
#include "core/worker_pool.h"

// Rows [first, first + count) of a frame's source.
struct RowBand {
    uint32_t first;
    uint32_t count;
};

// Band `index` of `bands` bands over `height` rows cut on whole blocks of `block` rows: consecutive,
// covering every row once, sizes differing by at most one block (only a last partial block makes a
// band shorter). With more bands than blocks some bands are empty; 0 bands or a 0 block count as 1.
RowBand FrameBand(uint32_t height, uint32_t bands, uint32_t index, uint32_t block = 1);

// One frame for a packed-layout converter, with the arguments a whole-frame call gets. bFlip tells
// that the converter puts source row r into destination row height - 1 - r.
struct FrameJob {
    ConvertFn pfnConvert;
    bool bFlip;
    const uint8_t* pSrc;
    uint32_t width;
    uint32_t height;
    int32_t srcStride;
    uint8_t* pDst;
    int32_t dstStride;
};

// Converts one band of the frame: its source rows, into the destination rows the whole frame puts
// them in. An empty band touches nothing.
void ConvertBand(const FrameJob& job, RowBand band);

// Below this many bytes (read plus written) per band a frame converts as fast or faster on one
// thread than split: waking the workers and joining them costs what the band saves. Measured with
// bench/threads_bench.cpp: a 640x480 YUY2 or RGB32 frame (1.8 MB) gains at no thread count, 1280x720
// (5.5 MB) gains from 2 threads on, the more so with bands near this size.
constexpr uint64_t kMinBandBytes = 1024 * 1024;

// The automatic thread count stops here: the conversions are bound by memory bandwidth, and beyond
// this many threads a 4K frame converts no faster (bench/threads_bench.cpp: YUY2 to RGB32 and back
// take 0.28 to 0.38 of the one-thread time with 8 threads, no less with 12 or 15).
constexpr uint32_t kAutomaticThreadCap = 8;

// How many bands are worth it for a frame of `height` rows whose rows take `rowBytes` bytes read plus
// written, with `threads` threads (the caller's included): at least minBandBytes each, at most one a
// thread and one a block of rows; 1 means converting on the calling thread.
uint32_t UsefulBands(uint32_t height, uint64_t rowBytes, uint32_t threads, uint32_t block = 1,
                     uint64_t minBandBytes = kMinBandBytes);

// Converts the frame in `bands` bands on the pool (the calling thread works too) and returns when the
// whole frame is done; one band, or a pool without workers, is one direct call.
void ConvertInBands(CWorkerPool* pPool, const FrameJob& job, uint32_t bands);
