#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The start reply of a confirmation in the bot (bot or phone sign-in, Telegram linking): the request to
// poll for, its secret, the code the user compares, and the optional pairing code.
struct ConfirmationStart {
    QString requestId;        // 32 of A-Z a-z 0-9 _ -
    QString pollSecret;       // 32 to `secretMaximum` user-perceived characters
    QString verificationCode; // 4 of A-Z 2-9
    QString pairCode;         // "XXXX-XXXX" without I, O, 0 and 1; empty when absent or malformed

    // Nothing when a required member is missing, not a string or out of shape.
    static std::optional<ConfirmationStart> fromJson(const QJsonObject& reply, qsizetype secretMaximum);
};
