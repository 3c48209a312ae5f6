#include "DemoAccount.h"

#include "DemoAI.h"
#include "DemoCabinet.h"
#include "DemoChat.h"
#include "DemoCloud.h"
#include "DemoPages.h"
#include "VPNConfig.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// A VLESS link of a sample server on loopback.
QString server(const QString& name, int port) {
    return u"vless://123e4567-e89b-12d3-a456-426614174000@127.0.0.1:%1?security=tls&sni=demo.invalid#%2"_s
        .arg(port)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

// The ports of the ordinary sample servers; the home and DNS-tunnel ones are fixed by their kind.
constexpr int germanyPort = 8443;
constexpr int finlandPort = 8444;
constexpr int reservePort = 8445;
constexpr int downPort = 8446;

} // namespace

DemoAccount::DemoAccount()
    : loginLink_(u"velmoravpn://login/"_s + QUuid::createUuid().toString(QUuid::Id128)) {
    portal.serveLoginLink(loginLink_.path().mid(1), session, DemoPages::page(u"Кабинет"_s));
    serveServers();
    serveAccount();
    serveCloud();
    DemoCabinet::serve(cabinet, portal.server, QDateTime::currentSecsSinceEpoch());
    DemoAI::serve(ai);
    DemoPages::serve(portal);
}

QJsonObject DemoAccount::originFile() const {
    // The checks lead to paths the portal does not serve: through no VPN do they answer as the Internet
    // would.
    return {{"portal", origin()},
            {"chat", origin()},
            {"oldPortalHost", "127.0.0.1"},
            {"vpnServerHost", "127.0.0.1"},
            {"connectivityCheck", origin() + u"/check/generate_204"_s},
            {"searchCheck", origin() + u"/check/search/"_s},
            {"botApiCheck", origin() + u"/check/bot-api/"_s}};
}

void DemoAccount::serveServers() {
    // Every group of the server list: ordinary, home, DNS tunnel, reserve and one marked down.
    const QStringList own{
        server(u"🇩🇪 Германия"_s, germanyPort),          server(u"🇫🇮 Финляндия"_s, finlandPort),
        server(u"🏠 Домашний"_s, VPNConfig::homePort),   server(u"📡 DNS-туннель"_s, VPNConfig::whitelistPort),
        server(u"🇳🇱 Нидерланды резерв"_s, reservePort), server(u"🔴 Польша"_s, downPort)};
    subscriptions.serve(ownSubscription, own.join(u'\n').toUtf8());
    subscriptions.serve(sharedSubscription, server(u"🇸🇪 Швеция"_s, germanyPort).toUtf8());
    for (const qint64 id : {ownSubscription, sharedSubscription})
        portal.answerLink(id, subscriptions.link(id));
    // No direct group stands behind the DNS-tunnel server.
    portal.server.route(FakePortal::directGroupPath,
                        FakeResponse::json({{"ok", true}, {"links", QJsonArray()}}));
    registry.setLimit(ownSubscription, 5);
    registry.setLimit(sharedSubscription, 2);
    portal.serveDevices(registry);
    // This computer counts as activated on the user's own subscription, so the demo opens with its servers;
    // their download then takes the device's slot.
    portal.server.route(FakePortal::activationPath(ownSubscription),
                        FakeResponse::json({{"ok", true}, {"activated", true}}));

    // The entry list with each server's exit time; the handshake times the entry on its standard port,
    // which a listener here answers where the system lets us take it.
    QJsonObject exits;
    for (const int port : {germanyPort, finlandPort, reservePort, downPort, VPNConfig::homePort})
        exits.insert(QString::number(port), 10 + port % 40);
    portal.server.route(u"/routing/entries.json"_s,
                        FakeResponse::json({{"entries", QJsonArray{QJsonObject{}}}, {"exits", exits}}));
    for (const int port : {443, germanyPort, finlandPort, reservePort}) {
        auto listener = std::make_unique<QTcpServer>();
        if (listener->listen(QHostAddress::LocalHost, quint16(port)))
            listeners_.push_back(std::move(listener));
    }
}

QJsonObject DemoAccount::overview() {
    QJsonObject reply = FakePortal::overview(
        {FakePortal::subscription(
             ownSubscription, u"anna@demo.invalid"_s, true, true,
             {{"title", "Моя подписка"}, {"expires_at", 1'900'000'000}, {"countries_count", 4}}),
         FakePortal::subscription(sharedSubscription, u"👥 Семейная · от Бориса"_s, true, true,
                                  {{"shared", true}, {"shared_by", "Борис"}, {"expires_at", 1'815'000'000}}),
         FakePortal::subscription(
             routerSubscription, u"Роутер"_s, true, true,
             {{"title", "Роутер на даче"}, {"is_router", true}, {"expires_at", qint64(1'812'000'000'000)}})},
        accountName, true);
    // The messenger signs in as the user the overview names: the one the demo's chat server knows.
    reply.insert(u"user"_s, QJsonObject{{"id", DemoChat::ownUser}, {"name", accountName}});
    reply.insert(u"payments"_s, DemoCabinet::payments());
    return reply;
}

void DemoAccount::serveAccount() {
    portal.answerConfig(QJsonObject{{"ok", true},
                                    {"latest_version", "1.2.2"},
                                    {"notice", "Демо-портал на этом компьютере"},
                                    {"show_ai", true},
                                    {"show_kino", true}});
    cabinet.answer(FakePortal::overviewPath, overview());
    portal.answerPromoCheck(
        promoCode, FakeResponse::json(
                       {{"days", 30}, {"targets", QJsonArray{QJsonObject{{"email", "anna@demo.invalid"}}}}}));
    portal.answerReferral(FakeResponse::json({{"link", "https://t.me/VelmoraVPNBot?start=ref-demo"},
                                              {"share_text", "Попробуй VelmoraVPN"},
                                              {"invited", 3},
                                              {"paid", 1},
                                              {"limit", 10},
                                              {"my_discount", 0}}));
}

void DemoAccount::serveCloud() {
    cloudBrowser.requireSession(session);
    cloud.setQuota(10LL * 1024 * 1024 * 1024);
    cloud.makeFolder(u"Документы"_s);
    cloud.putFile(u"Документы/План.txt"_s, "План поездки\n");
    cloud.makeFolder(u"Фото"_s);
    cloud.putFile(u"Фото/Море.jpg"_s, QByteArray(180'000, 'j'));
    cloud.putFile(u"Заметки.md"_s, "# Заметки\n");
    DemoCloud::serve(cloud, cloudBrowser);
}
