// Sharing a subscription, inviting a friend, leaving a shared subscription and renaming one.
#include "Dialogs.h"
#include "IsolatedName.h"
#include "JsonFieldReader.h"
#include "Pasteboard.h"
#include "TextRules.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// The field of the sharing and renaming dialogs.
constexpr QSize fieldSize(260, 24);
// What the portal keeps of a nickname and of a title.
constexpr qsizetype nicknameLimit = 33;
// The rename dialog's text tells the user this number too, so the two must change together.
constexpr qsizetype titleLimit = 32;
const QString sampleNickname = u"@ivan"_s;

// The reply's own "message", shown as it comes, when it sends one; else `fallback`.
QString replyMessage(const std::optional<QJsonObject>& reply, const QString& fallback) {
    // A missing reply becomes a null value, so it takes the same path as a missing or non-string
    // "message": the fallback is shown. An empty string is still a string and is returned as it
    // is.
    const QJsonValue message = reply ? reply->value(u"message"_s) : QJsonValue();
    return message.isString() ? message.toString() : fallback;
}

// A count of the referral reply: a whole number, 0 when missing or of another type.
qint64 count(const QJsonObject& reply, const QString& key) {
    return JsonFieldReader::wholeNumber(reply.value(key)).value_or(0);
}

// A question with one text field, focused first; the first button proceeds.
DialogRequest fieldDialog(const QString& message, const QString& informativeText, const QString& text,
                          const QString& placeholder, const QString& proceed) {
    DialogRequest request;
    request.message = message;
    request.informativeText = informativeText;
    // The order matters: proceeded() takes button 0 as consent, so the proceeding button must stay
    // first, and the roles below follow the same order.
    request.buttons = {proceed, L(u"Отмена"_s)};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    DialogRequest::Field field;
    field.text = text;
    field.placeholder = placeholder;
    field.size = fieldSize;
    request.fields = {field};
    return request;
}

// A notice with the single OK button.
DialogRequest notice(const QString& message, const QString& informativeText) {
    DialogRequest request;
    request.message = message;
    request.informativeText = informativeText;
    return request;
}

// The field's text as the portal gets it: no white space at either end, at most `limit` characters.
std::optional<QString> proceeded(const DialogAnswer& answer, qsizetype limit) {
    // An empty optional means the user backed out, while an empty string means they agreed with a
    // blank field. Callers rely on the difference, because a blank field is a valid choice in both
    // dialogs.
    if (answer.button != 0)
        return std::nullopt;
    // Trimming comes before cutting, so leading spaces do not use up the limit: with a limit of
    // 32, three spaces followed by 32 letters keep all 32 letters.
    return TextRules::leftCharacters(TextRules::trimmed(answer.texts.value(0)), limit);
}

} // namespace

// Asks for a nickname, then posts the invitation. The nickname shapes the request, but the reply's
// "kind" decides the ending: "direct" reports a delivered invitation, and anything else is handled
// as a link to copy and pass on.
void VelmoraModel::shareSubscription(qint64 id, const QString& title) {
    const std::optional<QString> nickname = proceeded(
        services_.dialogs.run(
            fieldDialog(L(u"Поделиться · "_s) + isolatedName(title),
                        L(u"Человек получит свой ключ на эту подписку (до 2 устройств), продлеваете её вы. "
                          u"Напишите его "
                          u"ник в Telegram, например "_s +
                          sampleNickname + u", — или оставьте пустым и получите ссылку-приглашение."_s),
                        {}, sampleNickname, L(u"Пригласить"_s)),
            *this),
        nicknameLimit);
    if (!nickname)
        return;
    QJsonObject body{{u"subscription_id"_s, id}};
    // A blank nickname leaves "username" out of the body instead of sending an empty one; this is
    // the request for an invitation link.
    if (!nickname->isEmpty())
        body.insert(u"username"_s, *nickname);
    requestJSON(
        u"/api/miniapp/shares/invite"_s, u"POST"_s, body,
        [this, nickname = *nickname](int status, const std::optional<QJsonObject>& reply) {
            if (status != 200 || !reply) {
                vpnMessage.set(replyMessage(reply, L(u"Не получилось поделиться. Попробуйте ещё раз."_s)));
                return;
            }
            // A missing "kind" compares unequal, so such a reply falls through to the link check
            // below and is still reported as a failure if it has no link either.
            if (reply->value(u"kind"_s) == QJsonValue(u"direct"_s)) {
                vpnMessage.set(L(u"Приглашение отправлено "_s) + isolatedName(nickname) +
                               L(u" в Telegram. Как только примет — подписка появится у него."_s));
                return;
            }
            // toString() yields an empty string for a missing or non-string value, so the single
            // check below covers these cases and an empty link.
            const QString link = reply->value(u"link"_s).toString();
            if (link.isEmpty()) {
                vpnMessage.set(L(u"Не получилось создать ссылку. Попробуйте ещё раз."_s));
                return;
            }
            // The copy is made before the dialog opens, since the dialog already says that the
            // link has been copied.
            services_.pasteboard.setText(link);
            services_.dialogs.run(
                notice(L(u"Ссылка-приглашение скопирована"_s),
                       L(u"Перешлите её человеку — она действует 7 дней и сработает один раз:\n\n"_s + link)),
                *this);
        });
}

// Fetches the referral link and its figures, copies the link for the user and shows both in a
// notice. Failures go to promoStatus, not to vpnMessage as in the other flows here.
void VelmoraModel::inviteFriend() {
    requestJSON(
        u"/api/miniapp/referral"_s, u"GET"_s, std::nullopt,
        [this](int status, const std::optional<QJsonObject>& reply) {
            const QString link = reply ? reply->value(u"link"_s).toString() : QString();
            // A non-empty link proves that there is a reply, so the code after this check can
            // dereference it without testing again. A 200 without a link counts as a failure.
            if (status != 200 || link.isEmpty()) {
                promoStatus.set(
                    replyMessage(reply, L(u"Не получилось получить ссылку. Попробуйте ещё раз."_s)));
                return;
            }
            const QJsonValue shareText = reply->value(u"share_text"_s);
            // With a share text the pasteboard gets that text, a line break and the link; the
            // dialog below shows the link alone.
            services_.pasteboard.setText(shareText.isString() ? shareText.toString() + u'\n' + link : link);
            const auto number = [&](const QString& key) { return QString::number(count(*reply, key)); };
            QString figures =
                L(u"Отправьте её другу:\n\n"_s + link + u"\n\nПришли: "_s + number(u"invited"_s) +
                  u" · оплатили: "_s + number(u"paid"_s) + u"\nНаград за год: "_s +
                  number(u"rewards_year"_s) + u" из "_s + number(u"limit"_s));
            // A discount that is zero, negative or missing adds no line; 10 adds the sentence with
            // "10%".
            if (const qint64 discount = count(*reply, u"my_discount"_s); discount >= 1)
                figures += L(u"\n\nУ вас скидка "_s + QString::number(discount) +
                             u"% на первую покупку — она уже в ценах."_s);
            services_.dialogs.run(notice(L(u"Ссылка-приглашение скопирована"_s), figures), *this);
        });
}

// Leaving takes two requests after the confirmation: the caller knows the subscription's id, but
// the address for leaving needs the id of the share, so the list of shares is fetched first and
// leaveShare() looks it up.
void VelmoraModel::leaveSubscription(qint64 id, const QString& title) {
    DialogRequest confirmation;
    // The name goes in once the sentence is translated whole: its closing "»?" alone has no word that
    // the translation would take up.
    confirmation.message = L(u"Выйти из подписки «%1»?"_s).arg(isolatedName(title));
    confirmation.informativeText = L(u"Ваш ключ перестанет работать."_s);
    // The key stops working: Return keeps the subscription, leaving takes a deliberate click.
    confirmation.buttons = {L(u"Выйти"_s), L(u"Отмена"_s)};
    confirmation.roles = {DialogRequest::Role::Destructive, DialogRequest::Role::Cancel};
    if (services_.dialogs.run(confirmation, *this).button != 0)
        return;
    requestJSON(
        u"/api/miniapp/shares"_s, u"GET"_s, std::nullopt,
        [this, id](int status, const std::optional<QJsonObject>& reply) { leaveShare(id, status, reply); });
}

// Finds the received share that belongs to subscription `id` and posts the request to leave it. A
// failed list request and a list without a match end alike, with the advice to update the account.
void VelmoraModel::leaveShare(qint64 id, int status, const std::optional<QJsonObject>& reply) {
    // Only the first share of this subscription counts: a later one is never tried in its place.
    std::optional<qint64> shareID;
    if (status == 200 && reply) {
        // A missing or non-array "received" gives an empty array, so the loop does not run and no
        // share is found.
        for (const QJsonValue& entry : reply->value(u"received"_s).toArray()) {
            const QJsonObject share = entry.toObject();
            // An entry without a readable subscription id gives an empty optional, which never
            // equals `id`, so it is skipped.
            if (JsonFieldReader::wholeNumber(share.value(u"subscription_id"_s)) == id) {
                // If the matching share has no readable id, shareID stays empty and the search
                // still ends. For id 7, a first entry for 7 without an id followed by one for 7
                // with id 12 ends as not found.
                shareID = JsonFieldReader::wholeNumber(share.value(u"id"_s));
                break;
            }
        }
    }
    // Zero and negative ids are refused here, before the number becomes part of the request's
    // address.
    if (!shareID || *shareID <= 0) {
        vpnMessage.set(L(u"Не нашли эту подписку. Обновите аккаунт."_s));
        return;
    }
    requestJSON(u"/api/miniapp/shares/"_s + QString::number(*shareID) + u"/leave"_s, u"POST"_s, QJsonObject{},
                [this](int status, const std::optional<QJsonObject>& reply) {
                    // Success depends on the status alone; the reply's body is read just for an
                    // error message, so a 200 without a body still counts as having left.
                    if (status != 200) {
                        vpnMessage.set(replyMessage(
                            reply, L(u"Не получилось выйти из подписки. Попробуйте ещё раз."_s)));
                        return;
                    }
                    vpnMessage.set(L(u"Готово: подписка больше не используется на этом аккаунте."_s));
                    refresh();
                });
}

// The field starts with the current title, so confirming it unchanged sends the same title again.
// A blank field is sent as an empty title, which asks for the standard name; unlike the nickname
// in sharing, it is not left out.
void VelmoraModel::renameSubscription(qint64 id, const QString& current) {
    const std::optional<QString> title = proceeded(
        services_.dialogs.run(
            fieldDialog(
                L(u"Название подписки"_s),
                L(u"До 32 символов, например «Ноутбук». Оставьте пустым, чтобы вернуть стандартное."_s),
                current, {}, L(u"Сохранить"_s)),
            *this),
        titleLimit);
    if (!title)
        return;
    requestJSON(u"/api/miniapp/vpn/subscriptions/"_s + QString::number(id) + u"/title"_s, u"POST"_s,
                QJsonObject{{u"title"_s, *title}},
                [this, title = *title](int status, const std::optional<QJsonObject>&) {
                    // The reply is ignored here, so a failure shows this fixed text and not the
                    // portal's own message.
                    if (status != 200) {
                        vpnMessage.set(L(u"Не удалось переименовать подписку. Попробуйте ещё раз."_s));
                        return;
                    }
                    // The name goes in after the translation, as in the question to leave.
                    vpnMessage.set(title.isEmpty()
                                       ? L(u"Вернули стандартное название подписки."_s)
                                       : L(u"Подписка теперь называется «%1»."_s).arg(isolatedName(title)));
                    refresh();
                });
}
