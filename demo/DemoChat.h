#pragma once

#include "ChatPeer.h"
#include "FakeChatServer.h"

#include <QObject>
#include <QString>
#include <memory>

class FakePortal;

// The messenger of the sample account on its own loopback chat server: a feed with posts and images,
// profiles, notifications, and an encrypted chat with a second sample person, who greets the account
// once its device is registered and answers every message it sends.
class DemoChat final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 ownUser = 501;
    static constexpr qint64 friendUser = 502;
    // The second sample person, and the title of the chat with them.
    static inline const QString friendName = QStringLiteral("Борис Петров");

    DemoChat(FakePortal& portal, const QString& ownName);

    QString origin() const { return server.origin(); }

    FakeChatServer server;

private:
    void serveFeed(const QString& ownName);
    // On the main thread: what the server saw that the sample person answers.
    void seen(const QString& method, const QString& path, int status);
    void say(const QString& text);

    ChatPeer friend_{server, QStringLiteral("boris-phone"), friendUser};
    qint64 chat_ = 0;
    bool greeted_ = false;
    int answers_ = 0;
};
