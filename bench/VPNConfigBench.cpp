// Generating engine documents: the application does it before every connect, the helper on every
// start, and a direct-server group generates once more per group server. The baseline is Qt's own
// JSON writer on the same document, which neither sorts by code unit nor escapes slashes.
#include "DirectWhitelistGroup.h"
#include "EngineJson.h"
#include "VPNConfig.h"
#include "VPNParser.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

const QString uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

VPNNode server(const QString& link) {
    return VPNParser::parseLink(link).value();
}

QJsonObject smartDocument() {
    const VPNNode node =
        server("vless://" + uuid + "@r.example.com:443?security=reality&pbk=K&sid=1&fp=chrome");
    return QJsonDocument::fromJson(VPNConfig::make(node, VPNRoutingMode::smart, false)).object();
}

void BM_QtWriterBaseline(benchmark::State& state) {
    const QJsonObject document = smartDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(document).toJson(QJsonDocument::Indented));
}
BENCHMARK(BM_QtWriterBaseline)->Unit(benchmark::kMicrosecond);

void BM_EngineJsonWrite(benchmark::State& state) {
    const QJsonObject document = smartDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineJson::write(document));
}
BENCHMARK(BM_EngineJsonWrite)->Unit(benchmark::kMicrosecond);

void BM_MakeSmart(benchmark::State& state) {
    const VPNNode node =
        server("vless://" + uuid + "@r.example.com:443?security=reality&pbk=K&sid=1&fp=chrome");
    for (auto _ : state)
        benchmark::DoNotOptimize(VPNConfig::make(node, VPNRoutingMode::smart, false));
}
BENCHMARK(BM_MakeSmart)->Unit(benchmark::kMicrosecond);

void BM_MakeWithGroupOf16(benchmark::State& state) {
    QStringList links;
    for (int i = 0; i < 16; ++i)
        links.append(
            QStringLiteral("vless://%1@d%2.example.com:443?security=tls&type=ws&path=/w#D").arg(uuid).arg(i));
    const VPNNode node = DirectWhitelistGroup::attach(
        server("vless://" + uuid + "@w.example.com:465?security=reality&pbk=K&sid=1"), links);
    for (auto _ : state)
        benchmark::DoNotOptimize(VPNConfig::make(node, VPNRoutingMode::full, false));
}
BENCHMARK(BM_MakeWithGroupOf16)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
