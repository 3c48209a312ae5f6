#include "NativeHubClient.h"

#include "Translation.h"
#include "VelmoraModel.h"

#include <QFile>

using namespace Qt::StringLiterals;

NativeHubClient::NativeHubClient(VelmoraModel& model)
    : model_(model)
    , generation_(model.nativeAccountGeneration()) {}

bool NativeHubClient::valid() const {
    return model_.isAuthenticated() && model_.nativeAccountGeneration() == generation_;
}

QString NativeHubClient::failureText(int status, const std::optional<QJsonObject>& reply) {
    const QJsonObject object = reply.value_or(QJsonObject());
    // The server's own words are shown as they are.
    if (const QJsonValue message = object.value(u"message"); message.isString())
        return message.toString();
    if (const QJsonValue detail = object.value(u"detail"); detail.isString())
        return detail.toString();
    if (status == 402)
        return L(u"Недостаточно запросов на балансе."_s);
    if (status == 401)
        return L(u"Войдите в аккаунт ещё раз."_s);
    return L(u"Запрос не выполнен. Обновите историю перед повторной отправкой."_s);
}

QCoro::Task<QJsonObject> NativeHubClient::json(QString path, QString method,
                                               std::optional<QJsonObject> body) {
    if (!valid())
        throw Failure(L(u"Войдите в аккаунт."_s));
    const PortalResult result =
        co_await model_.portalCall(std::move(path), std::move(method), std::move(body));
    if (!valid())
        throw Failure(L(u"Аккаунт изменился."_s));
    const bool refused = result.reply && result.reply->value(u"ok") == QJsonValue(false);
    if (result.status >= 200 && result.status <= 299 && result.reply && !refused) {
        const QJsonObject reply = *result.reply;
        co_return reply;
    }
    throw Failure(failureText(result.status, result.reply));
}

QCoro::Task<QString> NativeHubClient::file(QString path) {
    if (!valid())
        throw Failure(L(u"Войдите в аккаунт."_s));
    const NativeFileResult result = co_await model_.nativeFile(std::move(path));
    if (!result.ok())
        throw NetFailure{result.error, result.detail};
    if (!valid()) {
        QFile::remove(result.file);
        throw Failure(L(u"Аккаунт изменился."_s));
    }
    co_return result.file;
}
