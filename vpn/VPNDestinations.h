#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

// Destinations the engine configuration names. The lists are fixed; the service's own values
// belong to the deployment and are settings (VPNDeployment) with the defaults below.

// Banks, payment systems and state-service portals: sent direct by every configuration but those of
// home servers and servers behind the DNS tunnel, since these sites refuse foreign addresses.
inline constexpr std::array<QStringView, 49> bankDomains{
    // banks
    u"sberbank.ru", u"sber.ru", u"sberbank.com", u"tbank.ru", u"tinkoff.ru", u"vtb.ru", u"vtb.com",
    u"alfabank.ru", u"gazprombank.ru", u"raiffeisen.ru", u"rshb.ru", u"open.ru", u"psbank.ru",
    u"sovcombank.ru", u"pochtabank.ru", u"mkb.ru", u"rosbank.ru", u"bspb.ru", u"uralsib.ru", u"akbars.ru",
    u"homecredit.ru", u"domrf.ru", u"otpbank.ru", u"rencredit.ru", u"mtsbank.ru", u"ozonbank.ru", u"rncb.ru",
    u"zenit.ru", u"tochka.com", u"modulbank.ru",
    // payment systems
    u"nspk.ru", u"mironline.ru", u"qiwi.com", u"yoomoney.ru", u"cloudpayments.ru", u"robokassa.ru",
    u"paymaster.ru",
    // state services
    u"gosuslugi.ru", u"nalog.gov.ru", u"nalog.ru", u"mos.ru", u"sfr.gov.ru", u"cbr.ru", u"kremlin.ru",
    u"government.ru", u"emias.info", u"rosreestr.gov.ru", u"fssp.gov.ru", u"gibdd.ru"};

namespace VPNDestinations {

// Domain suffixes that smart mode sends direct and resolves with the bootstrap resolver: the three
// Russian country-code domains first, then Russian services that live outside those zones.
inline constexpr std::array<QStringView, 66> builtInDirect{
    u"ru", u"xn--p1ai", u"su",
    // search and maps
    u"yandex", u"yandex.com", u"yandex.net", u"yandex.kz", u"yandex.by", u"yandex.uz", u"yandex.com.am",
    u"yandex.com.ge", u"yastatic.net", u"yandexcloud.net", u"yandex.cloud", u"yandexmetrica.com",
    u"yandexadexchange.net", u"2gis.com", u"2gis.kz",
    // content delivery of marketplaces and social networks
    u"wbstatic.net", u"wbcontent.net", u"wildberries.kz", u"ozonusercontent.com", u"ozon.kz", u"avito.st",
    u"vk.com", u"vk.me", u"vk.cc", u"vk.link", u"vk.company", u"vkuser.net", u"userapi.com", u"vk-cdn.net",
    u"vkuseraudio.net", u"vkuservideo.net", u"mycdn.me", u"mradx.net",
    // banks and telecom operators
    u"sberbank.com", u"vtb.com", u"tochka.com", u"mts.by", u"beeline.kz", u"megafon.tj",
    // taxi and delivery
    u"yango.com", u"cdek.kz", u"cdek.by",
    // travel
    u"aviasales.com", u"aviasales.kz", u"onetwotrip.com",
    // video, music and books
    u"ivi.tv", u"okko.tv", u"premier.one", u"more.tv", u"zvuk.com", u"bookmate.com",
    // business software
    u"bitrix24.com", u"bitrix24.kz", u"amocrm.com", u"1cfresh.com", u"kaspersky.com", u"drweb.com", u"hh.kz",
    // news agencies
    u"tass.com", u"interfax.com", u"rt.com", u"sputniknews.com", u"ria.com"};

// Plain DNS reached directly: resolves what goes direct and the names the engine itself dials.
inline constexpr QStringView bootstrapResolver = u"77.88.8.8";
// DNS over HTTPS reached through the server: resolves everything else, out of the local network's sight.
inline constexpr QStringView remoteResolver = u"1.1.1.1";

template <std::size_t N>
constexpr bool allFilled(const std::array<QStringView, N>& items) {
    for (QStringView item : items)
        if (item.isEmpty())
            return false;
    return true;
}
// A short initializer list would leave empty entries at the end.
static_assert(allFilled(builtInDirect) && allFilled(bankDomains));

template <std::size_t N>
QStringList toList(const std::array<QStringView, N>& items) {
    QStringList list;
    list.reserve(qsizetype(N));
    for (QStringView item : items)
        list.append(item.toString());
    return list;
}

} // namespace VPNDestinations

// The service's own values, fixed per deployment.
struct VPNDeployment {
    // The service's VPN server domain and the portal's domain: always through the server.
    QStringList serviceDomains{QStringLiteral("velmoravpn.net"), QStringLiteral("velmoravpn.ru")};
    // The service's own server address (IPv4): always through the server, never a group server.
    QString serviceAddress = QStringLiteral("203.0.113.10");
    // The zone of the DNS tunnel; the tunnel's zones are its "t." and "o." subdomains.
    QString dnsTunnelDomain = QStringLiteral("velmoravpn.net");
    // The DNS-tunnel server's public key, 64 hexadecimal digits.
    QString dnsTunnelPublicKey =
        QStringLiteral("6b0f33b2f8d1c1a4e9d6577a0c3e21f48d9a6c5b7e2f1038a4d6c9b2e7f05a13");
    // Public resolvers of an outside DNS provider, in the order the DNS tunnels try them; the first is
    // also the last resort.
    QStringList publicResolvers{QStringLiteral("77.88.8.8"), QStringLiteral("77.88.8.1"),
                                QStringLiteral("77.88.8.88"), QStringLiteral("77.88.8.2")};
    // Checked by the direct-server group to pick its fastest server; answers 204.
    QString connectivityCheckURL = QStringLiteral("https://www.gstatic.com/generate_204");
};
