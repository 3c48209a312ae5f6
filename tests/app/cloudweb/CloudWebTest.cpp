// The cloud web app's bridge without a browser engine: its messages, pushes, scripts and addresses.
#include "CloudWeb.h"

#include "CloudSummary.h"
#include "CloudWebScripts.h"
#include "CloudWebSync.h"
#include "DesktopSharePicker.h"
#include "FakeCloudWebSync.h"
#include "FakeDialogs.h"
#include "FakeFileChooser.h"
#include "FakePasteboard.h"
#include "FakePortal.h"
#include "FakeUrlOpener.h"
#include "PageBridge.h"
#include "ScreenshotCheck.h"
#include "SharePicker.h"
#include "SyncFixture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the share menu: it opens nothing and keeps link, anchor and rectangle of one call
// at the same index of three lists. The message test clears `shown` alone, so the indexes match
// just where nothing was cleared. The anchors are raw pointers, compared by address and not
// followed.
class RecordingSharePicker final : public SharePicker {
public:
    void show(const QUrl& link, QWidget& anchor, const QRect& at) override {
        shown.append(link);
        anchors.append(&anchor);
        places.append(at);
    }
    QList<QUrl> shown;
    QList<QWidget*> anchors;
    QList<QRect> places;
};

// The order of the members matters: `web` is built from the fakes above it, and `timers` from
// `clock`. `view` and `scripts` stand below `web`, so at the end of a test the page is destroyed
// before the bridge.
class CloudWebTest : public ::testing::Test {
protected:
    // The body runs once the members exist, so the callback may use `scripts` although it is
    // declared after `web`. Scripts meant for the page are recorded here instead of being run.
    CloudWebTest() {
        view.resize(400, 300);
        web.attachPage(&view, [this](const QString& script) { scripts.append(script); });
    }
    QString host() const { return Service::portalHost(); }
    // A null `from` becomes the portal's host, while an empty but non-null one is passed on as an
    // empty host; the table below uses both, so isNull must not become isEmpty.
    void post(const QJsonValue& body, const QString& from = {}) {
        web.didReceive({u"vcApp"_s, from.isNull() ? host() : from, body});
        QCoreApplication::processEvents(); // the next turn, where pushes and section changes happen
    }

    FakePortal portal;
    FakeCloudWebSync sync;
    FakePasteboard pasteboard;
    RecordingSharePicker picker;
    FakeUrlOpener opener;
    FakeClock clock;
    FakeScheduler timers{clock};
    FakeDialogs dialogs;
    FakeFileChooser files;
    CloudWeb web{{sync, pasteboard, picker, opener, timers, dialogs, files}};
    QWidget view;
    QStringList scripts;
};

// One bridge serves the whole table, so the recorders are emptied before each row. The expected
// push is built once, as no row changes `syncState`.
TEST_F(CloudWebTest, MessagesDispatchInOrderAndPushTheStateAfterwards) {
    const QString push = CloudWebScripts::syncPush(sync.syncState);
    struct Case {
        QJsonValue body;
        QString from; // null: the portal
        QStringList calls;
        // nullopt means the pasteboard was left alone; an empty string means that an empty text
        // was copied.
        std::optional<QString> copied;
        bool shared;
        bool updates;
        bool pushed;
    };
    const Case cases[] = {
        {u"copy:"_s, {}, {}, u""_s, false, false, false},
        {u"copy:share:https://x.example/s/1"_s,
         {},
         {},
         u"share:https://x.example/s/1"_s,
         false,
         false,
         false},
        {u"share:https://x.example/s/1/f"_s, {}, {}, u"https://x.example/s/1/f"_s, true, false, false},
        {u"share:http://x.example/s/1"_s, {}, {}, std::nullopt, false, false, true},
        {u"share:not a url at all"_s, {}, {}, std::nullopt, false, false, true},
        {u"tab:albums"_s, {}, {u"section albums"_s}, std::nullopt, false, false, false},
        {u"update"_s, {}, {}, std::nullopt, false, true, true},
        {u"sync:toggle"_s, {}, {u"toggle"_s}, std::nullopt, false, false, true},
        {u"sync:choose"_s, {}, {u"choose"_s}, std::nullopt, false, false, true},
        {u"sync:folder"_s, {}, {u"folder"_s}, std::nullopt, false, false, true},
        {u"sync:now"_s, {}, {u"now"_s}, std::nullopt, false, false, true},
        {u"sync:pause"_s, {}, {u"pause"_s}, std::nullopt, false, false, true},
        {u"sync:Toggle"_s, {}, {}, std::nullopt, false, false, true},
        {u"hello"_s, {}, {}, std::nullopt, false, false, true},
        {u"copy:x"_s, u"evil.example"_s, {}, std::nullopt, false, false, false},
        {u"copy:x"_s, u""_s, {}, std::nullopt, false, false, false},
        {QJsonValue(5), {}, {}, std::nullopt, false, false, false},
        {QJsonObject{{u"body"_s, u"copy:x"_s}}, {}, {}, std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        // The array is there because a JSON document needs an array or object at its top. A null
        // and an empty host print alike in the trace.
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.body, c.from}).toJson(QJsonDocument::Compact).toStdString());
        sync.calls.clear();
        scripts.clear();
        picker.shown.clear();
        // Emptied first, so that a text found after the message can only come from this row.
        pasteboard.copy(std::nullopt);
        // Made anew for each row and before the message is posted, so its count starts at 0 and
        // misses nothing.
        QSignalSpy updates(&web, &CloudWeb::vvpnCheckUpdates);
        post(c.body, c.from);
        EXPECT_EQ(sync.calls, c.calls);
        EXPECT_EQ(pasteboard.text(), c.copied);
        EXPECT_EQ(picker.shown.size(), c.shared ? 1 : 0);
        EXPECT_EQ(updates.size(), c.updates ? 1 : 0);
        // The whole list is compared, so a second push for the same message would fail as well.
        EXPECT_EQ(scripts, c.pushed ? QStringList{push} : QStringList{}) << "a tab change sends nothing back";
    }
}

TEST_F(CloudWebTest, ShareAnchorsAtTheViewCentreAndNothingRunsOnceThePageIsGone) {
    post(u"share:https://x.example/s/1"_s);
    ASSERT_EQ(picker.anchors.size(), 1);
    EXPECT_EQ(picker.anchors[0], &view);
    // QRect counts its last pixel inside, so the centre of 400 x 300 is (399 / 2, 299 / 2) = (199,
    // 149) in whole numbers. The 2 x 2 rectangle around it starts at (198, 148).
    EXPECT_EQ(picker.places[0], QRect(QPoint(199, 149) - QPoint(1, 1), QSize(2, 2)));

    // The section is recorded even with no page to show it in.
    auto gone = std::make_unique<QWidget>();
    // This page replaces the fixture's and is then destroyed without a word to the bridge, which
    // has to notice by itself. The callback writes to `scripts`, which outlives the page, so a
    // script sent by mistake would be recorded.
    web.attachPage(gone.get(), [this](const QString& script) { scripts.append(script); });
    gone.reset();
    scripts.clear();
    sync.calls.clear();
    web.open(u"files"_s);
    web.pushSync();
    web.toast(u"hi"_s);
    // Besides sharing, this runs the event loop once, so whatever pushSync and toast had queued
    // gets its turn before `scripts` is checked.
    post(u"share:https://x.example/s/2"_s);
    EXPECT_EQ(sync.calls, QStringList{u"section files"_s});
    EXPECT_TRUE(scripts.isEmpty());
    // The one entry is the share from the start of the test; the picker was not cleared.
    EXPECT_EQ(picker.shown.size(), 1) << "no share menu without a page";
    // The pasteboard was not reset after the first share, so the test asks whether the second link
    // got there, not whether it is empty.
    EXPECT_FALSE(pasteboard.text() == u"https://x.example/s/2"_s);
}

TEST_F(CloudWebTest, OpenAsksThePageAtOnceAndPushesWaitForTheNextTurn) {
    web.open(u"files"_s);
    // Nothing was cleared since the fixture attached the page, so this also shows that attaching
    // it left no entry in the list.
    EXPECT_EQ(sync.calls, QStringList{u"section files"_s});
    // The check of `window.vcHubTab` in front makes the script do nothing in a page that has not
    // defined the function.
    EXPECT_EQ(scripts, QStringList{u"window.vcHubTab&&vcHubTab(\"files\")"_s});
    scripts.clear();
    web.pushSync();
    web.toast(u"x"_s);
    // Checked before the event loop runs; the same two calls arrive after one turn of it.
    EXPECT_TRUE(scripts.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(scripts.size(), 2);
}

TEST_F(CloudWebTest, PanelsAnswerThePageAsTheUserDid) {
    // Queues the answer to one dialog. Answers are used up, and a dialog that finds none left
    // counts as closed without a button, which the third confirm relies on.
    auto answer = [this](int button, QStringList texts = {}) {
        DialogAnswer a;
        a.button = button;
        a.texts = std::move(texts);
        dialogs.answers.append(a);
    };
    web.alert(u"<b>hi</b>"_s);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].message, u"<b>hi</b>");
    EXPECT_TRUE(dialogs.requests[0].buttons.isEmpty()) << "the single default button";

    // The number is an index into the button list: 0 is OK and 1 is Отмена. Closing the dialog
    // counts as a refusal too.
    answer(0);
    EXPECT_TRUE(web.confirm(u"sure?"_s));
    answer(1);
    EXPECT_FALSE(web.confirm(u"sure?"_s));
    EXPECT_FALSE(web.confirm(u"sure?"_s)) << "closed without a button";
    EXPECT_EQ(dialogs.requests.last().buttons, (QStringList{u"OK"_s, u"Отмена"_s}));

    // `given` is what prompt returns, `result` what its output argument holds afterwards. The
    // argument starts as "unchanged", so the rows for cancel and Escape show that it is not
    // written then, not even with a text typed.
    const struct {
        std::optional<DialogAnswer> answer;
        bool given;
        QString result;
    } prompts[] = {
        {DialogAnswer{0, {}, {u"new"_s}}, true, u"new"_s},
        {DialogAnswer{0, {}, {u""_s}}, true, u""_s}, // emptied: "" and not null
        {DialogAnswer{1, {}, {u"typed"_s}}, false, u"unchanged"_s},
        {std::nullopt, false, u"unchanged"_s}, // Escape
    };
    for (const auto& c : prompts) {
        if (c.answer)
            dialogs.answers.append(*c.answer);
        QString result = u"unchanged"_s;
        EXPECT_EQ(web.prompt(u"name?"_s, u"old"_s, result), c.given);
        EXPECT_EQ(result, c.result);
        // Taken again in each pass, since the next prompt adds to the list and may move its
        // elements.
        const DialogRequest& asked = dialogs.requests.last();
        EXPECT_EQ(asked.buttons, (QStringList{u"OK"_s, u"Отмена"_s}));
        ASSERT_EQ(asked.fields.size(), 1);
        EXPECT_EQ(asked.fields[0].text, u"old");
        EXPECT_EQ(asked.fields[0].size, QSize(300, 24));
    }

    // The answers are used in order. nullopt stands for a cancelled chooser, which the page gets
    // as an empty list.
    files.fileAnswers = {QStringList{u"/tmp/a"_s}, std::nullopt};
    EXPECT_EQ(web.chooseFiles(false), QStringList{u"/tmp/a"_s});
    EXPECT_EQ(web.chooseFiles(true), QStringList{}) << "cancelled";
    EXPECT_EQ(files.multiples, (QList<bool>{false, true}));
}

TEST(CloudWebAddress, IsCloudOnThePortalHostUnderCloudOnly) {
    FakePortal portal;
    const QString origin = portal.server.origin();
    const QString port = QString::number(QUrl(origin).port());
    const struct {
        QString url;
        bool cloud;
    } cases[] = {
        {origin + u"/cloud/app"_s, true},
        {origin + u"/cloud"_s, true},
        {origin + u"/cloudy"_s, true},                           // a plain prefix
        {u"HTTP://127.0.0.1:"_s + port + u"/cloud/app"_s, true}, // hosts arrive lower-cased
        {u"https://127.0.0.1/cloud/app"_s, true}, // host only: scheme and port are not compared
        {origin + u"/Cloud/app"_s, false},
        {origin + u"/ai"_s, false},
        {origin + u"/x/cloud"_s, false},
        {u"http://localhost:"_s + port + u"/cloud"_s, false},
        {u"http://127.0.0.1.evil.example/cloud"_s, false},
        {u"file:///cloud/app"_s, false},
        {u"/cloud/app"_s, false},
        {u"about:blank"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudWeb::isCloudUrl(QUrl(c.url)), c.cloud) << c.url.toStdString();
    EXPECT_EQ(CloudWeb::url(), QUrl(origin + u"/cloud/app"_s));
}

TEST(CloudWebScripts, TextsThePageRuns) {
    // The functions just post strings to `vcApp`, with the prefixes the message test dispatches,
    // so both ends must change together. An empty version leaves the blank after the name. `sync`
    // is null until the first push, and the second argument of `share` is not sent.
    EXPECT_EQ(CloudWebScripts::bridge(u""_s),
              u"window.VelmoraApp={version:function(){return 'VelmoraHub '},"
              "checkUpdate:function(){window.webkit.messageHandlers.vcApp.postMessage('update')},sync:null,"
              "syncAction:function(a){window.webkit.messageHandlers.vcApp.postMessage('sync:'+a)},"
              "copy:function(t){window.webkit.messageHandlers.vcApp.postMessage('copy:'+t)},"
              "share:function(u,n){window.webkit.messageHandlers.vcApp.postMessage('share:'+u)}};"_s);
    EXPECT_TRUE(CloudWebScripts::bridge(u"1.2.2"_s)
                    .startsWith(u"window.VelmoraApp={version:function(){return 'VelmoraHub 1.2.2'},"_s));
    EXPECT_EQ(CloudWebScripts::hubClass(), u"document.documentElement.classList.add('hub')"_s);
    // Both guards matter: without the bridge object nothing is set, and a page without `onVcSync`
    // still gets the new state.
    EXPECT_EQ(CloudWebScripts::syncPush(QJsonObject{{u"paused"_s, true}}),
              u"if(window.VelmoraApp){VelmoraApp.sync={\"paused\":true};window.onVcSync&&onVcSync()}"_s);
}

TEST(CloudWebShare, Pictures) {
    FakeUrlOpener opener;
    DesktopSharePicker picker(opener);
    QWidget view;
    view.resize(400, 300);
    view.show();
    picker.show(QUrl(u"https://x.example/s/1"_s), view, QRect(199, 149, 2, 2));
    // Found by object name among the children of the view. show has to return while the menu is
    // open, or this line would not be reached.
    auto* menu = view.findChild<QMenu*>(u"cloudShareMenu"_s);
    ASSERT_NE(menu, nullptr);
    // The picture is taken once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_FALSE(ScreenshotCheck::save(*menu, u"CloudShareMenu"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::unnamedControls(*menu), QStringList());
    menu->close();
}

TEST(CloudWebShare, MenuOpensTheLinkOrAMailWithIt) {
    FakeUrlOpener opener;
    DesktopSharePicker picker(opener);
    QWidget view;
    view.resize(400, 300);
    view.show();
    const QUrl link(u"https://x.example/s/1"_s);
    picker.show(link, view, QRect(199, 149, 2, 2));
    auto* menu = view.findChild<QMenu*>(u"cloudShareMenu"_s);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), u"Открыть в браузере");
    EXPECT_EQ(actions[1]->text(), u"Отправить по e-mail");
    // Triggered directly, without a mouse. The opener lists the addresses in this order: the link
    // itself, then the mail.
    actions[0]->trigger();
    actions[1]->trigger();
    EXPECT_EQ(opener.opened, (QList<QUrl>{link, DesktopSharePicker::mailLink(link)}));
}

TEST(CloudWebShare, MailCarriesTheWholeLink) {
    const QUrl link(u"https://x.example/s/a?b=1&c=2#d"_s);
    const QUrl mail = DesktopSharePicker::mailLink(link);
    EXPECT_EQ(mail.scheme(), u"mailto");
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(u"body"_s, QUrl::FullyDecoded), link.toString());
}

// The state from the real folder sync: exactly five keys, also with sync off.
class CloudWebSyncState : public SyncFixture {};

TEST_F(CloudWebSyncState, FiveKeysWithTheFolderNameAndTheExcludedCount) {
    // Two entries give the count 2 below; the nested path "b/c" counts as one.
    defaults.setStringList(SyncKeys::excluded, {u"a"_s, u"b/c"_s});
    sync = makeEngine(services());
    CloudSummary summary(CloudSummaryServices{cookies, transport, clock});
    CloudSyncOfWeb of(*sync, summary);
    const QJsonObject state = of.state();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(state.keys(),
              (QStringList{u"enabled"_s, u"excluded"_s, u"folder"_s, u"paused"_s, u"status"_s}));
    EXPECT_EQ(state.value(u"enabled"_s), QJsonValue(false));
    EXPECT_EQ(state.value(u"paused"_s), QJsonValue(false));
    EXPECT_EQ(state.value(u"folder"_s), QJsonValue(u"Velmora Cloud"_s));
    EXPECT_EQ(state.value(u"excluded"_s), QJsonValue(2));
    EXPECT_TRUE(state.value(u"status"_s).isString());
    // The section goes to the summary, not to the sync engine.
    of.setSection(u"albums"_s);
    EXPECT_EQ(summary.section(), u"albums");
}

TEST_F(CloudWebSyncState, TheFolderIsNamedHoweverItsPathIsWritten) {
    sync = makeEngine(services());
    CloudSummary summary(CloudSummaryServices{cookies, transport, clock});
    CloudSyncOfWeb of(*sync, summary);
    // The setting changes after the engine and the adapter were built, so the name has to be read
    // afresh by state(). Taking the text after the last slash would give an empty name for "/" and
    // "//", and for "/./" as well.
    for (const QString& written : {root(), root() + u"/"_s, root() + u"//"_s, root() + u"/./"_s}) {
        SCOPED_TRACE(written.toStdString());
        defaults.setString(SyncKeys::folder, written);
        EXPECT_EQ(of.state().value(u"folder"_s), QJsonValue(u"Velmora Cloud"_s));
    }
}

} // namespace
