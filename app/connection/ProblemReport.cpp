// The problem report: the reachability checks and the service check at once, then the portal's verdict.
#include "Clock.h"
#include "DeviceIdentity.h"
#include "Dialogs.h"
#include "HttpTransport.h"
#include "JsonFieldReader.h"
#include "OnWorker.h"
#include "Service.h"
#include "TextRules.h"
#include "Translation.h"
#include "VPNControl.h"
#include "VelmoraModel.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::seconds probeTimeout{6};

// The verdict entries of a reply; a list with anything but objects in it counts as none.
QList<QJsonObject> verdictEntries(const QJsonObject& reply) {
    QList<QJsonObject> entries;
    for (const QJsonValue& entry : reply.value(u"verdict"_s).toArray()) {
        if (!entry.isObject())
            return {};
        entries.append(entry.toObject());
    }
    return entries;
}

// What the result dialog says: the portal's verdict, or the local checks when no verdict came.
QString resultText(const PortalResult& result, const QJsonObject& checks) {
    if (result.status == 401)
        return L(u"Войдите в аккаунт, чтобы отправить отчёт."_s);
    if (result.status == 200 && result.reply) {
        QString text;
        for (const QJsonObject& entry : verdictEntries(*result.reply)) {
            const QString level = entry.value(u"level"_s).toString();
            const QString mark = level == u"ok" ? u"✅ "_s : level == u"warn" ? u"⚠️ "_s : u"❌ "_s;
            text += mark + entry.value(u"text"_s).toString() + u"\n\n"_s;
        }
        const std::optional<qint64> ticket = JsonFieldReader::wholeNumber(result.reply->value(u"ticket"_s));
        if (ticket && *ticket > 0)
            text += L(u"📨 Отчёт №"_s + QString::number(*ticket) +
                      u" отправлен в поддержку, ответ придёт в боте."_s);
        else
            text += L(
                u"Отчёт не отправлен в поддержку (лимит на сегодня) — напишите нам, если проблема осталась."_s);
        return text;
    }
    if (checks.contains(u"internet"_s) && !checks.value(u"internet"_s).toBool())
        return L(u"Нет интернета: проверьте Wi-Fi или кабель."_s);
    return L(u"Не удалось отправить отчёт. Напишите в поддержку."_s);
}

} // namespace

void VelmoraModel::reportProblem() {
    if (problemChecking())
        return;
    problemChecking.set(true);
    QCoro::connect(runProblemReport(), this, [] {});
}

QCoro::Task<bool> VelmoraModel::probe(QUrl url) {
    if (!url.isValid())
        co_return false;
    // No proxy and no cookie; a redirect is an answer too, so none is followed.
    HttpRequest request;
    request.url = url;
    request.idleTimeout = probeTimeout;
    const HttpResult result = co_await services_.transport.send(request);
    // Any answer below 500, a 404 included, shows that the host is reachable.
    co_return result.ok() && result.status >= 1 && result.status <= 499;
}

QCoro::Task<QString> VelmoraModel::serviceStatus() {
    VPNControl& vpn = services_.vpn;
    const auto read = [&vpn]() -> QString {
        if (!vpn.logs())
            return u"error:helper"_s;
        return vpn.isRunning() ? u"running"_s : u"stopped"_s;
    };
    co_return co_await onWorker(read);
}

QJsonObject VelmoraModel::problemBody(bool wasActive, const QString& lastError, const QJsonObject& checks,
                                      const QString& status) const {
    const std::optional<VPNNode> server = nodeWithID(selectedNodeID());
    return {{u"platform"_s, DeviceIdentity::platformName()},
            {u"app_version"_s, installedVersion()},
            {u"os"_s, DeviceIdentity::systemName()},
            {u"vpn_state"_s, wasActive ? L(u"подключён"_s) : L(u"отключён"_s)},
            {u"server"_s, server ? server->name : QString()},
            {u"last_error"_s, lastError},
            {u"client_time_ms"_s, services_.clock.now().toMSecsSinceEpoch()},
            {u"checks"_s, checks},
            {u"service_status"_s, status}};
}

QCoro::Task<> VelmoraModel::runProblemReport() {
    const QPointer<VelmoraModel> self(this);
    const QString lastError = vpnMessage();
    const bool wasActive = vpnActive();
    const QString checking = L(u"Проверяем подключение, подписку и серверы…"_s);
    vpnMessage.set(checking);

    // Every check starts before any is awaited, so they run at once.
    const ServiceOrigins origins = Service::origins();
    const QCoro::Task<bool> internet = probe(origins.connectivityCheck);
    const QCoro::Task<bool> search = probe(origins.searchCheck);
    const QCoro::Task<bool> bot = probe(origins.botApiCheck);
    const QCoro::Task<QString> service = serviceStatus();
    const bool internetReached = co_await internet;
    const bool searchReached = co_await search;
    const bool botReached = co_await bot;
    const QString status = co_await service;
    if (!self)
        co_return;

    QJsonObject checks{{wasActive ? u"through_vpn"_s : u"internet"_s, internetReached},
                       {u"yandex"_s, searchReached}};
    // The bot API's host counts only through the VPN.
    if (wasActive)
        checks.insert(u"telegram"_s, botReached);

    sendDiagnostics(u"manual"_s);
    const std::optional<QJsonObject> body = problemBody(wasActive, lastError, checks, status);
    const PortalResult result = co_await portalCall(u"/api/desktop/v1/problem"_s, u"POST"_s, body);
    if (!self)
        co_return;
    problemChecking.set(false);
    // A transition, a failover or the diagnostics tick may have written a newer line meanwhile: it stays.
    if (vpnMessage() == checking)
        vpnMessage.set(lastError);

    DialogRequest dialog;
    dialog.message = L(u"Результат проверки"_s);
    dialog.informativeText = TextRules::trimmed(resultText(result, checks));
    // "Понятно" stays what Return chooses; "Поддержка" is the way out to the support page.
    dialog.buttons = {L(u"Понятно"_s), L(u"Поддержка"_s)};
    dialog.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    const DialogAnswer answer = services_.dialogs.run(dialog, *this);
    if (self && answer.button == 1)
        openSupport();
}
