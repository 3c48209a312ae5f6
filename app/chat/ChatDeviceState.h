#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

// One prekey of this device.
struct ChatPrekeyState {
    QByteArray der;        // the private key, PKCS#8 DER
    double created = 0;    // seconds since 1970-01-01 UTC
    bool uploaded = false; // the chat server has it

    bool operator==(const ChatPrekeyState&) const = default;
};

// This device's state for one portal account, as the vault keeps it encrypted.
struct ChatDeviceState {
    QByteArray identity; // the identity private key, PKCS#8 DER; empty until the first sign-in
    QString token;       // the chat server's bearer token
    QString device;      // the chat server's id of this device
    qint64 user = 0;     // the chat user bound to this account
    QString recovery;    // the history recovery code as typed
    qint64 current = 0;  // id of the current prekey
    QMap<QString, ChatPrekeyState> prekeys; // by id in decimal
    QMap<QString, QByteArray> history;      // "chat:message" → decrypted payload

    QJsonObject toJson() const;
    // Strict: every key present with its JSON type, byte fields strict padded base64, integers whole.
    static std::optional<ChatDeviceState> fromJson(const QJsonObject& object);
    // The document as the vault stores it, and its reader (nothing for anything but a valid document).
    QByteArray document() const;
    static std::optional<ChatDeviceState> fromDocument(QByteArrayView document);
    // The document with `before` bytes of room ahead of it and `after` behind (their content unset), for
    // a caller that seals it where it stands.
    QByteArray framedDocument(qsizetype before, qsizetype after) const;

    bool operator==(const ChatDeviceState&) const = default;
};
