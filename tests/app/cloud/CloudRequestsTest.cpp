// How the cloud store builds, sends and judges its requests.
#include "CloudStoreFixture.h"
#include "NetErrorText.h"
#include "QueryValue.h"
#include "TextCases.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Covers a request from its route to its result: the table of allowed routes, the encoding of
// query values, the headers and cookie sent, and the note and rows a reply leaves in the store.
// The static helpers are tested alone; the rest loads a section through the fixture's store and
// compares what the fake server received with what the user would read. Several tests change the
// account or the cookies around a load, and there the proof is that no request arrives or that the
// note stays as it was.
TEST(CloudRoutesTest, AllowedByMethodAndExactPath) {
    const struct {
        QString route;
        QString method;
        // The method and the path before the "?" must both match exactly, including their case.
        // The path is not normalised first, so "/api/cloud/list/../info" is refused although it
        // would resolve to an allowed one.
        bool allowed;
    } cases[] = {
        {u"/api/cloud/list?path=a%2Fb"_s, u"GET"_s, true},
        {u"/api/cloud/pdf"_s, u"GET"_s, true},
        {u"/api/cloud/trash/purge"_s, u"POST"_s, true},
        {u"/api/cloud/upload?path=&name=a"_s, u"PUT"_s, true},
        {u"/api/cloud/list"_s, u"POST"_s, false},
        {u"/api/cloud/mkdir"_s, u"GET"_s, false},
        {u"/api/cloud/download"_s, u"PUT"_s, false},
        {u"/api/cloud/List"_s, u"GET"_s, false},
        {u"/api/cloud/list"_s, u"get"_s, false},
        {u"/api/cloud/info"_s, u"DELETE"_s, false},
        {u"/api/cloud/list/../info"_s, u"GET"_s, false},
        {u"/api/cloud/"_s, u"GET"_s, false},
        {u"?/api/cloud/info"_s, u"GET"_s, true}, // empty pieces are dropped before the first "?"
    };
    for (const auto& c : cases)
        EXPECT_EQ(NativeCloudStore::allowed(c.route, c.method), c.allowed)
            << c.method.toStdString() << ' ' << c.route.toStdString();
}

// Everything else is percent-encoded by its UTF-8 bytes, even "-._~", which URLs may carry as they
// are. "😀" is four bytes and so four groups. An unpaired surrogate has no UTF-8 form and makes the
// whole result null, wherever it stands in the text.
TEST(CloudQueryTest, KeepsLettersMarksAndNumbersOnly) {
    const TextCase cases[] = {
        {u"Фото 2024"_s, u"Фото%202024"_s},
        {u"e\u0301"_s, u"e\u0301"_s},
        {u"😀"_s, u"%F0%9F%98%80"_s},
        {u"a/b&c=d+e#f%g?h"_s, u"a%2Fb%26c%3Dd%2Be%23f%25g%3Fh"_s},
        {u"-._~"_s, u"%2D%2E%5F%7E"_s},
        {u"«a—b»"_s, u"%C2%ABa%E2%80%94b%C2%BB"_s}, // two and three bytes of UTF-8
        {u"½٣"_s, u"½٣"_s},
        {QString(QChar(0xD800)) + u"a"_s, QString()},
        {u"a"_s + QString(QChar(0xDC00)), QString()},
    };
    expectEachText(NativeCloudStore::query, cases);
    // The shared helper and the store's own function must agree.
    EXPECT_EQ(queryValue(u"x y"_s), NativeCloudStore::query(u"x y"_s));
}

TEST_F(CloudStoreTest, QueryValuesReachTheServerAsSent) {
    const QStringList values = {u"Фото 2024"_s, u"e\u0301"_s, u"😀 x"_s, u"a/b"_s, u"&"_s,
                                u"="_s,         u"+"_s,       u"#"_s,   u"%41"_s, u"?q"_s};
    // The server logs the decoded path, so each value has to survive the round trip. "%41" is the
    // telling one: encoded only in part it would come back as "A".
    for (const QString& value : values) {
        cloudStore->folder.set(value);
        finish(cloudStore->load(u"files"_s));
        EXPECT_EQ(browser.log().constLast(), u"GET list "_s + value) << value.toStdString();
        EXPECT_EQ(cloudStore->note(), empty) << value.toStdString();
    }
    // Blanks, "/", "&" and non-ASCII letters as they travel.
    const QList<FakeRequest> lists = sent(u"list"_s);
    ASSERT_EQ(lists.size(), values.size());
    // The store's query leaves the letters alone, and QUrl encodes them on the way out. The "%" of
    // its "%20" must not be encoded a second time.
    EXPECT_EQ(lists[0].url.query(QUrl::FullyEncoded), u"path=%D0%A4%D0%BE%D1%82%D0%BE%202024"_s);
    EXPECT_EQ(lists[3].url.query(QUrl::FullyEncoded), u"path=a%2Fb"_s);
    EXPECT_EQ(lists[4].url.query(QUrl::FullyEncoded), u"path=%26"_s);
    // Row 8 is "%41": its own percent sign travels as "%25", followed by the untouched "41".
    EXPECT_EQ(lists[8].url.query(QUrl::FullyEncoded), u"path=%2541"_s);
}

TEST_F(CloudStoreTest, HeadersPerMethodCarryOnlyTheSessionCookie) {
    // A second cookie for the same host and path, which an ordinary cookie jar would send along
    // with the session's.
    QNetworkCookie other("other", "1");
    other.setDomain(u"127.0.0.1"_s);
    other.setPath(u"/"_s);
    store(other);
    QTemporaryDir local;
    const QString file = local.filePath(u"a.txt"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("bytes");
    out.close();
    cloud.makeFolder(u"docs"_s);

    // One request of each kind: a GET, a POST with a JSON body and a PUT of a file's bytes.
    finish(cloudStore->load(u"albums"_s));
    finish(cloudStore->mutate(u"delete"_s, QJsonObject{{u"path"_s, u"docs"_s}}, u"files"_s));
    // The answer the file chooser will give, set before the upload asks for it.
    files.fileAnswers = {QStringList{file}};
    finish(cloudStore->upload(u"files"_s));
    // A missing node falls back to an empty one, so a failed upload shows as unequal bytes.
    EXPECT_EQ(cloud.node(u"a.txt"_s).value_or(FakeCloud::Node{}).bytes, "bytes");

    const struct {
        QString route;
        // True for the requests that change something. It stands for two headers, Origin and
        // X-Requested-With, which go together.
        bool origin;
        // Empty means that no such header is sent: neither the GET nor the upload names a type.
        QByteArray contentType;
    } cases[] = {{u"albums"_s, false, {}}, {u"delete"_s, true, "application/json"}, {u"upload"_s, true, {}}};
    for (const auto& c : cases) {
        const QList<FakeRequest> requests = sent(c.route);
        ASSERT_FALSE(requests.isEmpty()) << c.route.toStdString();
        const FakeRequest& r = requests.first();
        EXPECT_EQ(r.header("Cookie"), "velmoravpn_session=cloud-session") << c.route.toStdString();
        EXPECT_EQ(r.header("User-Agent"), "VelmoraHub-macOS");
        EXPECT_EQ(r.header("Origin"), c.origin ? server().origin().toUtf8() : QByteArray())
            << c.route.toStdString();
        EXPECT_EQ(r.header("X-Requested-With"), c.origin ? "VelmoraVPN-MiniApp" : QByteArray());
        EXPECT_EQ(r.header("Content-Type"), c.contentType) << c.route.toStdString();
    }
    EXPECT_EQ(QJsonDocument::fromJson(sent(u"delete"_s).first().body).object(),
              QJsonObject({{u"path"_s, u"docs"_s}}));
}

TEST_F(CloudStoreTest, TheFirstValidSessionCookieIsSent) {
    // Removes the valid cookie the fixture starts with, so that each bad one below is tried
    // without it.
    QCoro::waitFor(cookies.deleteCookie(sessionCookie(session.toUtf8())));
    QNetworkCookie expired = sessionCookie("expired");
    // Cookies of the same name, domain and path replace each other, so the bad ones get paths of
    // their own.
    expired.setPath(u"/a"_s);
    // One second in the past by the test's clock.
    expired.setExpirationDate(clock.now().addSecs(-1));
    QNetworkCookie insecure = sessionCookie("insecure");
    insecure.setPath(u"/b"_s);
    insecure.setSecure(false);
    const QNetworkCookie elsewhere = sessionCookie("elsewhere", u"127.0.0.2"_s);
    const QNetworkCookie dotted = sessionCookie(session.toUtf8(), u".127.0.0.1"_s);

    // Nothing is deleted between rounds. A cookie that is past its date, lacks the secure flag or
    // belongs to another host counts as no session, and the user is told to sign in.
    for (const QNetworkCookie& bad : {expired, insecure, elsewhere}) {
        store(bad);
        finish(cloudStore->load(u"trash"_s));
        EXPECT_EQ(cloudStore->note(), signIn) << bad.toRawForm().toStdString();
    }
    EXPECT_TRUE(sent(u"trash"_s).isEmpty()) << "nothing is sent without a valid session cookie";

    // A domain written with a leading dot still matches the host itself, so this cookie is taken.
    store(dotted);
    finish(cloudStore->load(u"trash"_s));
    EXPECT_EQ(cloudStore->note(), empty);
    ASSERT_EQ(sent(u"trash"_s).size(), 1);
    EXPECT_EQ(sent(u"trash"_s).first().header("Cookie"), "velmoravpn_session=cloud-session");
}

TEST_F(CloudStoreTest, SignedOutOrStaleStoresSendNothing) {
    model.isAuthenticated.set(false);
    finish(cloudStore->load(u"albums"_s));
    EXPECT_EQ(cloudStore->note(), QStringLiteral("Загружаю…")) << "no note while signed out";
    model.isAuthenticated.set(true);
    // Signed in again, but under a newer generation than the one this store was made for, so the
    // store stays silent for good.
    model.raiseAuthGeneration();
    finish(cloudStore->load(u"albums"_s));
    EXPECT_EQ(cloudStore->note(), QStringLiteral("Загружаю…"));
    EXPECT_TRUE(sent(u"albums"_s).isEmpty());
}

// The session cookie is read on a later turn of the event loop; an account change meanwhile means the
// request is never sent.
TEST_F(CloudStoreTest, AnAccountChangeDuringTheCookieReadSendsNothing) {
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"signed out", [&] { model.isAuthenticated.set(false); }},
        {"another account", [&] { model.raiseAuthGeneration(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the sign-out of the round before. The new store belongs to the current
        // generation; the old one would be stale after a raise and send nothing for that reason
        // alone.
        model.isAuthenticated.set(true);
        cloudStore = makeStore();
        // The coroutine runs up to its first wait before load returns, so it has passed the checks
        // made at its start. The change on the next line falls into the gap before the cookies
        // arrive.
        QCoro::Task<> task = cloudStore->load(u"albums"_s); // now waiting for the cookies
        c.change();
        finish(std::move(task));
        EXPECT_TRUE(sent(u"albums"_s).isEmpty());
        EXPECT_EQ(cloudStore->note(), QStringLiteral("Загружаю…")) << "no note for a changed account";
    }
}

TEST_F(CloudStoreTest, RepliesAndTheirTexts) {
    const struct {
        // The server's own message is shown only with a successful status and "ok" false. For 401,
        // 403 and 500 the store's texts replace it, and a message that is no string falls back to
        // the general one.
        FakeResponse reply;
        QString note;
        // Rows appear in the last case alone: "ok" is there the string "false", which is no
        // refusal, so the items are read as usual.
        QStringList rows;
    } cases[] = {
        {FakeResponse::json({{u"message"_s, u"войдите"_s}}, 401), signInAgain, {}},
        {FakeResponse::json({{u"message"_s, u"запрещено"_s}}, 403), refused, {}},
        {FakeResponse::json({{u"message"_s, u"сбой"_s}}, 500), refused, {}},
        {FakeResponse::text("[{\"name\":\"a\"}]"), unreadable, {}},
        {FakeResponse::text("<html>"), unreadable, {}},
        {FakeResponse::json({{u"ok"_s, false}, {u"message"_s, u"Нет места"_s}}), u"Нет места"_s, {}},
        {FakeResponse::json({{u"ok"_s, false}, {u"message"_s, 5}}), notDone, {}},
        {FakeResponse::json({{u"ok"_s, false}}), notDone, {}},
        {FakeResponse::json(
             {{u"ok"_s, u"false"_s}, {u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"a"_s}}}}}),
         QString(),
         {u"a"_s}},
    };
    for (const auto& c : cases) {
        browser.answer(u"shares"_s, c.reply);
        finish(cloudStore->load(u"shares"_s));
        EXPECT_EQ(cloudStore->note(), c.note) << c.reply.body.toStdString();
        EXPECT_EQ(names(cloudStore->items()), c.rows) << c.reply.body.toStdString();
    }
}

// A body that is no JSON at all reads as unreadable to the user; the parser's own English words, which
// tell the developer where it broke, go to the log only.
TEST_F(CloudStoreTest, AReplyThatIsNotJsonIsUnreadableAndLogsTheParsersWords) {
    // Static, because a message handler is a plain function pointer and its lambda can capture
    // nothing.
    static QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages.append(text); });
    for (const QByteArray& body :
         {QByteArray("<html>"), QByteArray("{\"items\": [\"\xff\xfe\"]}"), QByteArray()}) {
        SCOPED_TRACE(body.toStdString());
        QJsonParseError error;
        // Parses the same body with the same parser to learn which words to expect, so the test
        // depends on no fixed wording. The empty body is an error too.
        QJsonDocument::fromJson(body, &error);
        // Cleared just before the load, so the words found afterwards come from this body.
        messages.clear();
        browser.answer(u"shares"_s, FakeResponse::text(body));
        finish(cloudStore->load(u"shares"_s));
        EXPECT_EQ(cloudStore->note(), unreadable);
        EXPECT_TRUE(messages.join(u'\n').contains(error.errorString())) << messages.join(u'\n').toStdString();
    }
    qInstallMessageHandler(previous);
}

// Every byte restarts the idle time-out, so a listing sent a byte a second would hold the section on
// "Загружаю…" for as long as the server likes; the rate floor ends it with the time-out's text, and the
// next load works.
TEST_F(CloudStoreTest, AListingTricklingInBelowTheRateFloorEndsWithTheTimeOutText) {
    // Keeps the floor's number of bytes but measures it over two seconds, so the test ends soon.
    cloudStore = makeStore({ReplyLimits::rateFloor.bytes, 2s});
    FakeResponse trickle = FakeResponse::json({{u"items"_s, QJsonArray()}});
    // One byte a second gives about two bytes in that time, while no pause between them lasts
    // longer than a second.
    trickle.chunkSize = 1;
    trickle.chunkDelay = 1s;
    browser.answer(u"shares"_s, trickle);
    finish(cloudStore->load(u"shares"_s));
    EXPECT_EQ(cloudStore->note(), netErrorText(NetError::TimedOut));
    EXPECT_TRUE(cloudStore->items().isEmpty());
    // A time-out alone must not make later requests prefer the tunnel.
    EXPECT_FALSE(noTunnel.tunnel.preferred()) << "a slow listing is no blocked network";

    browser.answer(u"shares"_s,
                   FakeResponse::json({{u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"b"_s}}}}}));
    finish(cloudStore->load(u"shares"_s));
    EXPECT_EQ(cloudStore->note(), QString());
    EXPECT_EQ(names(cloudStore->items()), QStringList{u"b"_s});
}

// The redirect points at a route the store may call itself, yet it is not followed: its status is
// judged like any other that is no success, and the target sees no request.
TEST_F(CloudStoreTest, RedirectIsTheReply) {
    browser.answer(u"albums"_s, FakeResponse::redirect(server().url(u"/api/cloud/shares"_s).toEncoded()));
    finish(cloudStore->load(u"albums"_s));
    EXPECT_EQ(cloudStore->note(), refused);
    EXPECT_TRUE(sent(u"shares"_s).isEmpty());
}

TEST_F(CloudStoreTest, SignOutWhileTheReplyIsOnItsWayLeavesTheNote) {
    hold(u"trash"_s);
    QCoro::Task<> task = startHeld(u"trash"_s, cloudStore->load(u"trash"_s));
    // Set after the load has begun, so that anything written by the late reply would replace it
    // and be noticed.
    cloudStore->note.set(before);
    model.isAuthenticated.set(false);
    model.raiseAuthGeneration();
    release(u"trash"_s);
    finish(std::move(task));
    EXPECT_EQ(cloudStore->note(), before);
    EXPECT_TRUE(cloudStore->items().isEmpty());
}

TEST_F(CloudStoreTest, TheSessionNeverReachesALogOrANote) {
    static QStringList messages;
    // Static storage outlives the test, so a repeated run in the same process has to start from an
    // empty list.
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages.append(text); });
    QStringList notes;
    // Records the note after every change of the store, which catches texts shown only for a
    // moment as well as the last one.
    QObject::connect(cloudStore.get(), &ObservableModel::changed, [&] { notes.append(cloudStore->note()); });
    // Three ways to fail, each with a text of its own to check: an error status, a broken body
    // under a good status, and opening a file that is not there.
    browser.answer(u"albums"_s, FakeResponse::text("{", 500));
    finish(cloudStore->load(u"albums"_s));
    browser.answer(u"albums"_s, FakeResponse::text("{"));
    finish(cloudStore->load(u"albums"_s));
    finish(cloudStore->open(Item{u"0"_s, u"x"_s, u"missing/x"_s, false, {}}));
    QCoreApplication::processEvents();
    // Put back before the checks, so their own output is not collected.
    qInstallMessageHandler(previous);
    for (const QString& text : messages + notes)
        EXPECT_FALSE(text.contains(session)) << text.toStdString();
    // Without this the loop above could pass by having had nothing to look at.
    EXPECT_GE(notes.size(), 3);
}

} // namespace
