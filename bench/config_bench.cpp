// Building the core document for large node lists: conversion, the JSON tree and the YAML
// text, as the client does on every configuration update. The YAML text is rendered by the
// client's libyaml writer and, as the reference it replaced, by yaml-cpp's emitter; the run
// ends with the ratios of the two.

#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "app/core/config_generator.h"
#include "app/models/clash_config.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <iostream>
#include <map>

namespace
{
// A node list with every kind, in equal shares.
std::vector<NodeModel> nodeList(int count)
{
    // The templates are taken in turn by i % 5, so their order is fixed and the divisor must match
    // their number. A count that is a multiple of five gives equal shares: 1000 nodes hold 200 of
    // each.
    const char *const templates[] = {
        R"({"type":"shadowsocks","method":"aes-256-gcm","passwd":"pw","udp":1})",
        R"({"type":"vmess","uuid":"1b8c2c3e-5d6f-4a1b-9c2d-3e4f5a6b7c8d","v2_net":"ws","v2_path":"/ws","v2_host":"h.invalid","v2_tls":"tls"})",
        R"({"type":"trojan","passwd":"pw","sni":"t.invalid"})",
        R"({"type":"v2ray","vless":1,"uuid":"1b8c2c3e-5d6f-4a1b-9c2d-3e4f5a6b7c8d","public_key":"pk","short_id":"01ab"})",
        R"({"type":"vless","uuid":"1b8c2c3e-5d6f-4a1b-9c2d-3e4f5a6b7c8d","flow":"xtls-rprx-vision","v2_sni":"v.invalid"})",
    };
    std::vector<NodeModel> nodes;
    nodes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Parsed afresh for each node, so the fields set below never carry over from one node to
        // the next.
        Json node = Json::parse(templates[i % 5]);
        node["id"] = i + 1;
        node["name"] = "节点 " + std::to_string(i + 1);
        node["host"] = "127.0.0.1";
        // The remainder keeps the port within 10000 to 59999, below the 65535 limit: i = 49999
        // gives 59999 and i = 50000 starts again at 10000.
        node["port"] = 10000 + i % 50000;
        nodes.push_back(NodeModel::fromJson(node));
    }
    return nodes;
}

// The yaml-cpp rendering the client used before: the same quoting rule, through yaml-cpp's
// emitter. Kept here only to measure against.
void yamlCppText(YAML::Emitter &out, const std::string &text)
{
    if (ConfigGenerator::needsQuotes(text)) {
        // DoubleQuoted applies to the next scalar only, so nothing has to be reset for the text
        // that follows.
        out << YAML::DoubleQuoted << text;
    } else {
        out << text;
    }
}

// Walks the tree depth first. Each call emits exactly one complete node, which lets a map's Key
// and Value markers pair up around nested containers. Keys pass through the same quoting rule as
// string values.
void yamlCppValue(YAML::Emitter &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object:
        out << YAML::BeginMap;
        for (const auto &[key, item] : value.items()) {
            out << YAML::Key;
            yamlCppText(out, key);
            out << YAML::Value;
            yamlCppValue(out, item);
        }
        out << YAML::EndMap;
        break;
    case Json::value_t::array:
        out << YAML::BeginSeq;
        for (const auto &item : value) {
            yamlCppValue(out, item);
        }
        out << YAML::EndSeq;
        break;
    case Json::value_t::string:
        yamlCppText(out, value.get_ref<const std::string &>());
        break;
    case Json::value_t::boolean:
        out << value.get<bool>();
        break;
    case Json::value_t::number_integer:
        out << value.get<std::int64_t>();
        break;
    // Kept apart from the signed case: a value of 2^63 or more would turn negative if read as
    // int64.
    case Json::value_t::number_unsigned:
        out << value.get<std::uint64_t>();
        break;
    case Json::value_t::number_float:
        // Formatted by the JSON library rather than by the emitter, so a whole-numbered double
        // keeps its fraction: 1.0 is written as 1.0, not 1.
        out << Json(value.get<double>()).dump();
        break;
    default:
        out << YAML::Null;
        break;
    }
}

std::string renderWithYamlCpp(const Json &document)
{
    YAML::Emitter out;
    out.SetIndent(2);
    out.SetMapFormat(YAML::Block);
    out.SetSeqFormat(YAML::Block);
    yamlCppValue(out, document);
    // Copied because the characters belong to the emitter, which ends with this function. The
    // emitter leaves the last line open, hence the newline added next.
    std::string text = out.c_str();
    text.push_back('\n');
    return text;
}

using Renderer = std::string (*)(const Json &);

// The adapter's initializer uses the logger, so the logger must stay declared before it.
struct Fixture {
    AppLogger logger;
    NodeAdapter adapter { logger };
    AppConfigModel config = AppConfigModel::defaults(QDateTime::currentDateTime());
};

// The nodes are built before the loop, so the measured time covers conversion, the JSON tree and
// the text, plus freeing each iteration's results.
void BM_ConvertAndRenderYaml(benchmark::State &state, Renderer render)
{
    Fixture f;
    const auto nodes = nodeList(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        ClashConfig document
            = f.adapter.convertToClashConfig(nodes, f.config, QStringLiteral("7"), CoreDefaults::builtIn());
        // toJson is called on an rvalue, so the document counts as used up here; that is why each
        // iteration converts a new one.
        const std::string yaml = render(std::move(document).toJson());
        bytes = yaml.size();
        benchmark::DoNotOptimize(yaml.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The input is the same in each iteration, so this is the size of one document, not a sum.
    state.counters["yaml_bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(state.range(0));
}

void BM_Convert(benchmark::State &state)
{
    Fixture f;
    const auto nodes = nodeList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json tree
            = f.adapter.convertToClashConfig(nodes, f.config, QStringLiteral("7"), CoreDefaults::builtIn()).toJson();
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

// Times the text alone: the tree is built once, outside the loop, and shared by the iterations. It
// is converted with nullopt where the combined benchmark passes "7", so the two need not render
// identical documents.
void BM_RenderYaml(benchmark::State &state, Renderer render)
{
    Fixture f;
    const Json tree = f.adapter
                          .convertToClashConfig(nodeList(static_cast<int>(state.range(0))), f.config, std::nullopt,
                              CoreDefaults::builtIn())
                          .toJson();
    for (auto _ : state) {
        const std::string yaml = render(tree);
        benchmark::DoNotOptimize(yaml.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_RenderJson(benchmark::State &state)
{
    Fixture f;
    const Json tree = f.adapter
                          .convertToClashConfig(nodeList(static_cast<int>(state.range(0))), f.config, std::nullopt,
                              CoreDefaults::builtIn())
                          .toJson();
    for (auto _ : state) {
        const std::string text = ConfigGenerator::renderJson(tree);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

// Linear time shows in the complexity fit over four sizes.
void sizes(benchmark::internal::Benchmark *bench)
{
    bench->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// Finalize looks up exactly these two sizes. A size changed here but not there drops its ratio
// without a message.
void referenceSizes(benchmark::internal::Benchmark *bench)
{
    bench->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}

// Prints the usual table, then the yaml-cpp time over the libyaml time for each size measured
// both ways.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            // Aggregates such as the complexity fit are not timings of a size, so they are left
            // out. Repetitions share a name, so the last one stays in the map.
            if (run.run_type == Run::RT_Iteration && run.error_occurred == false) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto &out = GetOutputStream();
        out << "\nyaml-cpp time / libyaml time (same document, same run):\n";
        for (const char *what : { "BM_ConvertAndRenderYaml", "BM_RenderYaml" }) {
            for (const char *size : { "1000", "10000" }) {
                // The key is function, capture name and argument, as in
                // BM_RenderYaml/libyaml/1000. Renaming any part in the registrations below breaks
                // the match.
                const auto libyaml = m_times.find(std::string(what) + "/libyaml/" + size);
                const auto yamlCpp = m_times.find(std::string(what) + "/yaml_cpp/" + size);
                // A command-line filter can leave one side unmeasured; such a pair is skipped, as
                // is a zero time that would be divided by.
                if (libyaml == m_times.end() || yamlCpp == m_times.end() || libyaml->second <= 0) {
                    continue;
                }
                // The ms label relies on both size functions setting kMillisecond. The ratio is
                // rounded to two decimals: 50 over 12 gives 4.17.
                out << "  " << what << "/" << size << ": libyaml " << libyaml->second << " ms, yaml-cpp "
                    << yamlCpp->second << " ms, ratio " << std::round(yamlCpp->second / libyaml->second * 100) / 100
                    << "x\n";
            }
        }
    }

private:
    std::map<std::string, double> m_times;
};
} // namespace

BENCHMARK_CAPTURE(BM_ConvertAndRenderYaml, libyaml, &ConfigGenerator::renderYaml)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ConvertAndRenderYaml, yaml_cpp, &renderWithYamlCpp)->Apply(referenceSizes);
BENCHMARK(BM_Convert)->Apply(sizes);
BENCHMARK_CAPTURE(BM_RenderYaml, libyaml, &ConfigGenerator::renderYaml)->Apply(sizes);
BENCHMARK_CAPTURE(BM_RenderYaml, yaml_cpp, &renderWithYamlCpp)->Apply(referenceSizes);
BENCHMARK(BM_RenderJson)->Apply(sizes);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Initialize removes the flags it knows from argv, so whatever remains afterwards is a
    // mistyped or unsupported argument and ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
