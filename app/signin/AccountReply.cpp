#include "AccountReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AccountReply {

std::optional<QJsonValue> json(const QByteArray& body) {
    // The document parser takes only objects and arrays at the top; inside an array any value passes.
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().first();
}

QString errorCode(const QByteArray& body) {
    const QJsonValue code = json(body).value_or(QJsonValue()).toObject().value(u"error");
    return code.isString() ? code.toString() : QString();
}

} // namespace AccountReply
