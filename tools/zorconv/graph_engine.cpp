// The graph engine: the filter module loaded through the platform layer, joined to the pipeline's
// source and sink. A stream runs on the pipeline's threads: the source reads each frame into its
// own sample, the filter converts it into the sink's sample, the sink writes that sample out. A
// conversion the filter does not take runs the same way with the pipeline's converter filter in the
// filter's place, over the core's planar converters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "core/core.h"
#include "tools/zorconv/byte_io.h"
#include "tools/zorconv/commands.h"
#include "tools/zorconv/planar_conversion.h"

#if ZORCONV_HAVE_GRAPH
#include "filter/filter_ids.h"
#include "pipeline/converter_filter.h"
#include "pipeline/file_sink.h"
#include "pipeline/file_source.h"
#include "pipeline/graph.h"
#include "pipeline/video_type.h"
#include "tools/zorconv/module.h"

namespace {

std::string Hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

// How long one frame may take through the graph before the engine gives up on it.
constexpr unsigned kFrameTimeoutMs = 20000;

// The media subtype a layout travels under in the pipeline: the filter's own, or the FOURCC one.
GUID PipelineSubtype(PixFmt fmt) {
    GUID g;
    if (const SubtypeId* p = Info(fmt).pSubtype) {
        std::memcpy(&g, p->bytes, sizeof g);
        return g;
    }
    switch (fmt) {
    case PixFmt::Uyvy: return MEDIASUBTYPE_UYVY;
    case PixFmt::Nv12: return MEDIASUBTYPE_NV12;
    case PixFmt::I420: return MEDIASUBTYPE_I420;
    case PixFmt::Yv12: return MEDIASUBTYPE_YV12;
    default: return GUID_NULL;
    }
}

// The core's converter as the pipeline's converter filter calls it.
class CCorePort : public IFrameConverter {
  public:
    void Set(const CPlanarConversion* pConversion, CWorkerPool* pPool) {
        m_pConversion = pConversion;
        m_pPool = pPool;
    }
    void ConvertFrame(const uint8_t* pIn, uint8_t* pOut) override { m_pConversion->Convert(pIn, pOut, m_pPool); }

  private:
    const CPlanarConversion* m_pConversion = nullptr;
    CWorkerPool* m_pPool = nullptr;
};

// What the source fills its samples from: the frames of a stream job, read straight into the
// sample, or one frame at a time handed over by Convert.
class CFeed : public IFrameProducer {
  public:
    void Reset(const VideoFormat& in) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_in = in;
        m_pJob = nullptr;
        m_pPending = nullptr;
        m_bEnd = false;
        m_produced = 0;
    }
    void StartJob(const StreamJob* pJob) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pJob = pJob;
        }
        m_cv.notify_all();
    }
    void Offer(const uint8_t* pFrame) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pPending = pFrame;
        }
        m_cv.notify_all();
    }
    // Ends the stream, or lets go of a source thread waiting for a frame.
    void End() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bEnd = true;
            m_pPending = nullptr;
        }
        m_cv.notify_all();
    }

    size_t ProduceFrame(uint8_t* pBuffer, size_t cbBuffer) override {
        const size_t cbFrame = FrameBytes(m_in);
        if (cbBuffer < cbFrame)
            Fail("", "the source's buffer (" + std::to_string(cbBuffer) + " bytes) cannot hold a frame of " +
                         std::to_string(cbFrame) + " bytes");
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_bEnd || m_pPending || m_pJob; });
        if (m_bEnd)
            return 0;
        if (m_pPending) {
            std::memcpy(pBuffer, m_pPending, cbFrame);
            m_pPending = nullptr;
            return cbFrame;
        }
        const StreamJob& job = *m_pJob;
        lock.unlock();
        if (m_produced >= job.maxFrames || !job.pReader->ReadFrame(pBuffer))
            return 0;
        if (job.bFlipIn)
            FlipRows(pBuffer, FrameStride(m_in), m_in.height);
        ++m_produced;
        return cbFrame;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    VideoFormat m_in;
    const StreamJob* m_pJob = nullptr;
    const uint8_t* m_pPending = nullptr;
    bool m_bEnd = false;
    uint64_t m_produced = 0;  // by the source's reading thread only
};

// Where the sink's samples go: the writer of a stream job, straight from the sample, or the
// buffer of the Convert call waiting for it.
class CDrain : public IFrameConsumer {
  public:
    void Reset(const VideoFormat& out, const std::string& module) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out = out;
        m_module = module;
        m_pJob = nullptr;
        m_pTarget = nullptr;
    }
    void StartJob(const StreamJob* pJob) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pJob = pJob;
    }
    void SetTarget(uint8_t* pOut) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pTarget = pOut;
    }

    void ConsumeFrame(uint8_t* pData, size_t cbData) override {
        const size_t need = FrameBytes(m_out);
        if (cbData < need)
            Fail(m_module, "the filter delivered a short frame (" + std::to_string(cbData) + " of " +
                               std::to_string(need) + " bytes)");
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pTarget) {
            std::memcpy(m_pTarget, pData, need);
            m_pTarget = nullptr;
        } else if (m_pJob) {
            if (m_pJob->bFlipOut)
                FlipRows(pData, FrameStride(m_out), m_out.height);
            m_pJob->pWriter->WriteFrame(pData);
        }
    }

  private:
    std::mutex m_mutex;
    VideoFormat m_out;
    std::string m_module;
    const StreamJob* m_pJob = nullptr;
    uint8_t* m_pTarget = nullptr;
};

class CGraphEngine : public IFrameEngine {
  public:
    CGraphEngine(const std::string& modulePath, bool bThroughMapper, long threads)
        : m_module(modulePath, bThroughMapper), m_bThroughMapper(bThroughMapper), m_threadsAsked(threads) {}
    ~CGraphEngine() override { Close(); }

    const char* Name() const override { return "graph"; }
    std::string Detail() const override {
        return m_module.Path() + (m_bThroughMapper ? " in a graph built through the filter mapper (temporary registry)"
                                                   : " in a graph: source -> filter -> sink");
    }

    void Open(const VideoFormat& in, const VideoFormat& out) override {
        Close();
        m_in = in;
        m_out = out;
        m_coreName.clear();
        m_status.Reset();
        m_feed.Reset(in);
        m_drain.Reset(out, m_module.Path());
        m_converted = 0;
        const GUID subIn = PipelineSubtype(in.fmt), subOut = PipelineSubtype(out.fmt);
        // RGB heights carry the row order: negative for top-down. YUV types are always top-down;
        // the core reads and writes a bottom-up one in place.
        const LONG hIn = !IsYuv(in.fmt) && in.bTopDown ? -LONG(in.height) : LONG(in.height);
        const LONG hOut = !IsYuv(out.fmt) && out.bTopDown ? -LONG(out.height) : LONG(out.height);
        // Time stamps in 100 ns units at the stream's frame rate.
        const REFERENCE_TIME rtFrame =
            in.rateNum ? REFERENCE_TIME(10000000) * in.rateDen / in.rateNum : REFERENCE_TIME(400000);
        CMediaType mtIn, mtOut;
        Check(MakePipelineVideoType(subIn, LONG(in.width), hIn, rtFrame, &mtIn), "describing the input");
        Check(MakePipelineVideoType(subOut, LONG(out.width), hOut, rtFrame, &mtOut), "describing the output");

        m_graph = std::make_unique<CPipelineGraph>(&m_status);
        Check(CFileSource::Create(mtIn, rtFrame, &m_feed, &m_status, m_source.Out()), "creating the source");
        Check(CFileSink::Create(mtOut, &m_drain, &m_status, m_sink.Out()), "creating the sink");
        Check(m_graph->AddFilter(m_source.Get(), L"Source"), "adding the source");
        Check(m_graph->AddFilter(m_sink.Get(), L"Sink"), "adding the sink");
        const std::string pair = std::string(::Name(in.fmt)) + " to " + ::Name(out.fmt);
        if (!FilterConverts(in, out)) {
            OpenOnCore(in, out, mtIn, mtOut);
            return;
        }
        if (m_bThroughMapper) {
            HRESULT hr = m_graph->ConnectThroughMapper(m_source->OutputPin(), m_sink->InputPin(), m_filter.Out());
            if (FAILED(hr))
                Fail(m_module.Path(), "the filter mapper found no filter to connect " + pair + " (" + Hex(hr) + ")");
        } else {
            m_filter = m_module.CreateFilter();
            Check(m_graph->AddFilter(m_filter.Get(), L"Zorvel Conversion Filter"), "adding the filter");
            ComPtr<IPin> fin(FindFreePin(m_filter.Get(), PINDIR_INPUT));
            ComPtr<IPin> fout(FindFreePin(m_filter.Get(), PINDIR_OUTPUT));
            if (!fin || !fout)
                Fail(m_module.Path(), "the filter has no free input and output pins");
            HRESULT hr = m_graph->ConnectDirect(m_source->OutputPin(), fin.Get(), nullptr);
            if (FAILED(hr))
                Fail(m_module.Path(), "the filter refuses " + std::string(::Name(in.fmt)) + " input (" + Hex(hr) + ")",
                     kExitUsage);
            hr = m_graph->ConnectDirect(fout.Get(), m_sink->InputPin(), nullptr);
            if (FAILED(hr))
                Fail(m_module.Path(), "the filter cannot deliver " + pair + " (" + Hex(hr) + ")", kExitUsage);
        }
        ApplyThreads();
        HRESULT hr = m_graph->Run();
        if (FAILED(hr)) {
            Close();
            Fail("", "unsupported conversion: the filter does not stream " + pair + " (" + Hex(hr) + ")", kExitUsage);
        }
        m_bOpen = true;
    }

    std::string Converter() const override {
        if (!m_coreName.empty())
            return m_coreName;
        // The module's table is the core's table: the lookup names the converter it runs.
        const bool same = (m_in.fmt == PixFmt::Yuy2 || m_in.bTopDown) == (m_out.fmt == PixFmt::Yuy2 || m_out.bTopDown);
        const char* n = ConverterName(FindConverter(*Info(m_in.fmt).pSubtype, *Info(m_out.fmt).pSubtype, same));
        return n ? n : "?";
    }

    long Threads() const override { return m_threads; }

    void Convert(const uint8_t* pIn, uint8_t* pOut) override {
        if (!m_bOpen)
            Fail(m_module.Path(), "internal error: the graph is not streaming");
        m_drain.SetTarget(pOut);
        m_feed.Offer(pIn);
        if (!m_status.WaitConsumed(++m_converted, kFrameTimeoutMs)) {
            m_drain.SetTarget(nullptr);
            RaiseFailure("the filter delivered no frame");
        }
    }

    uint64_t Stream(const StreamJob& job) override {
        if (!m_bOpen)
            Fail(m_module.Path(), "internal error: the graph is not streaming");
        m_drain.StartJob(&job);
        m_feed.StartJob(&job);
        for (;;) {
            const CStreamStatus::State state = m_status.Wait(100);
            if (job.progress)
                job.progress(m_status.Consumed());
            if (state == CStreamStatus::State::Completed)
                break;
            if (state == CStreamStatus::State::Failed) {
                Close();
                RaiseFailure("the stream failed");
            }
        }
        const uint64_t n = m_status.Consumed();
        Close();
        return n;
    }

    void Close() override {
        // The source's thread may wait for a frame that will never come, and either end's thread
        // for a pipe that stays quiet: let them end first.
        m_status.BeginStop();
        m_feed.End();
        InterruptStreams();
        if (m_graph)
            m_graph->Stop();
        ResumeStreams();
        m_graph.reset();
        m_filter.Reset();
        m_source.Reset();
        m_sink.Reset();
        // The streaming thread has stopped converting: the core's workers can go.
        m_corePool.Stop();
        m_planar.reset();
        m_port.Set(nullptr, nullptr);
        m_bOpen = false;
    }

  private:
    // The conversion on the core: the converter filter between source and sink, converting on the
    // streaming thread and the core's workers.
    void OpenOnCore(const VideoFormat& in, const VideoFormat& out, const CMediaType& mtIn, const CMediaType& mtOut) {
        m_planar.emplace(in, out);
        m_coreName = m_planar->Name();
        m_port.Set(&*m_planar, &m_corePool);
        ComPtr<CConverterFilter> converter;
        Check(CConverterFilter::Create(mtIn, mtOut, &m_port, converter.Out()), "creating the converter");
        m_filter = ComPtr<IBaseFilter>(converter.Detach());
        Check(m_graph->AddFilter(m_filter.Get(), L"Converter"), "adding the converter");
        ComPtr<IPin> fin(FindFreePin(m_filter.Get(), PINDIR_INPUT));
        ComPtr<IPin> fout(FindFreePin(m_filter.Get(), PINDIR_OUTPUT));
        if (!fin || !fout)
            Fail("", "the converter filter has no free input and output pins");
        Check(m_graph->ConnectDirect(m_source->OutputPin(), fin.Get(), nullptr), "connecting the converter's input");
        Check(m_graph->ConnectDirect(fout.Get(), m_sink->InputPin(), nullptr), "connecting the converter's output");
        m_threads = long(m_corePool.Start(CoreThreads(m_threadsAsked) - 1)) + 1;
        const HRESULT hr = m_graph->Run();
        if (FAILED(hr)) {
            Close();
            Check(hr, "running the converter");
        }
        m_bOpen = true;
    }

    void Check(HRESULT hr, const char* what) {
        if (FAILED(hr))
            Fail(m_module.Path(), std::string("graph failure ") + what + " (" + Hex(hr) + ")");
    }

    // The filter converts on as many threads as asked; a filter without the setting converts on
    // the streaming thread alone, which only --threads 0 (the default) accepts.
    void ApplyThreads() {
        ComPtr<IConvFilterThreads> pThreads;
        HRESULT hr = m_filter->QueryInterface(IID_IConvFilterThreads, pThreads.OutVoid());
        if (FAILED(hr) || !pThreads) {
            if (m_threadsAsked > 0)
                Fail(m_module.Path(), "--threads " + std::to_string(m_threadsAsked) +
                                          ": this filter module has no thread setting (" + Hex(hr) +
                                          "); it converts each frame on one thread",
                     kExitUsage);
            m_threads = 1;
            return;
        }
        if (m_threadsAsked >= 0) {
            hr = pThreads->SetThreadCount(LONG(m_threadsAsked));
            if (FAILED(hr))
                Fail(m_module.Path(), "--threads " + std::to_string(m_threadsAsked) + ": the filter refuses it (" +
                                          Hex(hr) + ")",
                     kExitUsage);
        }
        LONG n = 0;
        m_threads = SUCCEEDED(pThreads->GetThreadCount(&n)) ? long(n) : 0;
    }

    // Raises what went wrong in the graph: a reader's or writer's own failure as it was raised,
    // anything else as a failure of the module.
    [[noreturn]] void RaiseFailure(const char* fallback) {
        std::exception_ptr failure = m_status.Failure();
        if (!failure)
            Fail(m_module.Path(), fallback);
        try {
            std::rethrow_exception(failure);
        } catch (const PipelineError& e) {
            Fail(m_module.Path(), e.what());
        }
    }

    CModule m_module;
    bool m_bThroughMapper, m_bOpen = false;
    long m_threadsAsked, m_threads = 1;
    VideoFormat m_in, m_out;
    CStreamStatus m_status;
    CFeed m_feed;
    CDrain m_drain;
    std::unique_ptr<CPipelineGraph> m_graph;
    ComPtr<CFileSource> m_source;
    ComPtr<CFileSink> m_sink;
    ComPtr<IBaseFilter> m_filter;
    uint64_t m_converted = 0;
    std::optional<CPlanarConversion> m_planar;
    std::string m_coreName;  // of the last conversion opened on the core; empty for the filter's
    CWorkerPool m_corePool;  // runs while a conversion on the core streams
    CCorePort m_port;
};

}  // namespace

std::unique_ptr<IFrameEngine> MakeEngine(const Options& o, std::string* pWhy) {
    pWhy->clear();
    if (o.engine == "core")
        return MakeCoreEngine(o.threads);
    const std::string path = o.modulePath.empty() ? DefaultModulePath() : o.modulePath;
    if (access(path.c_str(), R_OK) != 0) {
        if (!o.modulePath.empty() || o.engine == "graph")
            Fail(path, std::string("cannot load the filter module: ") + std::strerror(errno));
        *pWhy = "no module at " + path;
        return MakeCoreEngine(o.threads);
    }
    // The demo registers the module in a registry of its own and connects through the mapper.
    return std::make_unique<CGraphEngine>(path, o.command == "demo", o.threads);
}

#else

std::unique_ptr<IFrameEngine> MakeEngine(const Options& o, std::string* pWhy) {
    if (o.engine == "graph" || !o.modulePath.empty())
        Fail(o.modulePath, "this zorconv was built without the graph engine", kExitFailed);
    *pWhy = o.engine == "core" ? "" : "built without the graph engine";
    return MakeCoreEngine(o.threads);
}

#endif
