// Frames through source -> conversion filter -> sink: converted as the core converts them, in
// order, in the pipeline's own reused buffers, reading overlapping writing; a failure on any
// thread ends the stream with that failure and stops cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/core.h"
#include "filter/conv_filter.h"
#include "pipeline/com_ptr.h"
#include "pipeline/converter_filter.h"
#include "pipeline/file_sink.h"
#include "pipeline/file_source.h"
#include "pipeline/graph.h"
#include "pipeline/pool_allocator.h"
#include "pipeline/video_type.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Generous: only a broken pipeline takes this long, and then the test fails instead of hanging.
constexpr unsigned kLongWaitMs = 20000;

// The frame number shifts the whole pattern, so swapped or repeated neighbouring frames differ. i
// * 7 alone repeats every 256 bytes; the last term adds 1 for each further 512 bytes, so byte 512
// of frame 1 is 3584 + 31 + 1 = 3616, cut to 32, where byte 0 is 31.
uint8_t PatternByte(size_t frame, size_t i)
{
    return uint8_t(i * 7 + frame * 31 + (i >> 9));
}

// Frames of a pattern, with a fault to inject at one frame.
class CTestProducer : public IFrameProducer {
public:
    // Throw raises an exception out of ProduceFrame; Oversize returns a byte count one above the
    // buffer's size without writing anything.
    enum class Fault { None, Throw, Oversize };
    CTestProducer(size_t frames, size_t cbFrame, Fault fault = Fault::None, size_t faultAt = 0)
        : m_frames(frames), m_cbFrame(cbFrame), m_fault(fault), m_faultAt(faultAt)
    {
    }

    // Returns the number of bytes written, with 0 for the end of the stream. The fault is tested
    // before the end, so it strikes at its own index whatever the frame count is.
    size_t ProduceFrame(uint8_t* pBuffer, size_t cbBuffer) override
    {
        // Calls are counted, not frames delivered: a source that reads 12 frames to their end asks
        // 13 times, and the call with n = 12 gets the 0.
        const size_t n = m_asked++;
        {
            // Taking the mutex after the increment also protects the wake-up. A waiter that saw
            // the old count holds the mutex until it sleeps, so the notify below cannot fall
            // between its check and its sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_buffers.insert(pBuffer);
        }
        m_cv.notify_all();
        if (m_fault != Fault::None && n == m_faultAt) {
            if (m_fault == Fault::Throw)
                throw std::runtime_error("producer fault");
            return cbBuffer + 1;
        }
        if (n >= m_frames)
            return 0;
        if (cbBuffer < m_cbFrame)
            throw std::runtime_error("buffer too small");
        for (size_t i = 0; i < m_cbFrame; ++i)
            pBuffer[i] = PatternByte(n, i);
        return m_cbFrame;
    }

    // Waits until the source has asked for frame n (counting from 0).
    bool WaitAsked(size_t n)
    {
        // Asking for frame n raises the count to n + 1, hence the strict comparison: WaitAsked(2)
        // returns once the count is 3. On a timeout the result is false.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(kLongWaitMs), [&] { return m_asked.load() > n; });
    }
    std::set<const uint8_t*> Buffers()
    {
        // The set is copied under the lock, so the caller can walk it while a source may still be
        // adding to it.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_buffers;
    }

private:
    const size_t m_frames, m_cbFrame;
    const Fault m_fault;
    const size_t m_faultAt;
    std::atomic<size_t> m_asked{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::set<const uint8_t*> m_buffers;
};

// Keeps a copy of every frame and the buffer it came in.
class CTestConsumer : public IFrameConsumer {
public:
    // A frame that makes this throw is not stored, so the frame count stays at m_throwAt and any
    // further call would throw again and raise m_throws. That is how the failure test notices a
    // consumer called after its failure.
    void ConsumeFrame(uint8_t* pData, size_t cbData) override
    {
        // The hook runs on the thread that delivers the frame and holds it up until it returns;
        // with no frame stored yet, it comes before the first one is kept.
        if (m_pBeforeFirst && m_frames.empty())
            m_pBeforeFirst();
        if (m_throwAt >= 0 && m_frames.size() == size_t(m_throwAt)) {
            ++m_throws;
            throw std::runtime_error("consumer fault");
        }
        // The bytes are copied because the pipeline reuses the buffer for later frames; only its
        // address is remembered beside them.
        m_frames.emplace_back(pData, pData + cbData);
        m_buffers.insert(pData);
    }

    // No lock guards these members, so a test reads them after the stream has ended or been
    // stopped, not while frames arrive.
    std::vector<Bytes> m_frames;
    std::set<const uint8_t*> m_buffers;
    // A negative m_throwAt means no fault; otherwise it is the index, from 0, of the frame to fail
    // on.
    int m_throwAt = -1, m_throws = 0;
    std::function<void()> m_pBeforeFirst;
};

// A new CUnknown object starts with a count of zero, and the interface query takes the first
// reference. If creation reports an error no reference exists yet, so the object is deleted
// directly; deleting null is harmless. The result may be null, which Rig::Build turns into
// E_OUTOFMEMORY.
ComPtr<IBaseFilter> NewConvFilter()
{
    HRESULT hr = S_OK;
    CUnknown* pUnk = CConvFilter::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    if (pUnk && SUCCEEDED(hr))
        pUnk->NonDelegatingQueryInterface(IID_IBaseFilter, filter.OutVoid());
    else
        delete pUnk;
    return filter;
}

// source -> filter -> sink in one graph, frames of the given layouts; the RGB heights carry the
// row order.
struct Rig {
    // Declared first so that it is destroyed last: the graph, the source and the sink are all
    // given its address. The producer, consumer and converter are passed in as plain pointers, so
    // a test has to declare them before its Rig.
    CStreamStatus status;
    std::unique_ptr<CPipelineGraph> graph;
    ComPtr<CFileSource> source;
    ComPtr<CFileSink> sink;
    ComPtr<IBaseFilter> filter;

    // pConverter: the pipeline's converter filter over it in the middle, in place of the module's.
    HRESULT Build(IFrameProducer* pProducer, IFrameConsumer* pConsumer, const GUID& subIn, const GUID& subOut,
                  LONG width, LONG hIn, LONG hOut, IFrameConverter* pConverter = nullptr)
    {
        CMediaType mtIn, mtOut;
        HRESULT hr = MakePipelineVideoType(subIn, width, hIn, 400000, &mtIn);
        if (SUCCEEDED(hr))
            hr = MakePipelineVideoType(subOut, width, hOut, 400000, &mtOut);
        if (FAILED(hr))
            return hr;
        graph = std::make_unique<CPipelineGraph>(&status);
        if (pConverter) {
            ComPtr<CConverterFilter> converter;
            if (FAILED(hr = CConverterFilter::Create(mtIn, mtOut, pConverter, converter.Out())))
                return hr;
            // Detach moves the one reference over to the base interface pointer; the local
            // converter no longer owns it and releases nothing when it goes out of scope.
            filter = ComPtr<IBaseFilter>(converter.Detach());
        } else {
            filter = NewConvFilter();
        }
        if (!filter)
            return E_OUTOFMEMORY;
        // The && chain of the other steps is an || here: if the source fails, the sink is not
        // created and hr keeps the source's error.
        if (FAILED(hr = CFileSource::Create(mtIn, 400000, pProducer, &status, source.Out())) ||
            FAILED(hr = CFileSink::Create(mtOut, pConsumer, &status, sink.Out())))
            return hr;
        graph->AddFilter(source.Get(), L"source");
        graph->AddFilter(filter.Get(), L"filter");
        graph->AddFilter(sink.Get(), L"sink");
        // Both pins are looked up before either connection is made, while they are still free.
        ComPtr<IPin> fin(FindFreePin(filter.Get(), PINDIR_INPUT)), fout(FindFreePin(filter.Get(), PINDIR_OUTPUT));
        if (FAILED(hr = graph->ConnectDirect(source->OutputPin(), fin.Get(), nullptr)))
            return hr;
        return graph->ConnectDirect(fout.Get(), sink->InputPin(), nullptr);
    }
    // The status is told of the stop before the filters are, so that the shutdown is already
    // announced while they wind down. Calling this again is fine: some tests stop the rig
    // themselves and the destructor does it once more. The graph is null if Build failed early.
    void Stop()
    {
        status.BeginStop();
        if (graph) {
            EXPECT_EQ(graph->Stop(), S_OK);
        }
    }
    // Streaming has to end while every member still exists. Dropping the graph next lets it
    // release its filters before the rig's own references and the status go.
    ~Rig()
    {
        Stop();
        graph.reset();
    }
};

// What the core makes of frame n of the pattern.
Bytes Expected(size_t n, const SubtypeId& in, const SubtypeId& out, bool bSame, uint32_t width, uint32_t height,
               size_t cbIn, size_t cbOut)
{
    // The output starts as zeros and the test compares whole frames, so a byte the converter
    // leaves alone, such as row padding, is expected to be 0.
    Bytes src(cbIn), dst(cbOut, 0);
    for (size_t i = 0; i < cbIn; ++i)
        src[i] = PatternByte(n, i);
    // Both set-up calls are made on every use, so the expected bytes do not depend on a filter
    // having run before.
    InitColourTables();
    SelectRowCopy();
    ConvertFn pfn = FindConverter(in, out, bSame);
    // The stride is the frame size divided by the rows, which holds for packed layouts with equal
    // rows: RGB24 at 33 x 5 has 99 bytes of pixels padded to 100, so 500 / 5 gives 100. The pair
    // must have a converter, as the pointer is called unchecked.
    pfn(src.data(), width, height, int32_t(cbIn / height), dst.data(), int32_t(cbOut / height));
    return dst;
}

// subIn and idIn, like subOut and idOut, have to name the same format, since the pipeline gets the
// first and the core the second. bSame says whether both sides store their rows in the same order:
// a positive RGB height is bottom-up, so YUY2 to RGB32 with height 8 is false, and RGB32 with
// height -8 to YUY2 is true.
struct StreamCase {
    const char* name;
    GUID subIn, subOut;
    SubtypeId idIn, idOut;
    LONG width, hIn, hOut;
    bool bSame;
};

// YUY2 is top-down whatever its height says; an odd RGB24 width pads every row.
const StreamCase kStreamCases[] = {
    {"yuy2 to bottom-up rgb32", MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32, kSubtypeYuy2, kSubtypeRgb32, 64, 8, 8, false},
    {"top-down rgb32 to yuy2", MEDIASUBTYPE_RGB32, MEDIASUBTYPE_YUY2, kSubtypeRgb32, kSubtypeYuy2, 64, -8, 8, true},
    {"padded rgb24 flipped", MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24, kSubtypeRgb24, kSubtypeRgb24, 33, 5, -5, false},
};

// A stand-in for the core's converters: output byte i is input byte i mod cbIn, inverted.
class CTestConverter : public IFrameConverter {
public:
    CTestConverter(size_t cbIn, size_t cbOut) : m_cbIn(cbIn), m_cbOut(cbOut) {}
    // No lengths are passed in, so the caller has to guarantee m_cbIn readable and m_cbOut
    // writable bytes. The filter test at the end checks that short samples are turned away before
    // they get here.
    void ConvertFrame(const uint8_t* pIn, uint8_t* pOut) override
    {
        // The modulo fills an output larger than the input: with 147 bytes in, output byte 147 is
        // input byte 0 inverted, which is 255 for frame 0.
        for (size_t i = 0; i < m_cbOut; ++i)
            pOut[i] = uint8_t(~pIn[i % m_cbIn]);
        ++m_calls;
    }
    // Works out the same result straight from the pattern, without the frame's buffer, so an input
    // overwritten before its conversion would show as a difference.
    static Bytes Of(size_t n, size_t cbIn, size_t cbOut)
    {
        Bytes b(cbOut);
        for (size_t i = 0; i < cbOut; ++i)
            b[i] = uint8_t(~PatternByte(n, i % cbIn));
        return b;
    }
    const size_t m_cbIn, m_cbOut;
    // Atomic because conversions are counted on a streaming thread and read by the test's thread.
    std::atomic<int> m_calls{0};
};

} // namespace

TEST(PipelineVideoType, SizesTheCoreOnlyLayoutsAsTheirFilesHoldThem)
{
    struct SizeCase {
        const char* name;
        GUID subtype;
        LONG width, height;
        // Zero marks a subtype that has no size, for which making a media type must fail.
        uint64_t bytes;
        WORD bits;
    };
    // 4:2:0 planes are unpadded with ceil(w/2) x ceil(h/2) chroma; the height's sign does not count.
    const SizeCase kCases[] = {
        {"nv12 13x7", MEDIASUBTYPE_NV12, 13, 7, 13 * 7 + 2 * 7 * 4, 12},
        {"i420 13x-7", MEDIASUBTYPE_I420, 13, -7, 13 * 7 + 2 * 7 * 4, 12},
        {"yv12 1x1", MEDIASUBTYPE_YV12, 1, 1, 3, 12},
        {"i420 64x2", MEDIASUBTYPE_I420, 64, 2, 64 * 2 + 2 * 32, 12},
        {"uyvy 6x2", MEDIASUBTYPE_UYVY, 6, 2, 24, 16},
        {"unknown", MEDIASUBTYPE_NULL, 6, 2, 0, 0},
    };
    for (const SizeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // NV12 at 13 x 7 has 91 luma bytes and two chroma values for each of 7 x 4 blocks, 56
        // bytes, which makes 147. The I420 row with height -7 must give the same.
        EXPECT_EQ(PipelineFrameBytes(c.subtype, c.width, c.height), c.bytes);
        // For 4:2:0 this is an average: 8 bits of luma and two 8-bit chroma values shared by four
        // pixels give 8 + 16 / 4 = 12.
        EXPECT_EQ(PipelineBitCount(c.subtype), c.bits);
        CMediaType mt;
        if (c.bytes == 0) {
            EXPECT_EQ(MakePipelineVideoType(c.subtype, c.width, c.height, 400000, &mt), E_INVALIDARG);
            continue;
        }
        ASSERT_EQ(MakePipelineVideoType(c.subtype, c.width, c.height, 400000, &mt), S_OK);
        EXPECT_EQ(mt.GetSampleSize(), c.bytes);
        const BITMAPINFOHEADER& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
        // In a subtype GUID built from a FOURCC, the first field is the code itself, and the
        // bitmap header has to carry the same one.
        EXPECT_EQ(bih.biCompression, c.subtype.Data1) << "the FOURCC";
        EXPECT_EQ(bih.biSizeImage, c.bytes);
    }
}

// Sets COM up on the test's thread. The filters and graphs are locals of the test body, so they
// are released before TearDown closes COM again.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(PipelineTest, ConvertsEveryFrameInOrderInReusedBuffers)
{
    constexpr size_t kFrames = 12;
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.name);
        const size_t cbIn = size_t(PipelineFrameBytes(c.subIn, c.width, c.hIn));
        const size_t cbOut = size_t(PipelineFrameBytes(c.subOut, c.width, c.hOut));
        CTestProducer producer(kFrames, cbIn);
        CTestConsumer consumer;
        {
            // The inner scope destroys the rig, and so stops the graph, before the consumer's
            // frames and buffers are read.
            Rig rig;
            ASSERT_EQ(rig.Build(&producer, &consumer, c.subIn, c.subOut, c.width, c.hIn, c.hOut), S_OK);
            ASSERT_EQ(rig.graph->Run(), S_OK);
            ASSERT_EQ(rig.status.Wait(kLongWaitMs), CStreamStatus::State::Completed);
            // Only real frames count here; the end of the stream adds nothing to the 12.
            EXPECT_EQ(rig.status.Consumed(), kFrames);
        }
        ASSERT_EQ(consumer.m_frames.size(), kFrames);
        // The core takes a positive row count; the direction is already in bSame, so the sign is
        // dropped.
        const uint32_t height = uint32_t(c.hIn < 0 ? -c.hIn : c.hIn);
        for (size_t n = 0; n < kFrames; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(consumer.m_frames[n],
                      Expected(n, c.idIn, c.idOut, c.bSame, uint32_t(c.width), height, cbIn, cbOut));
        }
        // A handful of buffers serve the whole stream, and each frame is read into one buffer and
        // written from another: nothing is copied in between.
        const std::set<const uint8_t*> in = producer.Buffers();
        // Two different input buffers at least: one buffer used over and over would mean that
        // reading waits for the conversion each time.
        EXPECT_GE(in.size(), 2u);
        EXPECT_LE(in.size(), size_t(CPoolAllocator::kMinBuffers));
        EXPECT_GE(consumer.m_buffers.size(), 1u);
        EXPECT_LE(consumer.m_buffers.size(), size_t(CPoolAllocator::kMinBuffers));
        // The two sets must not share an address. A shared one would mean that a frame was
        // converted in place or that both connections use the same pool.
        for (const uint8_t* p : consumer.m_buffers)
            EXPECT_EQ(in.count(p), 0u);
    }
}

TEST_F(PipelineTest, ReadsAheadWhileTheWriterIsBusy)
{
    // The consumer holds its first frame until the source has been asked for the third: with
    // reading and writing on one thread that would never happen.
    const size_t cbIn = size_t(PipelineFrameBytes(MEDIASUBTYPE_YUY2, 16, 4));
    CTestProducer producer(6, cbIn);
    CTestConsumer consumer;
    bool bReadAhead = false;
    // WaitAsked(2) is met by the third call to the producer, while the writer is still held in its
    // first frame. It gives up after kLongWaitMs, so a pipeline without read-ahead fails the check
    // below instead of blocking forever.
    consumer.m_pBeforeFirst = [&] { bReadAhead = producer.WaitAsked(2); };
    Rig rig;
    ASSERT_EQ(rig.Build(&producer, &consumer, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32, 16, 4, 4), S_OK);
    ASSERT_EQ(rig.graph->Run(), S_OK);
    ASSERT_EQ(rig.status.Wait(kLongWaitMs), CStreamStatus::State::Completed);
    EXPECT_TRUE(bReadAhead);
    EXPECT_EQ(consumer.m_frames.size(), 6u);
}

TEST_F(PipelineTest, AFailureOnAnyThreadEndsTheStreamWithThatFailure)
{
    struct FailCase {
        const char* name;
        CTestProducer::Fault fault;
        // The index of the frame on which the consumer throws, or -1 for no fault there.
        int consumerThrowAt;
        // A part of the message to look for, not the whole of it, so the pipeline may add words of
        // its own around it.
        const char* what;
    };
    const FailCase kCases[] = {
        {"the producer throws", CTestProducer::Fault::Throw, -1, "producer fault"},
        {"the producer claims more than its buffer", CTestProducer::Fault::Oversize, -1, "larger than its buffer"},
        {"the consumer throws", CTestProducer::Fault::None, 2, "consumer fault"},
    };
    const size_t cbIn = size_t(PipelineFrameBytes(MEDIASUBTYPE_RGB24, 7, 3));
    for (const FailCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A producer fault strikes at the fourth call, after frames 0 to 2 have been handed over.
        // In the row without a producer fault the 3 has no effect.
        CTestProducer producer(50, cbIn, c.fault, 3);
        CTestConsumer consumer;
        consumer.m_throwAt = c.consumerThrowAt;
        Rig rig;
        ASSERT_EQ(rig.Build(&producer, &consumer, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, 7, 3, 3), S_OK);
        ASSERT_EQ(rig.graph->Run(), S_OK);
        ASSERT_EQ(rig.status.Wait(kLongWaitMs), CStreamStatus::State::Failed);
        std::string what;
        try {
            // The failure is kept as an exception pointer; throwing it again here is the way to
            // read the message of an error raised on another thread.
            std::rethrow_exception(rig.status.Failure());
        } catch (const std::exception& e) {
            what = e.what();
        }
        EXPECT_NE(what.find(c.what), std::string::npos) << what;
        // Stopping first keeps the streaming threads from touching the consumer while its fields
        // are checked.
        rig.Stop();
        // Nothing is consumed after a failure, and a failing consumer is not called again.
        EXPECT_LE(consumer.m_frames.size(), 3u);
        EXPECT_LE(consumer.m_throws, 1);
    }
}

TEST_F(PipelineTest, StopsInTheMiddleOfAStreamAndRunsAgain)
{
    const size_t cbIn = size_t(PipelineFrameBytes(MEDIASUBTYPE_RGB32, 8, 2));
    // With SIZE_MAX frames the producer does not run out, so the stream can only end through the
    // stop under test.
    CTestProducer producer(SIZE_MAX, cbIn);
    CTestConsumer consumer;
    Rig rig;
    ASSERT_EQ(rig.Build(&producer, &consumer, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, 8, 2, 2), S_OK);
    ASSERT_EQ(rig.graph->Run(), S_OK);
    EXPECT_TRUE(rig.status.WaitConsumed(5, kLongWaitMs));
    rig.Stop();
    // A stop that was asked for is neither the end of the stream nor a failure, so the state stays
    // Running.
    EXPECT_EQ(rig.status.Current(), CStreamStatus::State::Running);
    // The same graph streams again after a stop.
    const size_t before = consumer.m_frames.size();
    // The status has been through a stop and has to be reset before the next Run. The wait for 3
    // must then count from here: if the earlier frames still counted, it could return at once and
    // the check against before + 3 would come too early.
    rig.status.Reset();
    ASSERT_EQ(rig.graph->Run(), S_OK);
    EXPECT_TRUE(rig.status.WaitConsumed(3, kLongWaitMs));
    rig.Stop();
    EXPECT_GE(consumer.m_frames.size(), before + 3);
}

TEST_F(PipelineTest, AConversionTheFilterCannotStreamFailsToRun)
{
    // The filter connects RGB555 output but has no converter for it.
    CTestProducer producer(1, size_t(PipelineFrameBytes(MEDIASUBTYPE_RGB32, 4, 2)));
    CTestConsumer consumer;
    Rig rig;
    // Connecting must succeed here: the missing conversion comes to light when the graph is run,
    // and no frame may reach the consumer.
    ASSERT_EQ(rig.Build(&producer, &consumer, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB555, 4, 2, 2), S_OK);
    EXPECT_EQ(rig.graph->Run(), E_FAIL);
    EXPECT_TRUE(consumer.m_frames.empty());
}

TEST_F(PipelineTest, TheConverterFilterConvertsInThePlaceOfTheModulesFilter)
{
    // An odd NV12 frame (147 bytes) to a bottom-up RGB32 frame, as a conversion on the core runs.
    constexpr size_t kFrames = 9;
    const size_t cbIn = size_t(PipelineFrameBytes(MEDIASUBTYPE_NV12, 13, 7));
    const size_t cbOut = size_t(PipelineFrameBytes(MEDIASUBTYPE_RGB32, 13, 7));
    ASSERT_EQ(cbIn, 147u);
    CTestProducer producer(kFrames, cbIn);
    CTestConsumer consumer;
    // The RGB32 frame has 13 * 4 * 7 = 364 bytes, so the converter goes through the 147 input
    // bytes twice and then uses the first 70 again.
    CTestConverter converter(cbIn, cbOut);
    {
        Rig rig;
        ASSERT_EQ(rig.Build(&producer, &consumer, MEDIASUBTYPE_NV12, MEDIASUBTYPE_RGB32, 13, 7, 7, &converter), S_OK);
        ASSERT_EQ(rig.graph->Run(), S_OK);
        ASSERT_EQ(rig.status.Wait(kLongWaitMs), CStreamStatus::State::Completed);
    }
    // One call for each frame: the end of the stream must not cause a conversion.
    EXPECT_EQ(converter.m_calls.load(), int(kFrames));
    ASSERT_EQ(consumer.m_frames.size(), kFrames);
    for (size_t n = 0; n < kFrames; ++n)
        EXPECT_EQ(consumer.m_frames[n], CTestConverter::Of(n, cbIn, cbOut)) << "frame " << n;
    // Read into the source's buffers, converted into the sink's: nothing copied in between.
    const std::set<const uint8_t*> in = producer.Buffers();
    EXPECT_LE(in.size(), size_t(CPoolAllocator::kMinBuffers));
    EXPECT_LE(consumer.m_buffers.size(), size_t(CPoolAllocator::kMinBuffers));
    for (const uint8_t* p : consumer.m_buffers)
        EXPECT_EQ(in.count(p), 0u);
}

TEST_F(PipelineTest, TheConverterFilterTakesItsOwnTypesAndWholeFramesOnly)
{
    // I420 at 5 x 3 takes 15 + 2 * 3 * 2 = 27 bytes; an RGB24 row is 15 bytes padded to 16, so
    // that frame takes 48.
    const size_t cbIn = size_t(PipelineFrameBytes(MEDIASUBTYPE_I420, 5, 3));
    const size_t cbOut = size_t(PipelineFrameBytes(MEDIASUBTYPE_RGB24, 5, 3));
    CTestConverter converter(cbIn, cbOut);
    CMediaType mtIn, mtOut, mtOther;
    ASSERT_EQ(MakePipelineVideoType(MEDIASUBTYPE_I420, 5, 3, 400000, &mtIn), S_OK);
    // The height's sign leaves the size at 48 but belongs to the type, so the proposal checked
    // below has to carry it too.
    ASSERT_EQ(MakePipelineVideoType(MEDIASUBTYPE_RGB24, 5, -3, 400000, &mtOut), S_OK);
    ASSERT_EQ(MakePipelineVideoType(MEDIASUBTYPE_YV12, 5, 3, 400000, &mtOther), S_OK);
    ComPtr<CConverterFilter> filter;
    EXPECT_EQ(CConverterFilter::Create(mtIn, mtOut, nullptr, filter.Out()), E_POINTER);
    ASSERT_EQ(CConverterFilter::Create(mtIn, mtOut, &converter, filter.Out()), S_OK);
    EXPECT_EQ(filter->CheckInputType(&mtIn), S_OK);
    // YV12 at the same width and height also takes 27 bytes, so the filter has to compare the type
    // itself; size alone would let it through.
    EXPECT_EQ(filter->CheckInputType(&mtOther), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(filter->CheckTransform(&mtIn, &mtOut), S_OK);
    EXPECT_EQ(filter->CheckTransform(&mtOther, &mtOut), VFW_E_TYPE_NOT_ACCEPTED);
    CMediaType proposed;
    ASSERT_EQ(filter->GetMediaType(0, &proposed), S_OK);
    EXPECT_TRUE(proposed == mtOut);
    // The filter has a single output type to offer, so position 1 is already past the end of the
    // list.
    EXPECT_EQ(filter->GetMediaType(1, &proposed), VFW_S_NO_MORE_ITEMS);

    // Samples from a pool: a short input or a small output buffer is refused untouched.
    ComPtr<CPoolAllocator> pool;
    ASSERT_EQ(CPoolAllocator::Create(CPoolAllocator::kMinBuffers, pool.Out()), S_OK);
    // One pool serves both sides: 48-byte buffers are large enough for the 27-byte input as well.
    ALLOCATOR_PROPERTIES ask = {3, LONG(cbOut), 1, 0}, got = {};
    ASSERT_EQ(pool->SetProperties(&ask, &got), S_OK);
    ASSERT_EQ(pool->Commit(), S_OK);
    ComPtr<IMediaSample> in, out, small;
    ASSERT_EQ(pool->GetBuffer(in.Out(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(pool->GetBuffer(out.Out(), nullptr, nullptr, 0), S_OK);
    // One byte short of a frame, 26 of 27. The call count below shows that the converter was not
    // reached.
    ASSERT_EQ(in->SetActualDataLength(LONG(cbIn) - 1), S_OK);
    EXPECT_EQ(filter->Transform(in.Get(), out.Get()), E_INVALIDARG);
    EXPECT_EQ(converter.m_calls.load(), 0);
    ASSERT_EQ(in->SetActualDataLength(LONG(cbIn)), S_OK);
    EXPECT_EQ(filter->Transform(in.Get(), out.Get()), S_OK);
    EXPECT_EQ(out->GetActualDataLength(), LONG(cbOut));
    EXPECT_EQ(converter.m_calls.load(), 1);
    // The samples go back before the pool is decommitted and resized, as DirectShow allocators
    // take new properties only while decommitted and with no buffers out.
    out.Reset();
    in.Reset();
    ASSERT_EQ(pool->Decommit(), S_OK);
    ask.cbBuffer = LONG(cbOut) - 1;
    ASSERT_EQ(pool->SetProperties(&ask, &got), S_OK);
    ASSERT_EQ(pool->Commit(), S_OK);
    ASSERT_EQ(pool->GetBuffer(in.Out(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(pool->GetBuffer(small.Out(), nullptr, nullptr, 0), S_OK);
    // 47 bytes is more than the 27 the input needs, so its length cannot be the reason for the
    // refusal; that leaves the output buffer, one byte short of 48.
    ASSERT_EQ(in->SetActualDataLength(LONG(cbOut) - 1), S_OK);
    EXPECT_EQ(filter->Transform(in.Get(), small.Get()), VFW_E_BUFFER_OVERFLOW);
    // Still 1 from the good conversion above, so the output size is checked before the converter
    // is called.
    EXPECT_EQ(converter.m_calls.load(), 1);
    in.Reset();
    small.Reset();
    EXPECT_EQ(pool->Decommit(), S_OK);
}
