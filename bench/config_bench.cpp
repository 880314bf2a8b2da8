// Building the core document for large node lists: conversion, the JSON tree and the YAML
// text, as the client does on every configuration update.

#include "app/adapter/node_adapter.h"
#include "app/core/app_logger.h"
#include "app/core/config_generator.h"
#include "app/models/clash_config.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace
{
// A node list with every kind, in equal shares.
std::vector<NodeModel> nodeList(int count)
{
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
        Json node = Json::parse(templates[i % 5]);
        node["id"] = i + 1;
        node["name"] = "节点 " + std::to_string(i + 1);
        node["host"] = "127.0.0.1";
        node["port"] = 10000 + i % 50000;
        nodes.push_back(NodeModel::fromJson(node));
    }
    return nodes;
}

struct Fixture {
    AppLogger logger;
    NodeAdapter adapter { logger };
    AppConfigModel config = AppConfigModel::defaults(QDateTime::currentDateTime());
};

void BM_ConvertAndRenderYaml(benchmark::State &state)
{
    Fixture f;
    const auto nodes = nodeList(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        ClashConfig document
            = convertToClashConfig(f.adapter, nodes, f.config, QStringLiteral("7"), CoreDefaults::builtIn());
        const std::string yaml = ConfigGenerator::renderYaml(std::move(document).toJson());
        bytes = yaml.size();
        benchmark::DoNotOptimize(yaml.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["yaml_bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(state.range(0));
}

void BM_Convert(benchmark::State &state)
{
    Fixture f;
    const auto nodes = nodeList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json tree
            = convertToClashConfig(f.adapter, nodes, f.config, QStringLiteral("7"), CoreDefaults::builtIn()).toJson();
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_RenderYaml(benchmark::State &state)
{
    Fixture f;
    const Json tree = convertToClashConfig(
        f.adapter, nodeList(static_cast<int>(state.range(0))), f.config, std::nullopt, CoreDefaults::builtIn())
                          .toJson();
    for (auto _ : state) {
        const std::string yaml = ConfigGenerator::renderYaml(tree);
        benchmark::DoNotOptimize(yaml.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_RenderJson(benchmark::State &state)
{
    Fixture f;
    const Json tree = convertToClashConfig(
        f.adapter, nodeList(static_cast<int>(state.range(0))), f.config, std::nullopt, CoreDefaults::builtIn())
                          .toJson();
    for (auto _ : state) {
        const std::string text = ConfigGenerator::renderJson(tree);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void sizes(benchmark::internal::Benchmark *bench)
{
    bench->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}
} // namespace

BENCHMARK(BM_ConvertAndRenderYaml)->Apply(sizes);
BENCHMARK(BM_Convert)->Apply(sizes);
BENCHMARK(BM_RenderYaml)->Apply(sizes);
BENCHMARK(BM_RenderJson)->Apply(sizes);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
