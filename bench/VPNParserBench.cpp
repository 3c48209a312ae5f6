// Parsing and sorting a large subscription: a user waits for this on every subscription load.
#include "VPNParser.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>

namespace {

// Deals out four link forms in turn, 2,500 of each for a count of 10,000, and encodes the whole
// list in Base64, so the parser's decoding is measured too. The index in the host keeps the
// servers distinct.
QByteArray mixedBody(int count) {
    QByteArray plain;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 4) {
        case 0:
            // The seven digits here and five from the index complete the UUID's last group of
            // twelve: index 0 gives 10000, index 9,999 gives 19999. From index 90,000 the number
            // has six digits and the group grows too long.
            plain += "vless://123e4567-e89b-12d3-a456-4266141" +
                     QByteArray::number(10000 + i).rightJustified(5, '0') + "@n" + n +
                     ".example.com:443?security=reality&sni=a.org&fp=chrome&pbk=AbCdEfGh"
                     "&sid=ab12&flow=xtls-rprx-vision#%F0%9F%87%A9%F0%9F%87%AA%20DE%20" +
                     n + "\n";
            break;
        case 1:
            plain += "trojan://password" + n + "@t" + n +
                     ".example.net:8443?type=ws&host=cdn.example.net&path=%2Fws"
                     "&alpn=h2,http/1.1#Netherlands " +
                     n + "\n";
            break;
        case 2:
            plain += "hy2://secret" + n + "@h" + n +
                     ".example.org:443?sni=h.example.org&obfs=salamander"
                     "&obfs-password=ob#Finland%20" +
                     n + "\n";
            break;
        default:
            plain += "vless://123e4567-e89b-12d3-a456-426614174000@x" + n +
                     ".example.com:2053?security=tls&type=xhttp"
                     "&mode=auto&path=%2Fx&extra=%7B%22xmux%22%3A%7B%7D%7D#%D0%A1%D0%B5%D1%80%D0%B2%D0%B5%D1%"
                     "80%20" +
                     n + "\n";
        }
    }
    const QByteArray body = plain.toBase64();
    // The limit applies to the encoded text, which is a third larger than the links: 1,500,000
    // plain bytes already fill 2,000,000. Stopping here keeps an oversized body from being timed.
    if (body.size() > VPNParser::maxBodyBytes)
        qFatal("the generated body is larger than a subscription may be");
    return body;
}

void BM_ParseAndSortSubscription(benchmark::State& state) {
    const QByteArray body = mixedBody(int(state.range(0)));
    for (auto _ : state) {
        const QList<VPNNode> nodes = VPNParser::parse(body);
        benchmark::DoNotOptimize(nodes.constData());
    }
    // Counts the links generated, not the servers the parser returned.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["body_bytes"] = double(body.size());
}
BENCHMARK(BM_ParseAndSortSubscription)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
