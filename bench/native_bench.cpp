// The standard codec and a method-channel round trip through the engine host, as every
// channel call of the client pays them.
#include "engine/host.h"
#include "engine/method_channel.h"
#include "engine/standard_codec.h"

#include <benchmark/benchmark.h>

#include <numeric>

using namespace engine;

namespace
{
// The port is spelled as std::int32_t so that the value's type, and with it the encoded form, is
// fixed here.
const MethodCall kStartProxy { "StartProxy",
    EncodableMap { { "port", std::int32_t { 10090 } }, { "bypassDomain", EncodableList {} } } };

// A status-like document: a map of a few dozen mixed entries.
EncodableValue statusDocument()
{
    EncodableMap map;
    for (int i = 0; i < 32; ++i) {
        // Each value is a list of four different types; key3, for example, holds 3, 1.0, "value 3"
        // and false.
        map[EncodableValue("key" + std::to_string(i))] = EncodableList { std::int32_t { i },
            static_cast<double>(i) / 3.0, "value " + std::to_string(i), i % 2 == 0 };
    }
    return map;
}

void BM_MethodCallRoundTrip(benchmark::State &state)
{
    for (auto _ : state) {
        const ByteBuffer bytes = StandardCodec::encodeMethodCall(kStartProxy);
        auto decoded = StandardCodec::decodeMethodCall(bytes);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_MethodCallRoundTrip);

void BM_MixedMapRoundTrip(benchmark::State &state)
{
    const EncodableValue document = statusDocument();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ByteBuffer encoded = StandardCodec::encode(document);
        // Sums the encoded size over the iterations. The bytes count once per round trip although
        // they are both written and read, so the rate is that of the pair.
        bytes += encoded.size();
        auto decoded = StandardCodec::decode(encoded);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MixedMapRoundTrip);

void BM_Float64ListRoundTrip(benchmark::State &state)
{
    // Filled with 0.5, 1.5, 2.5 and so on; a list of 1000 ends at 999.5.
    std::vector<double> samples(static_cast<std::size_t>(state.range(0)));
    std::iota(samples.begin(), samples.end(), 0.5);
    // Holds the vector as one typed value, not as an EncodableList with a separate value per
    // number.
    const EncodableValue list(samples);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ByteBuffer encoded = StandardCodec::encode(list);
        bytes += encoded.size();
        auto decoded = StandardCodec::decode(encoded);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// At eight bytes a double, the two sizes carry 8000 and 800000 bytes of samples.
BENCHMARK(BM_Float64ListRoundTrip)->Arg(1000)->Arg(100000);

// Client call, native handler, reply envelope, decoded answer: one "StartProxy".
void BM_ChannelRoundTrip(benchmark::State &state)
{
    Host host;
    // This channel object is a temporary that ends with the statement, so the calls below depend
    // on the handler staying registered in the host. Both channels must use the same name, or the
    // call finds no handler.
    MethodChannel(host.nativeMessenger(), "proxy")
        .setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(true); });
    MethodChannel client(host.clientMessenger(), "proxy");
    int answers = 0;
    for (auto _ : state) {
        // The result object is handed over with each call, so a new one is made every time and its
        // allocation is part of the figure. The lambda holds a reference to the counter, which
        // must outlive the replies.
        client.invokeMethod(kStartProxy.method, kStartProxy.arguments,
            std::make_unique<FunctionMethodResult>([&answers](const MethodReply &) { ++answers; }));
    }
    benchmark::DoNotOptimize(answers);
}
BENCHMARK(BM_ChannelRoundTrip);
} // namespace

BENCHMARK_MAIN();
