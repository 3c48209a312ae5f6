// Lists whose rows come from the portal, 100,000 rows long, each in the view the window shows it in: the
// cabinet's subscriptions (its cards and its form's picker) and payments, the cloud's storage plans, the AI
// images' packs, and the subscription pickers of the VPN card and the device panel. The rows arrive in the
// store or model of a shown view, which draws and paints them. Goals: under a second and under 200 MB more
// resident memory for each.
#include "DevicePanel.h"
#include "FakeDialogs.h"
#include "HubViewHarness.h"
#include "NativeAIMediaView.h"
#include "NativeAccountView.h"
#include "NativeCloudView.h"
#include "ResidentMemory.h"
#include "VPNCardView.h"
#include "ViewRedraw.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 100'000;
const QSize size(1080, 700);

void settle(QWidget& view) {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
    view.repaint();
}

QList<NativeAccountStore::Item> subscriptions() {
    QList<NativeAccountStore::Item> rows;
    rows.reserve(rowCount);
    for (int i = 1; i <= rowCount; ++i)
        rows.append({i, QJsonObject{{"title", u"Подписка %1"_s.arg(i)},
                                    {"active", i % 3 != 0},
                                    {"shared", i % 5 == 0},
                                    {"expiresAt", 1'790'000'000 + i}}});
    return rows;
}

QList<NativeAccountStore::Item> payments() {
    QList<NativeAccountStore::Item> rows;
    rows.reserve(rowCount);
    for (int i = 1; i <= rowCount; ++i)
        rows.append({i, QJsonObject{{"amount", 199 + i % 500},
                                    {"tariff", u"VPN на 30 дней"_s},
                                    {"status", "approved"}}});
    return rows;
}

QList<VPNSubscription> vpnSubscriptions() {
    QList<VPNSubscription> rows;
    rows.reserve(rowCount);
    for (int i = 1; i <= rowCount; ++i) {
        VPNSubscription row;
        row.id = i;
        row.email = u"vpn-%1@example.org"_s.arg(i);
        row.active = row.hasConnectionLink = true;
        rows.append(row);
    }
    return rows;
}

QJsonArray offers(const char* first, const char* second) {
    QJsonArray rows;
    for (int i = 1; i <= rowCount; ++i)
        rows.append(QJsonObject{{first, 10 * i}, {second, 99 + i}});
    return rows;
}

// The time and the resident growth of `arrive` handing the rows to the shown `view` until it is painted.
void measure(benchmark::State& state, QWidget& view, const std::function<void()>& arrive) {
    view.resize(size);
    view.show();
    settle(view);
    QElapsedTimer clock;
    qint64 nanoseconds = 0;
    std::clock_t processor = 0;
    const qint64 bytes = ResidentMemory::growthDuring([&] {
        clock.start();
        processor = std::clock();
        arrive();
        settle(view);
        nanoseconds = clock.nsecsElapsed();
        processor = std::clock() - processor;
    });
    state.counters["seconds"] = double(nanoseconds) / 1e9;
    // The processor's time too: on a busy machine the wall clock counts other programs' turns.
    state.counters["cpu_seconds"] = double(processor) / CLOCKS_PER_SEC;
    state.counters["MB"] = double(bytes) / 1e6;
    if (nanoseconds >= 1'000'000'000 || bytes >= 200'000'000)
        state.SkipWithError(
            u"over a second or 200 MB: %1 s (processor %2 s), %3 MB"_s.arg(double(nanoseconds) / 1e9)
                .arg(double(processor) / CLOCKS_PER_SEC)
                .arg(double(bytes) / 1e6)
                .toStdString()
                .c_str());
}

void CabinetSubscriptions(benchmark::State& state) {
    for (auto _ : state) {
        SignedInHub rig;
        NativeAccountStore store(rig.h.model);
        store.section.set(u"account"_s);
        NativeAccountView view(store, rig.views.services, false);
        const QList<NativeAccountStore::Item> rows = subscriptions();
        measure(state, view, [&] { store.subscriptions.set(rows); });
    }
}
BENCHMARK(CabinetSubscriptions)->Iterations(1)->Unit(benchmark::kMillisecond);

void CabinetPayments(benchmark::State& state) {
    for (auto _ : state) {
        SignedInHub rig;
        NativeAccountStore store(rig.h.model);
        store.section.set(u"account"_s);
        NativeAccountView view(store, rig.views.services, false);
        const QList<NativeAccountStore::Item> rows = payments();
        measure(state, view, [&] { store.payments.set(rows); });
    }
}
BENCHMARK(CabinetPayments)->Iterations(1)->Unit(benchmark::kMillisecond);

void CloudStoragePlans(benchmark::State& state) {
    for (auto _ : state) {
        SignedInHub rig;
        rig.views.cloud.section.set(u"storage"_s);
        NativeCloudStore store(rig.h.model, rig.views.cloudStore);
        NativeCloudView view(store, rig.views.services);
        const QJsonObject info{{"used", 7}, {"quota", 10e9}, {"plans", offers("gb", "price")}};
        measure(state, view, [&] { store.info.set(info); });
    }
}
BENCHMARK(CloudStoragePlans)->Iterations(1)->Unit(benchmark::kMillisecond);

void AIImagePacks(benchmark::State& state) {
    for (auto _ : state) {
        SignedInHub rig;
        NativeAIMediaStore store(rig.h.model, u"images"_s, rig.views.services.ai);
        NativeAIMediaView view(store, rig.views.services);
        const QJsonObject data{{"balance", 7}, {"packs", offers("count", "amount")}};
        measure(state, view, [&] { store.data.set(data); });
    }
}
BENCHMARK(AIImagePacks)->Iterations(1)->Unit(benchmark::kMillisecond);

// A panel of the model redrawn once per turn, as the window redraws it; the subscriptions arrive.
template <class Panel>
void modelPicker(benchmark::State& state, const std::function<Panel*(VelmoraModel&)>& make) {
    for (auto _ : state) {
        SignedInHub rig;
        const std::unique_ptr<Panel> panel(make(rig.h.model));
        new ViewRedraw(*panel, [&panel] { panel->present(); }, {&rig.h.model});
        const QList<VPNSubscription> rows = vpnSubscriptions();
        measure(state, *panel, [&] {
            rig.h.model.subscriptions.set(rows);
            rig.h.model.selectedSubscriptionID.set(1);
        });
    }
}

void VPNCardSubscriptionPicker(benchmark::State& state) {
    modelPicker<VPNCardView>(state, [](VelmoraModel& model) { return new VPNCardView(model); });
}
BENCHMARK(VPNCardSubscriptionPicker)->Iterations(1)->Unit(benchmark::kMillisecond);

void DeviceSubscriptionPicker(benchmark::State& state) {
    FakeDialogs dialogs;
    modelPicker<DevicePanel>(state,
                             [&dialogs](VelmoraModel& model) { return new DevicePanel(model, dialogs); });
}
BENCHMARK(DeviceSubscriptionPicker)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
