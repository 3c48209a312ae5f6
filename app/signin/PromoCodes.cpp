// Promo and gift codes: checked with the portal, redeemed in the chosen way, followed to the end.
#include "IsolatedName.h"
#include "JsonFieldReader.h"
#include "Scheduler.h"
#include "TextRules.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QJsonArray>
#include <QLocale>
#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString checkPath = u"/api/miniapp/vpn/v7/promo/check"_s;
const QString redeemPath = u"/api/miniapp/vpn/v7/promo/redeem"_s;
const QString redemptionPath = u"/api/miniapp/vpn/v7/promo/redemptions/"_s;

// The redemption runs on the service's side and its bot reports the end too, so polling stops after
// attempts 0 to 29.
constexpr int lastPollAttempt = 29;
constexpr std::chrono::milliseconds pollPause(1500);

QString stringValue(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A subscription's end, in seconds since 1970, as "5 мар. 26" in the local time zone; the start of 1970
// for anything that is not a usable number.
QString expiryText(const QJsonValue& value) {
    double seconds = value.isDouble() ? value.toDouble() : 0;
    // Far beyond any real date (and beyond what a 64-bit count of milliseconds holds).
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
        seconds = 0;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000)).toLocalTime();
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date, u"d MMM yy"_s);
}

// A new subscription, then the extension of each listed subscription that names its e-mail. A "targets"
// that is not a list of objects offers no extension at all.
QList<PromoChoice> promoChoicesFor(qint64 days, const QJsonObject& reply) {
    QList<PromoChoice> choices{
        {u"new"_s, std::nullopt, L(u"Новая подписка на "_s + VelmoraModel::daysText(days))}};
    const QJsonValue targets = reply.value(u"targets"_s);
    if (!targets.isArray())
        return choices;
    const QJsonArray list = targets.toArray();
    if (!std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isObject(); }))
        return choices;
    for (const QJsonValue& item : list) {
        const QJsonObject target = item.toObject();
        const QJsonValue email = target.value(u"email"_s);
        if (!email.isString())
            continue;
        const QString title = L(u"Продлить "_s) + isolatedName(email.toString()) +
                              L(u" (до "_s + expiryText(target.value(u"expires_at"_s)) + u')');
        choices.append({u"extend"_s, email.toString(), title});
    }
    return choices;
}

// A successful reply's whole number under `key`: status 200, a non-empty object, a JSON number without
// fraction.
std::optional<qint64> acceptedNumber(int status, const std::optional<QJsonObject>& reply,
                                     const QString& key) {
    if (status != 200 || !reply || reply->isEmpty())
        return std::nullopt;
    return JsonFieldReader::wholeNumber(reply->value(key));
}

} // namespace

QString VelmoraModel::daysText(qint64 days) {
    if (days > 360 || days % 30 != 0)
        return L(QString::number(days) + u" дн."_s);
    return L(QString::number(days / 30) + u" мес."_s);
}

QString VelmoraModel::promoMessage(int status, const std::optional<QJsonObject>& reply) {
    if (reply) {
        if (const QString message = stringValue(*reply, u"message"_s); !message.isEmpty())
            return message;
    }
    if (status == 401)
        return L(u"Сессия истекла. Войдите снова."_s);
    return L(u"Сервер не ответил (HTTP "_s + QString::number(status) + u"). Попробуйте ещё раз."_s);
}

void VelmoraModel::promoCheck() {
    const QString code = TextRules::trimmed(promoCode());
    if (TextRules::characterCount(code) < 3 || promoBusy())
        return;
    promoBusy.set(true);
    promoStatus.set({});
    requestJSON(checkPath, u"POST"_s, QJsonObject{{u"code"_s, code}},
                [this, code](int status, const std::optional<QJsonObject>& reply) {
                    promoBusy.set(false);
                    // The field stays editable meanwhile; a reply for a code it no longer shows must
                    // not offer (or let anyone redeem) that code.
                    if (TextRules::trimmed(promoCode()) != code)
                        return;
                    const std::optional<qint64> days = acceptedNumber(status, reply, u"days"_s);
                    if (!days) {
                        promoChoices.set({});
                        promoStatus.set(promoMessage(status, reply));
                        return;
                    }
                    promoChoices.set(promoChoicesFor(*days, *reply));
                    promoSelection.set(0);
                    const QJsonValue canonical = reply->value(u"code"_s);
                    promoChecked_ = canonical.isString() ? canonical.toString() : code;
                    const bool gift = reply->value(u"kind"_s) == QJsonValue(u"gift"_s);
                    promoStatus.set(L(gift ? u"Это подарок! "_s : u"Код подходит: "_s) +
                                    L(daysText(*days) + u" VelmoraVPN. Выберите, как его использовать."_s));
                });
}

void VelmoraModel::promoRedeem() {
    const QList<PromoChoice> choices = promoChoices();
    if (promoBusy() || promoSelection() < 0 || promoSelection() >= choices.size() || promoChecked_.isEmpty())
        return;
    const PromoChoice& choice = choices[promoSelection()];
    QJsonObject body{{u"code"_s, promoChecked_}, {u"mode"_s, choice.mode}, {u"source"_s, u"macos"_s}};
    if (choice.target)
        body.insert(u"target"_s, *choice.target);
    promoBusy.set(true);
    requestJSON(redeemPath, u"POST"_s, body,
                [this, mode = choice.mode](int status, const std::optional<QJsonObject>& reply) {
                    const std::optional<qint64> id = acceptedNumber(status, reply, u"redemption_id"_s);
                    if (!id) {
                        // The code, its options and the checked code stay, so the user can try again.
                        promoBusy.set(false);
                        promoStatus.set(promoMessage(status, reply));
                        return;
                    }
                    promoCode.set({});
                    promoStatus.set(L(u"Активируем…"_s));
                    promoPoll(*id, mode, 0);
                });
}

void VelmoraModel::promoPoll(qint64 id, const QString& mode, int attempt) {
    if (attempt > lastPollAttempt) {
        promoBusy.set(false);
        promoStatus.set(L(u"Активация занимает больше времени, чем обычно. Бот пришлёт сообщение, когда всё "
                          u"будет готово."_s));
        return;
    }
    services_.scheduler.after(pollPause, this, [this, id, mode, attempt] {
        requestJSON(redemptionPath + QString::number(id), u"GET"_s, std::nullopt,
                    [this, id, mode, attempt](int, const std::optional<QJsonObject>& reply) {
                        // Only the reply counts: a failed request is a redemption still pending.
                        const QJsonValue status = reply ? reply->value(u"status"_s) : QJsonValue();
                        if (status == QJsonValue(u"done"_s)) {
                            promoBusy.set(false);
                            promoStatus.set(L(mode == u"new" ? u"Готово! Создана подписка "_s
                                                             : u"Готово! Продлена подписка "_s) +
                                            isolatedName(stringValue(*reply, u"email"_s)) + u'.');
                            refresh();
                        } else if (status == QJsonValue(u"failed"_s)) {
                            promoBusy.set(false);
                            promoStatus.set(L(u"Не получилось активировать код, он остался действующим. "
                                              u"Попробуйте позже."_s));
                        } else {
                            promoPoll(id, mode, attempt + 1);
                        }
                    });
    });
}
