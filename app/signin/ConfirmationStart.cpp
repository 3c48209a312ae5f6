/*
 * Turns a start reply into a request that can be polled, or into nothing: the required members are
 * checked for type, then for shape, and only then is the pairing code considered.
 */
#include "ConfirmationStart.h"

#include "TextRules.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

bool whole(const QString& pattern, const QString& text) {
    // Anchoring makes the pattern cover the entire text, so "AB23" passes but "AB23" followed by a
    // line break does not.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

} // namespace

std::optional<ConfirmationStart> ConfirmationStart::fromJson(const QJsonObject& reply,
                                                             qsizetype secretMaximum) {
    const QJsonValue id = reply.value(u"request_id");
    const QJsonValue secret = reply.value(u"poll_secret");
    const QJsonValue code = reply.value(u"verification_code");
    if (!id.isString() || !secret.isString() || !code.isString())
        return std::nullopt;
    ConfirmationStart start{id.toString(), secret.toString(), code.toString(), {}};
    // Both limits are inclusive: with the 128 that account linking passes, 32 and 128 characters
    // are accepted, 31 and 129 refused.
    const qsizetype secretLength = TextRules::characterCount(start.pollSecret);
    if (!whole(u"[A-Za-z0-9_-]{32}"_s, start.requestId) || secretLength < 32 ||
        secretLength > secretMaximum || !whole(u"[A-Z2-9]{4}"_s, start.verificationCode))
        return std::nullopt;
    if (const QJsonValue pair = reply.value(u"pair_code");
        pair.isString() && whole(u"[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}"_s, pair.toString()))
        start.pairCode = pair.toString();
    return start;
}
