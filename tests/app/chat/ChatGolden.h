/*
 * Reads the JSON file that CHAT_GOLDEN points to once, in the constructor, and hands out its parts
 * as Qt values: objects and arrays by top-level name, bytes decoded from hex or Base64 text, and
 * named keys.
 */
#pragma once

#include "ChatKey.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The numbers made by tests/app/chat/data/make_crypto_golden.py with an independent implementation.
struct ChatGolden {
    QJsonObject root;

    ChatGolden() {
        QFile file(QStringLiteral(CHAT_GOLDEN));
        // If the file can't be opened or doesn't hold a JSON object, root stays empty and later
        // lookups give empty values instead of an error.
        if (file.open(QIODevice::ReadOnly))
            root = QJsonDocument::fromJson(file.readAll()).object();
    }

    QJsonObject operator[](const char* name) const { return root.value(QLatin1String(name)).toObject(); }
    QJsonArray list(const char* name) const { return root.value(QLatin1String(name)).toArray(); }

    static QByteArray hex(const QJsonValue& value) {
        return QByteArray::fromHex(value.toString().toLatin1());
    }
    static QByteArray base64(const QJsonValue& value) {
        return QByteArray::fromBase64(value.toString().toLatin1());
    }

    // A named private key, read from its PKCS#8 form.
    ChatKey key(const QString& name) const {
        return ChatKey::fromDer(base64((*this)["keys"].value(name).toObject().value(QLatin1String("pkcs8"))));
    }
    QString publicText(const QString& name) const {
        return (*this)["keys"].value(name).toObject().value(QLatin1String("public")).toString();
    }
};
