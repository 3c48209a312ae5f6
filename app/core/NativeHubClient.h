#pragma once

#include "AccountGuard.h"

#include <QJsonObject>
#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

class PortalAccount;

// A hub store's two portal calls, JSON and files, bound to the account that was signed in when the
// client was made: a reply that arrives after a sign-in or sign-out never reaches the store as data.
// Calls start on the main thread and make their checks there. A call may outlive its client (the
// feature cache replaces stores while their calls run): what a call checks after its wait is copied
// into the call itself.
class NativeHubClient {
public:
    // A failure with the text to show.
    struct Failure : std::exception {
        explicit Failure(QString text)
            : text(std::move(text)) {}
        const char* what() const noexcept override { return "NativeHubClient::Failure"; }
        QString text;
    };

    explicit NativeHubClient(PortalAccount& account);

    // Signed in, and still to the account of this client.
    bool valid() const { return guard_.signedIn(); }

    // The portal's reply object; throws Failure.
    QCoro::Task<QJsonObject> json(QString path, QString method = QStringLiteral("GET"),
                                  std::optional<QJsonObject> body = std::nullopt);
    // The downloaded media file, which then belongs to the caller; throws Failure, or NetFailure with the
    // download's own error.
    QCoro::Task<QString> file(QString path);

    // The text of a failed JSON call: the server's "message" or "detail", else one chosen by the status.
    static QString failureText(int status, const std::optional<QJsonObject>& reply);

private:
    const AccountGuard guard_;
};
