// The portal's settings document for the desktop application, the new-version notice and the pages
// the window opens.
#include "ApiTunnel.h"
#include "Clock.h"
#include "HttpTransport.h"
#include "Service.h"
#include "Translation.h"
#include "VelmoraModel.h"
#include "VersionCompare.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 settingsPeriodMs = 300'000;

// The document, or nothing when the exchange or the document is refused. Touches no model, so it may
// finish after the model is gone.
QCoro::Task<std::optional<DesktopSettings>> fetchSettings(ApiTunnel& tunnel) {
    HttpRequest request;
    request.url = Service::base();
    request.url.setPath(u"/api/desktop/v1/config"_s);
    request.idleTimeout = std::chrono::seconds(12);
    request.headers = {{"Accept", "application/json"}};
    request.redirectPolicy = HttpTransport::followSecure();
    // A longer document is refused anyway; none of it needs keeping.
    request.maxBodyBytes = DesktopSettings::maxBodyBytes;
    const ApiTunnel::Starter starter = tunnel.dataTask(std::move(request), QString(), true);
    const HttpResult result = co_await starter.resume();
    if (!result.ok() || result.status != 200 || !Service::isPortalUrl(result.url) || result.body.isEmpty())
        co_return std::nullopt;
    try {
        co_return DesktopSettings::parse(result.body);
    } catch (const DesktopSettings::ParseError&) {
        co_return std::nullopt;
    }
}

} // namespace

void VelmoraModel::loadRemoteSettings(bool force) {
    const QDateTime now = services_.clock.now();
    if (!force && lastSettingsRefresh_.msecsTo(now) < settingsPeriodMs)
        return;
    // Before the request, so a refused load also waits out its period.
    lastSettingsRefresh_ = now;
    QCoro::connect(fetchSettings(services_.tunnel), this,
                   [this](const std::optional<DesktopSettings>& settings) { applyRemoteSettings(settings); });
}

void VelmoraModel::applyRemoteSettings(const std::optional<DesktopSettings>& settings) {
    if (!settings) {
        updateCheckStatus.set(L(u"Не удалось проверить обновления. Повторите позже."_s));
        return;
    }
    remoteSettings.set(*settings);
    const std::optional<QString>& latest = settings->latestVersion;
    if (latest && compareVersions(*latest, installedVersion()) > 0) {
        updateNotice.set(L(u"Доступна новая версия VelmoraHub: "_s + *latest));
        updateCheckStatus.set(L(u"Доступна версия "_s + *latest));
    } else {
        updateNotice.set({});
        updateCheckStatus.set(L(u"Установлена актуальная версия."_s));
    }
}

QUrl VelmoraModel::destination(const QString& name) const {
    if (name == u"chat")
        return Service::chat();
    QUrl account = Service::base();
    account.setPath(u"/account"_s);
    using Link = std::optional<QString> DesktopSettings::Links::*;
    struct Destination {
        QString name;
        Link link;
        QUrl builtIn;
    };
    const Destination destinations[] = {
        {u"account"_s, &DesktopSettings::Links::account, account},
        {u"buy"_s, &DesktopSettings::Links::buy, account},
        {u"ai"_s, &DesktopSettings::Links::ai, Service::ai()},
        {u"kino"_s, &DesktopSettings::Links::kino, Service::kino()},
        {u"bot"_s, &DesktopSettings::Links::bot, Service::botLink()},
    };
    const auto known = std::find_if(std::begin(destinations), std::end(destinations),
                                    [&](const Destination& d) { return d.name == name; });
    // No link of another name could pass the check, and no page is built in for it.
    if (known == std::end(destinations))
        return Service::base();
    const std::optional<DesktopSettings>& settings = remoteSettings();
    const std::optional<QString> published =
        settings && settings->links ? (*settings->links).*(known->link) : std::nullopt;
    return DesktopSettings::verifiedURL(published, name).value_or(known->builtIn);
}
