#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>

// The error of the VPN core. Carries the text the user sees.
class VPNError : public std::exception {
public:
    enum class Kind { InvalidSubscription, Unsupported, Command, NoEngine };

    static VPNError invalidSubscription(const QString& detail);
    static VPNError unsupported(const QString& detail);
    // A command's own error text, such as the helper's reply; shown unchanged.
    static VPNError command(const QString& text);
    // `places`: where the engine was looked for, in order.
    static VPNError noEngine(const QStringList& places);

    Kind kind() const { return kind_; }
    // The detail of InvalidSubscription and Unsupported, the text of Command, empty for NoEngine.
    const QString& payload() const { return payload_; }
    // The user text.
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    VPNError(Kind kind, QString payload, QString text);

    Kind kind_;
    QString payload_;
    QString text_;
    QByteArray utf8_;
};
