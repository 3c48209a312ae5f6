/*
 * Turns portal calls of one account into plain results, or exceptions whose text can be shown to
 * the user. JSON calls pass through a guarded call and a reply check; files come from the
 * account's own download, with the guard checked before and after it.
 */
#include "NativeHubClient.h"

#include "GuardedPortalCall.h"
#include "HubReply.h"
#include "Translation.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// Handed to HubReply as the source of a text for a status; every status but 402 and 401 gets the
// general one.
QString statusText(int status) {
    if (status == 402)
        return L(u"Недостаточно запросов на балансе."_s);
    if (status == 401)
        return L(u"Войдите в аккаунт ещё раз."_s);
    return L(u"Запрос не выполнен. Обновите историю перед повторной отправкой."_s);
}

} // namespace

NativeHubClient::NativeHubClient(PortalAccount& account)
    : guard_(&account, account) {}

QString NativeHubClient::failureText(int status, const std::optional<QJsonObject>& reply) {
    return HubReply::failureText(PortalResult{status, reply}, statusText);
}

// Both calls copy the guard into their frame before they wait and never read `this` afterwards.
QCoro::Task<QJsonObject> NativeHubClient::json(QString path, QString method,
                                               std::optional<QJsonObject> body) {
    const PortalResult result =
        co_await guardedPortalCall<Failure>(guard_, std::move(path), std::move(method), std::move(body));
    if (const std::optional<QJsonObject> reply = HubReply::accepted(result))
        co_return *reply;
    throw Failure(HubReply::failureText(result, statusText));
}

QCoro::Task<QString> NativeHubClient::file(QString path) {
    const AccountGuard guard = guard_;
    if (!guard.signedIn())
        throw Failure(L(u"Войдите в аккаунт."_s));
    const NativeFileResult result = co_await guard.account().nativeFile(std::move(path));
    // Thrown as NetFailure, which keeps the error code, so callers of file() have two exception
    // types to handle.
    if (!result.ok())
        throw NetFailure{result.error, result.detail};
    if (!guard.signedIn()) {
        // The finished file is this call's to delete: the exception carries no path, so nobody
        // else could.
        QFile::remove(result.file);
        throw Failure(L(u"Аккаунт изменился."_s));
    }
    co_return result.file;
}
