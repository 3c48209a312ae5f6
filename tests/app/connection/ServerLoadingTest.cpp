// The server loading: the link from the portal, the body from the subscription server, the servers
// shown.
#include "ConnectionFixture.h"
#include "DeviceIdentity.h"
#include "ModelKeys.h"
#include "VPNParser.h"

using namespace Qt::StringLiterals;

namespace {

const QString notLoaded = u"Серверы не загружены"_s;

// Wraps the reason of a failed download. A network error uses it directly, while invalid() puts
// its own prefix before the reason.
QString loadFailure(const QString& reason) {
    return u"Не удалось загрузить серверы: "_s + reason +
           u". Попробуйте ещё раз или проверьте ссылку в боте."_s;
}
QString invalid(const QString& reason) {
    return loadFailure(u"Некорректная подписка: "_s + reason);
}

// The server the engine runs with is the VPN toggle's to set; a test stands in for it.
struct ConnectedNode : VelmoraModel {
    static void set(VelmoraModel& model, const QString& id) {
        // Naming the member through the derived class gives access to it, yet the pointer's type
        // belongs to VelmoraModel, so it works on the test's model, which is not a ConnectedNode.
        model.*(&ConnectedNode::connectedNodeID_) = id;
    }
};

// A test sets the replies of the portal or the subscription server, calls load(), and compares the
// model's lists and texts. Tests that act in the middle of a loading call loadServers themselves
// and wait for the request to arrive.
class ServerLoadingTest : public ConnectionTest {
protected:
    // Signing in refreshes the overview, which already makes one activation request and one engine
    // query. Counts further down allow for them.
    ServerLoadingTest() { signIn(); }

    // Passes all the checks made before a loading starts: active, with a connection link, not a
    // router. RefusedStarts spoils one of these at a time.
    VPNSubscription subscription(qint64 id = home) const {
        VPNSubscription s;
        s.id = id;
        s.email = u"Дом"_s;
        s.active = true;
        s.hasConnectionLink = true;
        return s;
    }
    // Loads the home subscription and waits for the loading and what it started.
    void load() {
        model.loadServers(subscription());
        // The flag is up as soon as loadServers returns, so a start that was refused is caught
        // here.
        EXPECT_TRUE(model.isLoadingServers());
        EXPECT_TRUE(settled());
    }
    // The path belongs to the home subscription, whose id is 7.
    void answerSubscription(const FakeResponse& response) {
        subscriptionServer.server.route(u"/sub/7"_s, response);
    }
    QStringList names() const {
        QStringList list;
        for (const VPNNode& node : model.nodes())
            list.append(node.name);
        return list;
    }
    // What every failure leaves behind: its text, the "not loaded" status, no servers and no
    // selection, and the loading flag down.
    void expectFailed(const QString& error) {
        EXPECT_EQ(model.serverError(), error);
        EXPECT_EQ(model.serverStatus(), notLoaded);
        EXPECT_TRUE(model.nodes().isEmpty());
        EXPECT_TRUE(model.selectedNodeID().isEmpty());
        EXPECT_FALSE(model.isLoadingServers());
    }
};

} // namespace

TEST_F(ServerLoadingTest, RefusalsOfTheSubscriptionServer) {
    struct Case {
        const char* what;
        int status;
        QList<QPair<QByteArray, QByteArray>> headers;
        QString reason;
    };
    const QString limit =
        u"достигнут лимит устройств. Удалите старое устройство через бота, затем повторите загрузку"_s;
    const QString noHwid =
        u"сервер не увидел X-HWID. Проверьте проксирование этого заголовка на сервере подписок"_s;
    // The newer limit header decides when it is present, and the older one is read only without
    // it: "false" beside an older "true" gives the plain HTTP 403 text. The value's letter case
    // does not matter. When both the limit and the unseen device id are reported, the limit is
    // shown.
    const Case cases[] = {
        {"limit, upper case", 403, {{"X-Hwid-Max-Devices-Reached", "TRUE"}}, limit},
        {"the older limit header", 403, {{"X-Hwid-Limit", "true"}}, limit},
        {"a present \"false\" hides the older header",
         403,
         {{"X-Hwid-Max-Devices-Reached", "false"}, {"X-Hwid-Limit", "true"}},
         u"сервер подписок вернул HTTP 403"_s},
        {"device id not seen", 400, {{"X-Hwid-Not-Supported", "True"}}, noHwid},
        {"the limit goes first", 403, {{"X-Hwid-Not-Supported", "true"}, {"X-Hwid-Limit", "true"}}, limit},
        {"other status", 502, {}, u"сервер подписок вернул HTTP 502"_s},
        {"headers count only on a refusal",
         404,
         {{"X-Hwid-Limit", "yes"}},
         u"сервер подписок вернул HTTP 404"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeResponse refusal = FakeResponse::text("refused", c.status);
        refusal.headers = c.headers;
        answerSubscription(refusal);
        load();
        expectFailed(invalid(c.reason));
    }
    // Failed downloads must not ask for the activation again; the one request was made at sign-in.
    EXPECT_EQ(portalRequests(FakePortal::activationPath(home)), 1) << "only the overview's check";
}

TEST_F(ServerLoadingTest, RefusedLinks) {
    struct Case {
        const char* what;
        FakeResponse reply;
        QString detail; // inside the parentheses
    };
    const auto link = [](const QString& url) { return FakeResponse::json({{"ok", true}, {"url", url}}); };
    // "HTTP 200" stands where the portal answered normally but the link or the reply was not
    // acceptable. The portal's error word follows the status after a comma, and an empty word
    // leaves no comma behind.
    const Case cases[] = {
        {"plain http off this machine", link(u"http://sub.example.com/s/1"_s), u"HTTP 200"_s},
        {"no host", link(u"https:///s/1"_s), u"HTTP 200"_s},
        {"a user", link(u"https://me@sub.example.com/s/1"_s), u"HTTP 200"_s},
        {"a user and password", link(u"https://me:pw@sub.example.com/s/1"_s), u"HTTP 200"_s},
        {"not a URL", link(u"https://sub example.com/"_s), u"HTTP 200"_s},
        {"not ok", FakeResponse::json({{"ok", false}, {"url", u"https://sub.example.com/s/1"_s}}),
         u"HTTP 200"_s},
        {"no url", FakeResponse::json({{"ok", true}}), u"HTTP 200"_s},
        {"refused with a reason", FakeResponse::json({{"ok", false}, {"error", "frozen"}}, 403),
         u"HTTP 403, frozen"_s},
        {"refused without one", FakeResponse::json({{"ok", false}}, 403), u"HTTP 403"_s},
        {"refused with an empty one", FakeResponse::json({{"ok", false}, {"error", ""}}, 403), u"HTTP 403"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.server.route(FakePortal::linkPath(home), c.reply);
        load();
        // The name in the quotation marks is the subscription's `email` field.
        expectFailed(u"Сервер не выдал ссылку для подписки «Дом» ("_s + c.detail +
                     u"). Проверьте подписку в боте."_s);
    }

    // A 401 has its own text, without the subscription's name or the status.
    portal.server.route(FakePortal::linkPath(home), FakeResponse::json({{"ok", false}}, 401));
    load();
    expectFailed(u"Сессия закончилась. Войдите по почте или через Telegram повторно."_s);
    EXPECT_TRUE(model.isAuthenticated()) << "only the overview ends the session";
    // None of the refused links was ever requested.
    EXPECT_TRUE(subscriptionServer.server.requests().isEmpty());

    // Any letter case of the scheme is https.
    portal.server.route(
        FakePortal::linkPath(home),
        link(u"HTTP://127.0.0.1:"_s + QString::number(subscriptionServer.server.port()) + u"/sub/7"_s));
    // Plain http is accepted here because the address is this machine's own; the first case above
    // shows it refused for another host.
    load();
    EXPECT_EQ(model.nodes().size(), 1);
}

TEST_F(ServerLoadingTest, TheDownloadCarriesTheDeviceHeaders) {
    load();
    const QList<FakeRequest> downloads = subscriptionServer.server.requests();
    ASSERT_EQ(downloads.size(), 1);
    const FakeRequest& download = downloads.first();
    EXPECT_EQ(download.header("X-HWID"), DeviceIdentity::hwid().toUtf8());
    EXPECT_EQ(download.header("Accept"), "text/plain, application/octet-stream, */*");
    EXPECT_EQ(download.header("User-Agent"), "VelmoraVPN-macOS/0.7");
    EXPECT_TRUE(download.header("Cookie").isEmpty()) << "the session stays with the portal";
    // The loading remembers the subscription's id.
    EXPECT_EQ(defaults.intValue(ModelKeys::lastSubscription), home);

    // A redirect to another address of this machine is followed.
    subscriptionServer.serve(8, body({server(u"Польша"_s, u"pl.example.com"_s)}));
    answerSubscription(FakeResponse::redirect(subscriptionServer.server.url(u"/sub/8"_s).toEncoded()));
    load();
    // /sub/7 now redirects to /sub/8, and the server shown is the one served there.
    EXPECT_EQ(names(), QStringList{u"Польша"_s});
}

TEST_F(ServerLoadingTest, BodySizeLimit) {
    QByteArray limit = body({server(u"Германия"_s, u"de.example.com"_s)}) + "\n";
    // Fills the body with spaces to exactly the limit. The line break before them keeps the
    // padding apart from the server's link, so it still parses.
    limit += QByteArray(VPNParser::maxBodyBytes - limit.size(), ' ');
    answerSubscription(FakeResponse::text(limit));
    load();
    EXPECT_EQ(names(), QStringList{u"Германия"_s}) << "exactly the limit is parsed";

    // One byte over the limit refuses the whole body, although the server's link at its start is
    // valid.
    answerSubscription(FakeResponse::text(limit + " "));
    load();
    expectFailed(invalid(u"слишком большой ответ"_s));

    FakeResponse unannounced = FakeResponse::text(limit + " ");
    unannounced.unannounced = true;
    answerSubscription(unannounced);
    load();
    expectFailed(invalid(u"слишком большой ответ"_s));

    // A body without a single supported link is a failure and not an empty list.
    answerSubscription(FakeResponse::text("ss://nothing-we-take"));
    load();
    expectFailed(invalid(u"нет поддерживаемых серверов; возможно, другой формат подписки"_s));
}

TEST_F(ServerLoadingTest, ANetworkErrorShowsItsOwnText) {
    // An old server in the list lets expectFailed show that the failure clears it.
    model.nodes.set({VPNNode{}});
    // Nothing listens on port 1 of this machine.
    portal.answerLink(home, QUrl(u"http://127.0.0.1:1/sub/7"_s));
    load();
    // The connection never came about, so the text lacks the "Некорректная подписка" prefix that
    // refusals get.
    expectFailed(loadFailure(u"Нет связи с сервером. Проверьте интернет и повторите"_s));
}

TEST_F(ServerLoadingTest, TheSelectionIsRestored) {
    const QString de = server(u"Германия"_s, u"de.example.com"_s);
    const QString fi = server(u"Финляндия"_s, u"fi.example.com"_s);
    const QString nl = server(u"Нидерланды"_s, u"nl.example.com"_s, 8443);
    // Served in another order than shown, so the sorting by name is tested too.
    subscriptionServer.serve(home, body({nl, fi, de}));
    struct Case {
        const char* what;
        QString connected;
        QString name;
        QString address;
        QString selected;
    };
    // The order of choice is the running server, the stored name, the stored address, then the
    // first by name. Example: "Швеция" matches nothing, so nl.example.com:8443 picks the Dutch
    // server. With port 443 the address matches nothing either, and Германия, first in the list,
    // is selected.
    const Case cases[] = {
        {"the running server first", fi, u"Нидерланды"_s, u"de.example.com:443"_s, fi},
        {"then the name", {}, u"Нидерланды"_s, u"fi.example.com:443"_s, nl},
        {"a running server that is gone", u"vless://gone"_s, u"Финляндия"_s, {}, fi},
        {"then the address", {}, u"Швеция"_s, u"nl.example.com:8443"_s, nl},
        {"the address needs its port", {}, {}, u"nl.example.com:443"_s, de},
        {"else the first by name", {}, {}, {}, de},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three are set for every case, empty ones included, so nothing from the case before
        // can decide.
        ConnectedNode::set(model, c.connected);
        defaults.setString(ModelKeys::lastServerName, c.name);
        defaults.setString(ModelKeys::lastServerAddr, c.address);
        load();
        EXPECT_EQ(names(), (QStringList{u"Германия"_s, u"Нидерланды"_s, u"Финляндия"_s}));
        EXPECT_EQ(model.selectedNodeID(), c.selected);
    }
}

TEST_F(ServerLoadingTest, ServersThroughNovosibirskAreHiddenWhileOthersRemain) {
    // The words match in any letter case and at either end of the name; both spellings are hidden
    // here.
    subscriptionServer.serve(home, body({server(u"Москва через новосибирск"_s, u"a.example.com"_s),
                                         server(u"ЧЕРЕЗ НОВОСИБИРСК Казань"_s, u"b.example.com"_s),
                                         server(u"Германия"_s, u"c.example.com"_s)}));
    load();
    EXPECT_EQ(names(), QStringList{u"Германия"_s});
    // The count covers the servers shown, 1 of the 3 served.
    EXPECT_EQ(model.serverStatus(), u"Найдено 1 серверов · выберите сервер и подключитесь"_s);

    subscriptionServer.serve(home, body({server(u"Москва через Новосибирск"_s, u"a.example.com"_s),
                                         server(u"Казань через Новосибирск"_s, u"b.example.com"_s)}));
    load();
    // Hiding is given up when it would leave no server at all.
    EXPECT_EQ(names().size(), 2) << "all of them match: all are shown";
}

TEST_F(ServerLoadingTest, TheDirectGroupJoinsTheServerBehindTheDNSTunnel) {
    const QString tunnelled = server(u"Всегда на связи"_s, u"w.example.com"_s, 465);
    const QString plain = server(u"Германия"_s, u"de.example.com"_s);
    subscriptionServer.serve(home, body({tunnelled, plain}));
    const QStringList group = {server(u"Прямой 1"_s, u"d1.example.com"_s),
                               server(u"Прямой 2"_s, u"d2.example.com"_s)};
    struct Case {
        const char* what;
        FakeResponse reply;
        bool attached;
    };
    // The group is taken whole or not at all: in the third case the first link is good, but the 5
    // beside it rejects both. Status 500 refuses a body that would otherwise do.
    const Case cases[] = {
        {"a group", FakeResponse::json({{"links", QJsonArray::fromStringList(group)}}), true},
        {"a failing request", FakeResponse::json({{"links", QJsonArray::fromStringList(group)}}, 500), false},
        {"a link that is no string", FakeResponse::json({{"links", QJsonArray{group[0], 5}}}), false},
        {"an empty group cannot be attached", FakeResponse::json({{"links", QJsonArray()}}), false},
        {"no links", FakeResponse::json({{"ok", true}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.server.route(FakePortal::directGroupPath, c.reply);
        load();
        // A group that cannot be used is no loading error; the servers stay usable without it.
        EXPECT_FALSE(model.serverError());
        ASSERT_EQ(model.nodes().size(), 2);
        // "Всегда" sorts before "Германия", so the tunnelled server is at index 0. The ASSERT_
        // above guards this access.
        const VPNNode& always = model.nodes()[0]; // sorted by name

        EXPECT_EQ(always.port, 465);
        EXPECT_EQ(!always.whitelistBundle.isEmpty(), c.attached);
        // Attaching the group changes the server's id, so an attached server no longer equals the
        // link it was read from. Its port stays 465.
        EXPECT_EQ(always.id == tunnelled, !c.attached);
        EXPECT_EQ(model.nodes()[1].id, plain);
        EXPECT_EQ(portal.server.requests(FakePortal::directGroupPath).last().url.query(),
                  u"subscription_id=7"_s);
    }

    // Counted first, because the cases above have already asked for the group.
    const qsizetype asked = portalRequests(FakePortal::directGroupPath);
    subscriptionServer.serve(home, body({plain}));
    load();
    EXPECT_EQ(portalRequests(FakePortal::directGroupPath), asked) << "no server behind the tunnel: not asked";
}

TEST_F(ServerLoadingTest, RefusedStarts) {
    struct Case {
        const char* what;
        VPNSubscription subscription;
        QString error;
    };
    // Each copy differs from the valid subscription in one field, so the error can be traced to
    // that field.
    VPNSubscription inactive = subscription();
    inactive.active = false;
    VPNSubscription noLink = subscription();
    noLink.hasConnectionLink = false;
    VPNSubscription router = subscription();
    router.isRouter = true;
    const QString noConnection =
        u"У подписки «Дом» нет подключения. Откройте «Мои подписки» в Telegram-боте."_s;
    const Case cases[] = {
        {"inactive", inactive, u"Подписка «Дом» неактивна. Продлите её в личном кабинете."_s},
        {"no link", noLink, noConnection},
        {"a router", router, noConnection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.loadServers(c.subscription);
        // Refusals are written before loadServers returns, so there is nothing to wait for.
        EXPECT_EQ(model.serverError(), c.error);
        EXPECT_FALSE(model.isLoadingServers());
    }
    // A start during another loading or while the model is busy is dropped without any message.
    // One flag is raised at a time and lowered again, so each is shown to be enough alone.
    for (auto flag : {&VelmoraModel::isLoadingServers, &VelmoraModel::isBusy}) {
        (model.*flag).set(true);
        // Clears the text left by the cases above; otherwise the check after the call would fail
        // on it.
        model.serverError.set(std::nullopt);
        model.loadServers(subscription());
        EXPECT_FALSE(model.serverError());
        (model.*flag).set(false);
    }
    // Every refusal came before the portal was asked for a link.
    EXPECT_EQ(portalRequests(FakePortal::linkPath(home)), 0);
}

TEST_F(ServerLoadingTest, AResultForAnotherSelectionOrAccountIsDropped) {
    FakeResponse slow = FakeResponse::text(body({server(u"Германия"_s, u"de.example.com"_s)}));
    // The delay leaves time to change the model between the request's arrival and its answer.
    slow.headerDelay = std::chrono::milliseconds(200);
    answerSubscription(slow);
    model.loadServers(subscription());
    // Waits until the download is under way, so the change below falls inside the loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !subscriptionServer.server.requests().isEmpty(); }, 5000));
    model.selectedSubscriptionID.set(9); // an overview refresh chose another one
    ASSERT_TRUE(settled());
    EXPECT_TRUE(model.nodes().isEmpty());
    // The dropped result leaves even the status line alone, which still shows the download step.
    EXPECT_EQ(model.serverStatus(), u"Шаг 2 из 2 · Загружаю конфигурации VPN…"_s);
    EXPECT_EQ(seams.measurements(), 0);

    // A failure is shown all the same.
    FakeResponse slowRefusal = FakeResponse::text("busy", 503);
    slowRefusal.headerDelay = std::chrono::milliseconds(200);
    answerSubscription(slowRefusal);
    model.loadServers(subscription());
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriptionServer.server.requests().size() == 2; }, 5000));
    model.selectedSubscriptionID.set(9);
    // Put in during the download to show that the failure clears the list although another
    // subscription is selected.
    model.nodes.set({VPNNode{}});
    ASSERT_TRUE(settled());
    expectFailed(invalid(u"сервер подписок вернул HTTP 503"_s));

    answerSubscription(slow);
    model.loadServers(subscription());
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriptionServer.server.requests().size() == 3; }, 5000));
    // The loading began under the earlier generation, so its result belongs to an account session
    // that is over.
    model.raiseAuthGeneration(); // signed in again meanwhile
    // Removes the previous failure's text, so the check below shows that the dropped result wrote
    // none.
    model.serverError.set(std::nullopt);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(model.nodes().isEmpty());
    EXPECT_FALSE(model.serverError());
    EXPECT_EQ(portalRequests(FakePortal::activationPath(home)), 1) << "only the overview's check";
}

TEST_F(ServerLoadingTest, TimingAfterTheLoadAndTheDevicesTab) {
    // The sign-in's refresh has read the engine state.
    const qsizetype signInReads = seams.vpn.operations().size();
    model.vpnActive.set(true);
    load();
    EXPECT_EQ(seams.vpn.operations().size(), signInReads) << "the VPN is on: no timing";
    EXPECT_EQ(model.pingTick(), 0);

    model.vpnActive.set(false);
    seams.vpn.setRunning(true);
    load();
    // One query and nothing else: the engine is asked before timing starts, and its answer stops
    // the timing.
    EXPECT_EQ(seams.vpn.operations().mid(signInReads), QStringList{u"isRunning"_s});
    EXPECT_EQ(seams.measurements(), 0) << "the engine runs after all";
    // Unlike remeasurePings, which moves the tick on when it finds the engine running, a loading
    // leaves it alone.
    EXPECT_EQ(model.pingTick(), 0);

    seams.vpn.setRunning(false);
    // With this tab open, a loading also fetches the device list again, once.
    model.selectedTab.set(4);
    const qsizetype lists = portalRequests(FakePortal::devicesPath(home));
    load();
    EXPECT_EQ(seams.measurements(), 1);
    EXPECT_EQ(model.pingTick(), 1);
    EXPECT_EQ(portalRequests(FakePortal::devicesPath(home)), lists + 1) << "the devices tab is shown";
}
