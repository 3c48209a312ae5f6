/*
 * Plays the second sample person of the account's messenger. The constructor links the chat server
 * to the portal, opens the chat, fills the feed and then starts watching the server's requests.
 * The observer passes each request to seen() by a queued call; seen() decides whether the person
 * writes, and say() posts the text and announces it on the socket. The greeting flag and the reply
 * counter change only in seen(), on this object's thread, so they have no lock. Queued calls and
 * delayed replies both need a running event loop.
 */
#include "DemoChat.h"

#include "FakeChatFeed.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A picture for a post: a gradient of two colours, as a PNG.
QByteArray picture(QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    // Ending the painter first completes the drawing before save() reads the image.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The media entry of a post. The id has to be one stored with addMedia(), and the type is fixed
// because picture() makes nothing but PNG.
QJsonObject image(const QString& id) {
    return {{"id", id}, {"mime", "image/png"}};
}

} // namespace

DemoChat::DemoChat(FakePortal& portal, const QString& ownName) {
    server.linkPortal(portal, ownUser);
    chat_ = server.addChat({ownUser, friendUser}, friendName);
    serveFeed(ownName);
    // The observer comes last, when chat_ already holds the id that seen() compares with. Method,
    // path and status are copied, because the queued call runs after the references to the request
    // and reply may be gone.
    server.http.observe([this](const FakeRequest& request, const FakeResponse& reply, bool) {
        QMetaObject::invokeMethod(
            this,
            [this, method = QString::fromLatin1(request.method), path = request.path(),
             status = reply.status] { seen(method, path, status); },
            Qt::QueuedConnection);
    });
}

void DemoChat::serveFeed(const QString& ownName) {
    FakeChatFeed& feed = server.feed();
    feed.addProfile(ownUser, ownName, u"demo"_s);
    feed.addProfile(friendUser, friendName, u"boris"_s);
    feed.addProfile(503, u"Вера"_s, u"vera"_s);
    feed.setFollowing(ownUser, friendUser);
    feed.setFollowing(friendUser, ownUser);

    const QString lake = u"3f6a0c1e9b2d4a7f8e5c6b1a0d9e8f71"_s;
    const QString hills = u"a1b2c3d4e5f60718293a4b5c6d7e8f90"_s;
    const QString city = u"0f1e2d3c4b5a69788796a5b4c3d2e1f0"_s;
    server.addMedia(lake, picture({960, 640}, QColor(64, 120, 200), QColor(180, 220, 240)));
    server.addMedia(hills, picture({1200, 500}, QColor(70, 150, 90), QColor(230, 210, 120)));
    server.addMedia(city, picture({600, 900}, QColor(90, 60, 160), QColor(240, 150, 110)));

    const qint64 walk = feed.addPost(friendUser, u"Утром съездили на озеро — вода как зеркало."_s);
    feed.setMedia(walk, {image(lake), image(hills)});
    feed.addPost(503, u"Кто знает хорошую кофейню рядом с вокзалом?"_s);
    // This id is kept because the reply, both likes and two of the notifications below refer to
    // the post.
    const qint64 own = feed.addPost(ownUser, u"Первая публикация из VelmoraHub. Всем привет!"_s);
    feed.addPost(friendUser, u"Привет! Рад видеть тебя здесь."_s, own);
    feed.like(own, friendUser);
    feed.like(own, 503);
    const qint64 evening = feed.addPost(friendUser, u"Вечерний город с крыши."_s);
    feed.setMedia(evening, {image(city)});
    feed.addNotification(ownUser, {{"id", 1},
                                   {"kind", "like"},
                                   {"post_id", own},
                                   {"actor", QJsonObject{{"id", friendUser}, {"nick", "boris"}}}});
    feed.addNotification(ownUser, {{"id", 2},
                                   {"kind", "reply"},
                                   {"post_id", own},
                                   {"actor", QJsonObject{{"id", friendUser}, {"nick", "boris"}}}});
    feed.addNotification(
        ownUser, {{"id", 3}, {"kind", "follow"}, {"actor", QJsonObject{{"id", 503}, {"nick", "vera"}}}});
}

void DemoChat::seen(const QString& method, const QString& path, int status) {
    if (status != 200)
        return;
    // The chat list is read once the account's device is registered: it can read what it is sent now.
    if (!greeted_ && method == u"GET" && path == u"/api/chats") {
        // Set before speaking, so that later reads of the chat list bring no second greeting.
        greeted_ = true;
        say(u"Привет! Это Борис. Напиши мне что-нибудь — я отвечу."_s);
        return;
    }
    // Anchored at both ends, so a longer path under a message does not count as a new one. The
    // captured number then limits the answers to this chat.
    static const QRegularExpression posted(u"^/api/chats/(\\d+)/messages$"_s);
    const QRegularExpressionMatch match = posted.match(path);
    if (method == u"POST" && match.hasMatch() && match.captured(1).toLongLong() == chat_) {
        const QStringList replies{u"Получил, спасибо!"_s, u"Звучит здорово 🙂"_s,
                                  u"Давай созвонимся вечером."_s};
        // The replies go round: with three of them, the fourth message (3 % 3 = 0) gets the first
        // again. The text is picked now, not when the timer fires, so quick messages are answered
        // in turn.
        const QString reply = replies.at(answers_++ % replies.size());
        QTimer::singleShot(1200, this, [this, reply] { say(reply); });
    }
}

void DemoChat::say(const QString& text) {
    // The message is posted before the socket announces it, so a device that reacts at once can
    // find it. The device list is read anew for each message and so includes devices registered
    // since the last one.
    friend_.say(chat_, {{"type", "text"}, {"text", text}});
    QStringList members;
    for (const FakeChatServer::Device& device : server.devices(chat_))
        members.append(device.id);
    server.socket.messagePosted(chat_, members, friend_.id);
}
