// The graph engine: the filter module loaded through the platform layer, a source, the filter and a
// sink joined in a graph, frames pushed through one at a time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/core.h"
#include "tools/zorconv/commands.h"

#if ZORCONV_HAVE_GRAPH
#include "filter/filter_ids.h"
#include "testkit/testkit.h"
#include "tools/zorconv/module.h"

namespace {

std::string Hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

class CGraphEngine : public IFrameEngine {
  public:
    CGraphEngine(const std::string& modulePath, bool bThroughMapper)
        : m_module(modulePath, bThroughMapper), m_bThroughMapper(bThroughMapper) {}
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
        GUID subIn, subOut;
        std::memcpy(&subIn, Info(in.fmt).pSubtype->bytes, sizeof subIn);
        std::memcpy(&subOut, Info(out.fmt).pSubtype->bytes, sizeof subOut);
        // RGB heights carry the row order: negative for top-down. YUY2 is always top-down.
        const LONG hIn = in.fmt != PixFmt::Yuy2 && in.bTopDown ? -LONG(in.height) : LONG(in.height);
        const LONG hOut = out.fmt != PixFmt::Yuy2 && out.bTopDown ? -LONG(out.height) : LONG(out.height);
        m_graph = std::make_unique<CKitGraph>();
        m_source = KitPtr<CKitSource>(CKitSource::Create({KitVideoType(subIn, LONG(in.width), hIn)}));
        m_sink = KitPtr<CKitSink>(CKitSink::Create({KitVideoType(subOut, LONG(out.width), hOut)}, KitAccept::Proposed));
        if (!m_source || !m_sink)
            Fail("", "out of memory building the graph");
        Check(m_graph->AddFilter(m_source.Get(), L"Source"), "adding the source");
        Check(m_graph->AddFilter(m_sink.Get(), L"Sink"), "adding the sink");
        const std::string pair = std::string(::Name(in.fmt)) + " to " + ::Name(out.fmt);
        if (m_bThroughMapper) {
            HRESULT hr = m_graph->ConnectThroughMapper(m_source->OutputPin(), m_sink->InputPin(), m_filter.Out());
            if (FAILED(hr))
                Fail(m_module.Path(), "the filter mapper found no filter to connect " + pair + " (" + Hex(hr) + ")");
        } else {
            m_filter = m_module.CreateFilter();
            Check(m_graph->AddFilter(m_filter.Get(), L"Zorvel Conversion Filter"), "adding the filter");
            KitPtr<IPin> fin(KitFindFreePin(m_filter.Get(), PINDIR_INPUT));
            KitPtr<IPin> fout(KitFindFreePin(m_filter.Get(), PINDIR_OUTPUT));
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
        HRESULT hr = m_graph->Run();
        if (FAILED(hr)) {
            Close();
            Fail("", "unsupported conversion: the filter does not stream " + pair + " (" + Hex(hr) + ")", kExitUsage);
        }
        m_delivered = 0;
        m_bOpen = true;
    }

    std::string Converter() const override {
        // The module's table is the core's table: the lookup names the converter it runs.
        const bool same = (m_in.fmt == PixFmt::Yuy2 || m_in.bTopDown) == (m_out.fmt == PixFmt::Yuy2 || m_out.bTopDown);
        const char* n = ConverterName(FindConverter(*Info(m_in.fmt).pSubtype, *Info(m_out.fmt).pSubtype, same));
        return n ? n : "?";
    }

    void Convert(const uint8_t* pIn, uint8_t* pOut) override {
        KitFrame f;
        f.bytes.assign(pIn, pIn + FrameBytes(m_in));
        // Time stamps in 100 ns units at the stream's frame rate.
        const REFERENCE_TIME perFrame =
            m_in.rateNum ? REFERENCE_TIME(10000000) * m_in.rateDen / m_in.rateNum : REFERENCE_TIME(400000);
        f.tStart = REFERENCE_TIME(m_delivered) * perFrame;
        f.tStop = f.tStart + perFrame;
        m_source->Queue(f);
        ++m_delivered;
        if (!m_sink->WaitSamples(1, 20000)) {
            std::vector<HRESULT> results = m_source->Results();
            std::string why = results.empty() ? "no answer" : "delivery result " + Hex(results.back());
            Fail(m_module.Path(), "the filter delivered no frame (" + why + ")");
        }
        std::vector<KitSampleRecord> got = m_sink->Samples();
        m_sink->ClearSamples();
        const size_t need = FrameBytes(m_out);
        if (got.empty() || got[0].bytes.size() < need || size_t(got[0].lActual) < need)
            Fail(m_module.Path(), "the filter delivered a short frame (" +
                                      std::to_string(got.empty() ? 0 : got[0].lActual) + " of " + std::to_string(need) +
                                      " bytes)");
        std::memcpy(pOut, got[0].bytes.data(), need);
    }

    void Close() override {
        if (m_graph)
            m_graph->Stop();
        m_graph.reset();
        m_filter.Reset();
        m_source.Reset();
        m_sink.Reset();
        m_bOpen = false;
    }

  private:
    void Check(HRESULT hr, const char* what) {
        if (FAILED(hr))
            Fail(m_module.Path(), std::string("graph failure ") + what + " (" + Hex(hr) + ")");
    }

    CModule m_module;
    bool m_bThroughMapper, m_bOpen = false;
    VideoFormat m_in, m_out;
    std::unique_ptr<CKitGraph> m_graph;
    KitPtr<CKitSource> m_source;
    KitPtr<CKitSink> m_sink;
    KitPtr<IBaseFilter> m_filter;
    uint64_t m_delivered = 0;
};

}  // namespace

std::unique_ptr<IFrameEngine> MakeEngine(const Options& o, std::string* pWhy) {
    pWhy->clear();
    if (o.engine == "core")
        return MakeCoreEngine();
    const std::string path = o.modulePath.empty() ? DefaultModulePath() : o.modulePath;
    if (access(path.c_str(), R_OK) != 0) {
        if (!o.modulePath.empty() || o.engine == "graph")
            Fail(path, std::string("cannot load the filter module: ") + std::strerror(errno));
        *pWhy = "no module at " + path;
        return MakeCoreEngine();
    }
    // The demo registers the module in a registry of its own and connects through the mapper.
    return std::make_unique<CGraphEngine>(path, o.command == "demo");
}

#else

std::unique_ptr<IFrameEngine> MakeEngine(const Options& o, std::string* pWhy) {
    if (o.engine == "graph" || !o.modulePath.empty())
        Fail(o.modulePath, "this zorconv was built without the graph engine", kExitFailed);
    *pWhy = o.engine == "core" ? "" : "built without the graph engine";
    return MakeCoreEngine();
}

#endif
