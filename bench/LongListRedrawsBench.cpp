// Views that stand over 100,000 rows from the portal while the user works in them: the cabinet's account
// and traffic pages, the messenger's feed, the cloud browser and the AI images. A redraw of the same rows,
// and the redraws of the busy flag going on and off, as every action makes them: under 200 ms each. A walk
// over the view's sections, each loading from a fake portal that answers with 100,000 rows again: no turn
// of the event loop (the window standing still) over a second.
#include "AccountCalls.h"
#include "ChatBenchStore.h"
#include "ChatTimeline.h"
#include "FakeAI.h"
#include "FakeCabinet.h"
#include "FakeCloudBrowser.h"
#include "HubViewHarness.h"
#include "Look.h"
#include "NativeAIHubState.h"
#include "NativeAIHubView.h"
#include "NativeAccountView.h"
#include "NativeCloudView.h"
#include "ViewRedraw.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowCount = 100'000;
const QSize size(1080, 700);

// The time from a change until the view has redrawn and painted, and the longest turn of the event loop
// within it: the longest the window could not answer.
struct Timing {
    double seconds = 0;
    double longestTurn = 0;
};

// `change`, then turns of the event loop until `done` holds (when given) and the view has painted.
Timing timed(QWidget& view, const std::function<void()>& change, const std::function<bool()>& done = {}) {
    Timing timing;
    QElapsedTimer clock;
    clock.start();
    const auto turn = [&](const std::function<void()>& work) {
        QElapsedTimer one;
        one.start();
        work();
        timing.longestTurn = std::max(timing.longestTurn, double(one.nsecsElapsed()) / 1e9);
    };
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i)
            turn([] { QApplication::processEvents(); });
        turn([&] { view.repaint(); });
    };
    turn(change);
    settle();
    while (done && !done() && clock.elapsed() < 60'000)
        turn([] { QApplication::processEvents(QEventLoop::AllEvents, 10); });
    settle();
    timing.seconds = double(clock.nsecsElapsed()) / 1e9;
    return timing;
}

// The same rows drawn again, then the busy flag on and off: the longest of these redraws.
double redraws(QWidget& view, const std::function<void()>& same, Published<bool>& busy) {
    double longest = timed(view, same).seconds;
    for (const bool on : {true, false})
        longest = std::max(longest, timed(view, [&] { busy.set(on); }).seconds);
    return longest;
}

// Each section shown in turn until its load from the fake server is over (a request went out and `idle`
// holds): the longest step, and the longest turn of the event loop in any step.
Timing walk(QWidget& view, const QStringList& sections, const std::function<void(const QString&)>& show,
            const FakeHttpServer& server, const std::function<bool()>& idle) {
    Timing longest;
    for (const QString& section : sections) {
        const qsizetype asked = server.requests().size();
        const Timing step = timed(
            view, [&] { show(section); }, [&] { return server.requests().size() > asked && idle(); });
        longest.seconds = std::max(longest.seconds, step.seconds);
        longest.longestTurn = std::max(longest.longestTurn, step.longestTurn);
    }
    return longest;
}

// The figures of a view that showed `rows` rows through its redraws.
void report(benchmark::State& state, qsizetype rows, double redraw, const Timing& walk) {
    state.counters["redraw_seconds"] = redraw;
    state.counters["walk_step_seconds"] = walk.seconds;
    state.counters["walk_stall_seconds"] = walk.longestTurn;
    if (rows != rowCount)
        state.SkipWithError(u"%1 rows shown, not %2"_s.arg(rows).arg(rowCount).toStdString().c_str());
    else if (redraw >= 0.2 || walk.longestTurn >= 1)
        state.SkipWithError(u"a redraw over 200 ms or a stall over a second: %1 s, %2 s"_s.arg(redraw)
                                .arg(walk.longestTurn)
                                .toStdString()
                                .c_str());
}

// `rowCount` rows of `row`, each with its "id" from 1.
QJsonArray numbered(const std::function<QJsonObject(int)>& row) {
    QJsonArray rows;
    for (int i = 1; i <= rowCount; ++i) {
        QJsonObject value = row(i);
        value.insert(u"id"_s, i);
        rows.append(value);
    }
    return rows;
}

// The cabinet on the fake portal, whose overview and traffic list 100,000 rows each, shown on `section`.
struct Cabinet {
    explicit Cabinet(const QString& section) {
        cabinet.answer(
            FakeCabinet::overviewPath,
            QJsonObject{
                {"ok", true},
                {"subscriptions",
                 numbered([](int i) { return FakeCabinet::subscriptionRow(i, u"Подписка %1"_s.arg(i)); })},
                {"payments", numbered([](int i) { return FakeCabinet::paymentRow(i, 199 + i % 500); })}});
        cabinet.answer(FakeCabinet::trafficPath,
                       QJsonObject{{"ok", true}, {"subscriptions", numbered([](int i) {
                                                      return QJsonObject{
                                                          {"email", u"vpn-%1@example.org"_s.arg(i)},
                                                          {"today", i * 1024},
                                                          {"week", i * 7 * 1024},
                                                          {"month", i * 30 * 1024}};
                                                  })}});
        store.section.set(section);
        view.resize(size);
        view.show();
        walk(
            view, {section},
            [this](const QString&) {
                AccountCalls::perform(store, rig.h.model, AccountAction::of(AccountCall::Load));
            },
            rig.h.portal.server, [this] { return !store.busy(); });
    }
    SignedInHub rig;
    FakeCabinet cabinet{rig.h.portal};
    NativeAccountStore store{rig.h.model};
    NativeAccountView view{store, rig.views.services, false};
};

void cabinetRedraws(benchmark::State& state, const QString& section) {
    for (auto _ : state) {
        Cabinet shown(section);
        NativeAccountStore& store = shown.store;
        const double redraw = redraws(
            shown.view, [&] { store.note.set(store.note()); }, store.busy);
        const Timing steps = walk(
            shown.view, {u"protect"_s, u"traffic"_s, u"sessions"_s, u"support"_s, u"account"_s},
            [&](const QString& s) { store.section.set(s); }, shown.rig.h.portal.server,
            [&] { return !store.busy(); });
        report(state,
               std::min({store.subscriptions().size(), store.payments().size(), store.traffic().size()}),
               redraw, steps);
    }
}

void CabinetAccountPage(benchmark::State& state) {
    cabinetRedraws(state, u"account"_s);
}
BENCHMARK(CabinetAccountPage)->Iterations(1)->Unit(benchmark::kMillisecond);

void CabinetTrafficPage(benchmark::State& state) {
    cabinetRedraws(state, u"traffic"_s);
}
BENCHMARK(CabinetTrafficPage)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the messenger's feed

QJsonObject post(int i) {
    return {{"author", QJsonObject{{"id", 500 + i % 7},
                                   {"display_name", u"Автор %1"_s.arg(i % 7)},
                                   {"nick", u"author%1"_s.arg(i % 7)}}},
            {"body", u"Публикация %1: короткий текст о том, что нового."_s.arg(i)},
            {"replies", i % 5},
            {"likes", i % 11},
            {"reposts", i % 3}};
}

// The feed's column over a store signed in to the fake chat server, whose feed pages list 100,000 posts
// and whose notifications are 100,000, redrawn as the window redraws it.
struct Feed : ChatBenchStore {
    Feed() {
        Look::apply(*qApp);
        chat.serve(u"/api/social/feed"_s, FakeResponse::json({{"items", numbered(&post)}, {"next", ""}}));
        chat.serve(u"/api/social/notifications"_s,
                   FakeResponse::json({{"items", numbered([](int i) {
                                            return QJsonObject{
                                                {"kind", "like"},
                                                {"post_id", i},
                                                {"actor", QJsonObject{{"id", 502}, {"nick", "anna"}}}};
                                        })}}));
        chatStore = makeStore();
        QCoro::waitFor(chatStore->ensure());
        timeline = std::make_unique<ChatTimeline>(*chatStore);
        new ViewRedraw(*timeline, [this] { timeline->present(); }, {chatStore.get()});
        timeline->resize(size);
        timeline->show();
        walk({u"feed"_s});
    }
    Timing walk(const QStringList& tabs) {
        return ::walk(
            *timeline, tabs,
            [this](const QString& tab) { QCoro::connect(chatStore->navigate(tab), chatStore.get(), [] {}); },
            chat.http, [this] { return !chatStore->busy(); });
    }
    std::unique_ptr<NativeChatStore> chatStore;
    std::unique_ptr<ChatTimeline> timeline;
};

void MessengerFeed(benchmark::State& state) {
    for (auto _ : state) {
        Feed shown;
        NativeChatStore& store = *shown.chatStore;
        const double redraw = redraws(
            *shown.timeline, [&] { store.note.set(store.note()); }, store.busy);
        const Timing steps = shown.walk({u"following"_s, u"search"_s, u"notifications"_s, u"feed"_s});
        report(state, std::min(store.posts().size(), store.events().size()), redraw, steps);
    }
}
BENCHMARK(MessengerFeed)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the cloud browser

QJsonArray files(const QString& prefix, const QString& extension) {
    QJsonArray rows;
    for (int i = 0; i < rowCount; ++i)
        rows.append(QJsonObject{
            {"name", prefix + QString::number(i) + extension}, {"dir", i % 50 == 0}, {"size", 1000 + i}});
    return rows;
}

// The cloud browser on the fake cloud, whose every listing holds 100,000 rows, shown on the files.
struct Cloud {
    Cloud() {
        const FakeResponse listing = FakeResponse::json({{"items", files(u"Отчёт "_s, u".pdf"_s)}});
        browser.answer(u"list"_s, listing, 1000);
        browser.answer(u"trash"_s, listing, 1000);
        browser.answer(u"shares"_s, listing, 1000);
        browser.answer(u"album"_s, FakeResponse::json({{"items", files(u"photos/IMG_"_s, u".jpg"_s)}}), 1000);
        browser.answer(u"albums"_s,
                       FakeResponse::json({{"albums", numbered([](int i) {
                                                return QJsonObject{{"title", u"Альбом %1"_s.arg(i)}};
                                            })}}),
                       1000);
        rig.views.cloud.section.set(u"files"_s);
        view.resize(size);
        // Its appearance loads the section.
        ::walk(
            view, {u"files"_s}, [this](const QString&) { view.show(); }, rig.h.portal.server,
            [this] { return !store.loading(); });
    }
    Timing walk(const QStringList& sections) {
        return ::walk(
            view, sections, [this](const QString& section) { rig.views.cloud.section.set(section); },
            rig.h.portal.server, [this] { return !store.loading(); });
    }
    SignedInHub rig;
    FakeCloud cloud{rig.h.portal.server};
    FakeCloudBrowser browser{cloud};
    NativeCloudStore store{rig.h.model, rig.views.cloudStore};
    NativeCloudView view{store, rig.views.services};
};

void CloudBrowser(benchmark::State& state) {
    for (auto _ : state) {
        Cloud shown;
        const double redraw = redraws(
            shown.view, [&] { shown.store.note.set(shown.store.note()); }, shown.store.busy);
        const Timing steps =
            shown.walk({u"photos"_s, u"albums"_s, u"trash"_s, u"shares"_s, u"storage"_s, u"files"_s});
        report(state, shown.store.items().size(), redraw, steps);
    }
}
BENCHMARK(CloudBrowser)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the AI images

// The AI hub on the fake portal, whose image and video sections list 100,000 results and packs each,
// shown on the images.
struct AIHub {
    AIHub() {
        for (const QString& kind : {u"images"_s, u"videos"_s}) {
            QJsonObject reply = FakeAI::section(kind);
            reply.insert(u"recent"_s, numbered([](int i) {
                             return QJsonObject{{"status", i % 10 == 0 ? "processing" : "done"},
                                                {"prompt", u"Кот в шляпе, вариант %1"_s.arg(i)}};
                         }));
            QJsonArray packs;
            for (int i = 1; i <= rowCount; ++i)
                packs.append(QJsonObject{{"count", 10 * i}, {"amount", 99 + i}});
            reply.insert(u"packs"_s, packs);
            ai.answer(FakeAI::mediaPath(kind), reply);
        }
        hub.section.set(u"images"_s);
        view.resize(size);
        view.show();
        timed(
            view, [] {}, [this] { return !media().data().isEmpty() && !media().busy(); });
    }
    NativeAIMediaStore& media() { return hub.images(); }
    SignedInHub rig;
    FakeAI ai{rig.h.portal};
    NativeAIHubState hub{rig.h.model, rig.views.services.ai};
    NativeAIHubView view{hub, rig.views.services};
};

void AIImages(benchmark::State& state) {
    for (auto _ : state) {
        AIHub shown;
        NativeAIMediaStore& images = shown.media();
        const double redraw = redraws(
            shown.view, [&] { images.note.set(images.note()); }, images.busy);
        const Timing steps = walk(
            shown.view, {u"videos"_s, u"memory"_s, u"chat"_s, u"images"_s},
            [&](const QString& section) { shown.hub.section.set(section); }, shown.rig.h.portal.server,
            [&] { return !images.busy() && !shown.hub.videos().busy(); });
        report(state, std::min(images.recent().size(), images.packs().size()), redraw, steps);
    }
}
BENCHMARK(AIImages)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
