// The server loading: the subscription's link from the portal, then the subscription body from the
// subscription server. The body is downloaded with the device headers, which is how the subscription
// server counts this computer in a device slot.
#include "AccountGuard.h"
#include "ApiTunnel.h"
#include "DeviceIdentity.h"
#include "DirectWhitelistGroup.h"
#include "IsolatedName.h"
#include "ModelKeys.h"
#include "NetErrorText.h"
#include "SecureTransport.h"
#include "Translation.h"
#include "UserDefaults.h"
#include "VPNConfig.h"
#include "VPNError.h"
#include "VPNParser.h"
#include "VelmoraModel.h"

#include <QJsonArray>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::seconds downloadIdleTimeout(25);

QString linkPath(qint64 id) {
    return u"/api/miniapp/vpn/v2/subscriptions/"_s + QString::number(id) + u"/link"_s;
}

QString directGroupPath(qint64 id) {
    return u"/api/desktop/v1/whitelist-bundle?subscription_id="_s + QString::number(id);
}

// The link of a good reply: https (plain http only to this machine), a host, no user or password.
std::optional<QUrl> subscriptionLink(const PortalResult& result) {
    if (result.status != 200 || !result.reply || result.reply->value(u"ok"_s) != QJsonValue(true))
        return std::nullopt;
    const QJsonValue text = result.reply->value(u"url"_s);
    if (!text.isString())
        return std::nullopt;
    const QUrl link(text.toString(), QUrl::StrictMode);
    if (!link.isValid() || !isSecureTransport(link) || link.host().isEmpty() || !link.userName().isEmpty() ||
        !link.password().isEmpty())
        return std::nullopt;
    return link;
}

QString noLinkText(const VPNSubscription& subscription, const PortalResult& result) {
    if (result.status == 401)
        return L(u"Сессия закончилась. Войдите по почте или через Telegram повторно."_s);
    QString detail = u"HTTP "_s + QString::number(result.status);
    if (result.reply && result.reply->value(u"error"_s).isString() &&
        !result.reply->value(u"error"_s).toString().isEmpty())
        detail += u", "_s + result.reply->value(u"error"_s).toString();
    return L(u"Сервер не выдал ссылку для подписки «"_s) + isolatedName(subscription.email) +
           L(u"» ("_s + detail + u"). Проверьте подписку в боте."_s);
}

HttpRequest subscriptionRequest(const QUrl& link) {
    HttpRequest request;
    request.url = link;
    request.setHeader("Accept", "text/plain, application/octet-stream, */*");
    DeviceIdentity::addSubscriptionHeaders(request);
    request.idleTimeout = downloadIdleTimeout;
    request.redirectPolicy = HttpTransport::followSecure();
    // The transport stops reading past what the parser takes, so an oversized body is never held whole.
    request.maxBodyBytes = VPNParser::maxBodyBytes;
    return request;
}

// The transport refuses a body past the request's limit as a bad server response; a reply that
// arrived gives that error in no other case.
bool bodyTooLarge(const HttpResult& result) {
    return result.error == NetError::BadServerResponse;
}

// A header's first value; nothing when the reply lacks it (an empty value is still a value).
std::optional<QByteArray> headerValue(const HttpResult& result, const QByteArray& name) {
    for (const auto& [key, value] : result.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

bool saysTrue(const std::optional<QByteArray>& value) {
    return value && value->toLower() == "true";
}

// The servers of a subscription-server reply; throws VPNError with the reason to show.
QList<VPNNode> serversOf(const HttpResult& reply) {
    if (bodyTooLarge(reply))
        throw VPNError::invalidSubscription(L(u"слишком большой ответ"_s));
    if (reply.status != 200) {
        std::optional<QByteArray> limit = headerValue(reply, "X-Hwid-Max-Devices-Reached");
        if (!limit)
            limit = headerValue(reply, "X-Hwid-Limit");
        if (saysTrue(limit))
            throw VPNError::invalidSubscription(L(u"достигнут лимит устройств. Удалите старое устройство "
                                                  u"через бота, затем повторите загрузку"_s));
        if (saysTrue(headerValue(reply, "X-Hwid-Not-Supported")))
            throw VPNError::invalidSubscription(L(u"сервер не увидел X-HWID. Проверьте проксирование "
                                                  u"этого заголовка на сервере подписок"_s));
        throw VPNError::invalidSubscription(
            L(u"сервер подписок вернул HTTP "_s + QString::number(reply.status)));
    }
    return VPNParser::parse(reply.body);
}

// The servers with the direct-server group attached to the one reached through the DNS tunnel; as
// they were when the group is missing or cannot be attached.
QList<VPNNode> withDirectGroup(const QList<VPNNode>& servers, const PortalResult& group) {
    if (group.status != 200 || !group.reply || !group.reply->value(u"links"_s).isArray())
        return servers;
    QStringList links;
    for (const QJsonValue& link : group.reply->value(u"links"_s).toArray()) {
        if (!link.isString())
            return servers;
        links.append(link.toString());
    }
    QList<VPNNode> attached;
    attached.reserve(servers.size());
    try {
        for (const VPNNode& server : servers)
            attached.append(DirectWhitelistGroup::attach(server, links));
    } catch (const VPNError&) {
        return servers;
    }
    return attached;
}

// Servers routed through Novosibirsk are hidden while others remain.
QList<VPNNode> withoutNovosibirsk(const QList<VPNNode>& servers) {
    const QString phrase = L(u"через Новосибирск"_s);
    QList<VPNNode> kept;
    for (const VPNNode& server : servers)
        if (!server.name.contains(phrase, Qt::CaseInsensitive))
            kept.append(server);
    return kept.isEmpty() ? servers : kept;
}

// The server to select: the one the engine runs with, else the last chosen by name, then by address,
// else the first.
QString restoredSelection(const QList<VPNNode>& servers, const QString& connected, const QString& name,
                          const QString& address) {
    const auto find = [&](auto matches) {
        const auto it = std::find_if(servers.begin(), servers.end(), matches);
        return it == servers.end() ? std::optional<QString>() : std::optional<QString>(it->id);
    };
    if (const auto running = find([&](const VPNNode& s) { return s.id == connected; }))
        return *running;
    if (!name.isEmpty())
        if (const auto byName = find([&](const VPNNode& s) { return s.name == name; }))
            return *byName;
    if (!address.isEmpty())
        if (const auto byAddress =
                find([&](const VPNNode& s) { return s.host + u':' + QString::number(s.port) == address; }))
            return *byAddress;
    return servers.isEmpty() ? QString() : servers.first().id;
}

} // namespace

void VelmoraModel::loadServers(const VPNSubscription& subscription) {
    if (isLoadingServers() || isBusy())
        return;
    if (!subscription.active) {
        serverError.set(L(u"Подписка «"_s) + isolatedName(subscription.email) +
                        L(u"» неактивна. Продлите её в личном кабинете."_s));
        return;
    }
    if (!subscription.hasConnectionLink || subscription.isRouter.value_or(false)) {
        serverError.set(L(u"У подписки «"_s) + isolatedName(subscription.email) +
                        L(u"» нет подключения. Откройте «Мои подписки» в Telegram-боте."_s));
        return;
    }
    selectedSubscriptionID.set(subscription.id);
    services_.defaults.setInt(ModelKeys::lastSubscription, subscription.id);
    isLoadingServers.set(true);
    serverError.set(std::nullopt);
    serverStatus.set(L(u"Шаг 1 из 2 · Получаю ссылку на серверы…"_s));
    nodes.set({});
    selectedNodeID.set({});
    QCoro::connect(fetchServers(subscription), this, [] {});
}

QCoro::Task<> VelmoraModel::fetchServers(VPNSubscription subscription) {
    const AccountGuard guard(this, *this);
    // After each wait: nothing when the model is gone; for another account the loading ends unshown.
    const auto carriesOn = [&] {
        if (!guard.alive())
            return false;
        if (!guard.ok())
            isLoadingServers.set(false);
        return guard.ok();
    };

    const PortalResult linkReply = co_await portalCall(linkPath(subscription.id), u"GET"_s, std::nullopt);
    if (!carriesOn())
        co_return;
    const std::optional<QUrl> link = subscriptionLink(linkReply);
    if (!link) {
        isLoadingServers.set(false);
        serverError.set(noLinkText(subscription, linkReply));
        serverStatus.set(L(u"Серверы не загружены"_s));
        co_return;
    }

    serverStatus.set(L(u"Шаг 2 из 2 · Загружаю конфигурации VPN…"_s));
    const HttpResult download =
        co_await services_.tunnel.data(subscriptionRequest(*link), installedVersion(), true);
    if (!carriesOn())
        co_return;
    std::optional<QString> failure;
    QList<VPNNode> servers;
    if (!download.ok() && !bodyTooLarge(download)) {
        failure = netErrorText(download.error);
    } else {
        try {
            servers = serversOf(download);
        } catch (const VPNError& error) {
            failure = error.text();
        }
    }
    if (failure) {
        // Whatever subscription is selected by now: the failure is shown all the same.
        if (failure->endsWith(u'.'))
            failure->chop(1); // the frame goes on with a sentence of its own
        nodes.set({});
        selectedNodeID.set({});
        serverStatus.set(L(u"Серверы не загружены"_s));
        serverError.set(L(u"Не удалось загрузить серверы: "_s + *failure +
                          u". Попробуйте ещё раз или проверьте ссылку в боте."_s));
        isLoadingServers.set(false);
        co_return;
    }

    // The group is asked for only when a server is reached through the DNS tunnel.
    if (std::any_of(servers.begin(), servers.end(), VPNConfig::viaDNSTunnel)) {
        const PortalResult group =
            co_await portalCall(directGroupPath(subscription.id), u"GET"_s, std::nullopt);
        if (!carriesOn())
            co_return;
        servers = withDirectGroup(servers, group);
    }
    servers = withoutNovosibirsk(servers);
    if (selectedSubscriptionID() != subscription.id) {
        isLoadingServers.set(false);
        co_return;
    }
    showServers(subscription, servers);
}

void VelmoraModel::showServers(const VPNSubscription& subscription, const QList<VPNNode>& servers) {
    nodes.set(servers);
    selectedNodeID.set(
        restoredSelection(servers, connectedNodeID_,
                          services_.defaults.stringValue(ModelKeys::lastServerName).value_or(QString()),
                          services_.defaults.stringValue(ModelKeys::lastServerAddr).value_or(QString())));
    serverError.set(std::nullopt);
    serverStatus.set(
        L(u"Найдено "_s + QString::number(servers.size()) + u" серверов · выберите сервер и подключитесь"_s));
    // The loading does not wait for the timing.
    if (!vpnActive())
        measureEntries([this](bool measured) {
            if (measured)
                pingTick.set(pingTick() + 1);
        });
    // Downloading the body took the slot; the check confirms it.
    refreshActivation();
    if (selectedTab() == devicesTab)
        loadDevices(subscription);
    isLoadingServers.set(false);
}
