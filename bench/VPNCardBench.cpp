// A keystroke in a field unrelated to the servers redraws the VPN card of the signed-in home page with
// 500 servers in 20 subscriptions, against the bare grouping and sorting of the same 500 names. The
// goal: at most 3× the bare sort and under 8 ms, so typing never lags.
#include "ModelHarness.h"
#include "VPNCardView.h"
#include "VelmoraModel.h"

#include <QApplication>
#include <QCollator>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Names are dealt out by i % 8. Three prefixes match the special groups of the bare sort and five
// fall into the general one, so 500 names split into 312 general, 63, 63 and 62.
const QStringList prefixes{u"🟢 Москва"_s, u"амстердам"_s, u"Выделенное-"_s, u"Vovuz ed ozura "_s,
                           u"Как дома (EU) "_s,    u"🔴 Рига"_s,    u"Берлин"_s,      u"Резерв "_s};

QList<VPNNode> servers() {
    QList<VPNNode> nodes;
    for (int i = 0; i < 500; ++i) {
        VPNNode node;
        node.id = u"vless://"_s + QString::number(i);
        node.name = prefixes[i % prefixes.size()] + QString::number(i);
        node.host = u"127.0.0.1"_s;
        node.port = 443;
        nodes.append(node);
    }
    return nodes;
}

QList<VPNSubscription> subscriptions() {
    QList<VPNSubscription> list;
    for (int i = 1; i <= 20; ++i) {
        VPNSubscription s;
        s.id = i;
        s.email = u"Подписка "_s + QString::number(i);
        s.active = s.hasConnectionLink = true;
        s.expiresAt = 4'000'000'000;
        list.append(s);
    }
    return list;
}

void BareGroupAndSort(benchmark::State& state) {
    const QList<VPNNode> nodes = servers();
    for (auto _ : state) {
        // Made anew in each iteration, so the cost of setting up the collator counts as part of
        // the baseline.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::array<QStringList, 4> groups;
        for (const VPNNode& node : nodes) {
            const QString lower = node.name.toLower();
            // The first match wins, and lower-casing lets capitals match: "Выделенное-2" contains
            // "выделен" and goes to group 1, while "Берлин6" matches nothing and goes to group 0.
            const int g = lower.contains(u"выделен"_s)          ? 1
                          : lower.contains(u"vovuz ed ozura"_s) ? 2
                          : lower.contains(u"как дома"_s)       ? 3
                                                                : 0;
            groups[g].append(node.name);
        }
        for (QStringList& names : groups)
            std::stable_sort(names.begin(), names.end(),
                             [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BareGroupAndSort)->Unit(benchmark::kMillisecond);

void KeystrokeRedrawsTheCard(benchmark::State& state) {
    ModelHarness h;
    h.model.subscriptions.set(subscriptions());
    h.model.selectedSubscriptionID.set(1);
    h.model.nodes.set(servers());
    // Must be an id that servers() generates; this one belongs to the fourth server, whose index
    // is 3.
    h.model.selectedNodeID.set(u"vless://3"_s);
    h.model.activationConfirmed.set(true);
    h.model.pickByPing.set(false);
    VPNCardView card(h.model);
    card.resize(470, 2000);
    card.show();
    // Handles the events of the first showing here, so they are not charged to the first
    // keystroke.
    QCoreApplication::processEvents();
    int typed = 0;
    for (auto _ : state) {
        // The counter makes every address differ from the one before (user1, user2 and so on), so
        // each pass sets a changed value. No events are processed in the loop: the time is that of
        // set() and present() alone.
        h.model.accountEmail.set(u"user"_s + QString::number(++typed) + u"@example.org"_s);
        card.present();
    }
}
BENCHMARK(KeystrokeRedrawsTheCard)->Unit(benchmark::kMillisecond);

} // namespace
